// The tile-mosaic window: tile libraries, the cell plan's file and colours,
// and the render of the plan with tile pictures into the mosaic layer.
#pragma once

#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

class TFormTMRender : public QWidget {
    Q_OBJECT
public:
    explicit TFormTMRender(QWidget *parent = nullptr);
    // The create handler; start-up runs it once, right after construction.
    void FormCreate();

    // Called by the main window at its first show: lists the libraries and
    // loads the default one.
    void FillTileLibList();
    void SelectDefaultTileLib();

    void ListBox_tilelibClick();
    void Button_saveClick();
    void Button_loadClick();
    void Button_ReadColorClick();
    void Button1Click();

    QGroupBox *GroupBox1 = nullptr;
    QPushButton *Button3 = nullptr;  // "Clear Cellplan": runs the load command
    QPushButton *Button_load = nullptr;
    QPushButton *Button_save = nullptr;
    QPushButton *Button_ReadColor = nullptr;
    QPushButton *Button1 = nullptr;  // "Render Mosaic >>"
    QProgressBar *ProgressBar_savephotolib = nullptr;
    QCheckBox *CheckBox_dither = nullptr;
    QLabel *Label1 = nullptr;
    QDoubleSpinBox *NumberBox_drange = nullptr;
    QLabel *Label2 = nullptr;
    QListWidget *ListBox_tilelib = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QScrollArea *VertScrollBox1 = nullptr;
    QLabel *Img_imglibpreview = nullptr;

private:
    void RedrawMosaicLayer(int32_t Mode);
};

extern TFormTMRender *FormTMRender;
