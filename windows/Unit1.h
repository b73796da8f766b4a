// The main window: layered canvas, rulers, pen tools and project commands.
// Frame and layers: Unit1.cpp. Pen tools and mouse: Unit1Pen.cpp. Path and
// region commands: Unit1Commands.cpp. Project and mosaic commands: Unit1Project.cpp.
#pragma once

#include "Controls.h"
#include "OODrawing.h"
#include "ooCrackLayer.h"
#include "FileSet.h"
#include "PictureFile.h"

#include <QImage>
#include <QMainWindow>
#include <QPointF>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QToolButton;

// The current tool of the paint box.
enum TmouseMode : uint8_t {
    mmIdle = 0,
    mmLinePicker = 1,
    mmRegionPicker = 2,
    mmBSPLine = 3,
    mmpolyline = 4,
    mmtearer = 5,
    mmArc = 6,
    mmRound = 7,
    mmSpRegion = 8,
    mmPolygon = 9,
    mmMag = 10,
};

// Drawing options of the pen tools.
struct TUIMode {
    int32_t LinePointType = 0;
    bool LineisArray = false;
    TarrayInfo Ainfo{};  // never read or written
};

// The pictures that SetupLayers gives the layers and the rulers, each cleared
// to its layer's colour, all made before any layer is replaced. A picture
// that its layer holds already at the size, and that nothing else holds, is
// lent: it is not made, and it is cleared where it lies at the install.
struct TLayerPictures {
    // One bit each, in this order.
    enum TSlot : unsigned { lpMosaic = 1, lpRef = 2, lpEdge = 4, lpMosaicLayer = 8, lpVector = 16, lpRulers = 96 };
    int W = 0;
    int H = 0;
    QImage Mosaic;  // becomes BmpMosaic
    QImage Ref, Edge, MosaicLayer, Vector;
    QImage RulerX, RulerY;
    unsigned Lent = 0;      // kept by their layers
    unsigned Unfilled = 0;  // written whole right after the install: not cleared
};

struct TProjectFolder;

// Module state of the main window.
extern float ViewScale;
extern TmouseMode MouseMode;
extern TUIMode UIMode;
extern QStringList PltLines;
extern bool FirstShowDone;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);

    // Top bar.
    QPushButton *BT_NewPrj = nullptr;
    QPushButton *BT_Load = nullptr;
    QPushButton *BT_Save = nullptr;
    QPushButton *Button_savemosaicpic = nullptr;
    TTrackBar *track_mainscale = nullptr;
    TTrackBar *TrackBar_refOp = nullptr;
    TTrackBar *TrackBar_sobelOp = nullptr;
    TTrackBar *TrackBar_mosaicop = nullptr;
    QPushButton *Button_option = nullptr;
    QPushButton *ButtonAbout = nullptr;

    // Left panel.
    QTabWidget *TabControl1 = nullptr;
    QWidget *TabItem1 = nullptr;  // "Drawing"
    QWidget *TabItem2 = nullptr;  // "Reference"
    QGroupBox *GroupBox1 = nullptr;  // "Vector Tool"
    QPushButton *Button_clear = nullptr;
    QPushButton *Button_LoadRegion = nullptr;
    QPushButton *Button_SaveRegion = nullptr;
    QLabel *Label_pentool = nullptr;
    QToolButton *SpeedButton_spline = nullptr;
    QToolButton *SpeedButton_polyline = nullptr;
    QToolButton *SpeedButton_teaser = nullptr;
    QToolButton *SpeedButton_spregion = nullptr;
    QToolButton *SpeedButton_polygon = nullptr;
    QToolButton *SpeedButton_Ellipse = nullptr;
    QToolButton *SpeedButton_linepicker = nullptr;
    QToolButton *SpeedButton_regionpicker = nullptr;
    QToolButton *SpeedButton_mag = nullptr;
    QButtonGroup *ToolGroup = nullptr;  // the radio group of the tool buttons
    QPushButton *Button_delline = nullptr;
    QPushButton *Button1 = nullptr;  // "Trim All"
    QPushButton *Button_regionbuild = nullptr;
    QPushButton *Button3 = nullptr;  // "Tile Planner"
    QGroupBox *GroupBox2 = nullptr;  // the mosaic renderers
    QPushButton *Button_mrender = nullptr;
    QPushButton *ButtonTilemosaic = nullptr;
    QPushButton *Button_autobreak = nullptr;
    QPushButton *Button_pointcheck = nullptr;
    QPushButton *Button4 = nullptr;  // "redraw"
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *bt_loadImageRef = nullptr;
    TPictureBox *Image_orgsrc = nullptr;
    TPictureBox *Image_cropsrc = nullptr;

    // Rulers and the layer stack.
    QWidget *Panel_rulerx = nullptr;
    QWidget *Panel_rulery = nullptr;
    TLayerImage *Image_rulerx = nullptr;
    TLayerImage *Image_rulery = nullptr;
    QScrollArea *ScrollBox1 = nullptr;
    TLayerStack *LayerStack = nullptr;
    TLayerImage *Image_Ref = nullptr;
    TLayerImage *Image_Edge = nullptr;
    TLayerImage *Image_mosaic = nullptr;
    TLayerImage *Image_vector = nullptr;
    TLayerPaintBox *PaintBox1 = nullptr;

    // Status bar.
    QStatusBar *StatusBar1 = nullptr;
    QLabel *Label_SBXY = nullptr;
    QLabel *Label_SelectedRegion = nullptr;
    QLabel *Label_countinfo = nullptr;
    // What the status line says when "Tile Planner" finds no region selected.
    static inline const QString PickRegionFirstText =
        QStringLiteral("Pick a region first: choose \"Region\" and click inside one, then \"Tile Planner\".");
    // The line, region and cell counts in Label_countinfo; runs after every command.
    void ShowCounts();

    // Frame (Unit1.cpp).
    void FormCreate();
    void FormShow();
    // Unfilled: the pictures the caller writes whole right after (the
    // rulers are always drawn whole).
    void SetupLayers(unsigned Unfilled = 0);
    // Throws Exception, before any layer changes, when the platform cannot
    // allocate one of them.
    TLayerPictures MakeLayerPictures(int W, int H, unsigned Unfilled = 0) const;
    void InstallLayerPictures(TLayerPictures &&P);
    // The keys of the project's pictures and of every layer's picture; a
    // change to any picture moves its key.
    QList<qint64> PictureKeys() const;
    void DrawRulers();
    // Brings the vector layer up to what a full redraw of the drawing shows,
    // drawing again only the tiles whose paths changed, and shows it.
    void RedrawVectorLayer();
    // False: every RedrawVectorLayer draws the whole layer anew, and the pen
    // tools repaint the whole canvas (the plain form, kept for comparison in
    // benchmarks).
    bool KeepVectorLayer = true;
    // True: Load reads its two pictures one after the other, every project
    // set-up makes fresh layer pictures, and the unsaved-changes fingerprint
    // reads the whole drawing every time (the plain forms, kept for
    // comparison in benchmarks).
    bool PlainProjectSetup = false;
    void ScrollBox1ViewportPositionChange(const QPointF &OldViewportPosition, const QPointF &NewViewportPosition);
    void track_mainscaleChange();
    void TrackBar_refOpChange();
    void TrackBar_sobelOpChange();
    void TrackBar_mosaicopChange();
    void ButtonAboutClick();

    // Pen tools and mouse (Unit1Pen.cpp).
    void SpeedButton_splineClick();
    void SpeedButton_polylineClick();
    void SpeedButton_teaserClick();
    void SpeedButton_spregionClick();
    void SpeedButton_polygonClick();
    void SpeedButton_EllipseClick();
    void SpeedButton_linepickerClick();
    void SpeedButton_regionpickerClick();
    void SpeedButton_magClick();
    void PaintBox1MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
    void PaintBox1MouseMove(TShiftState Shift, float X, float Y);
    void PaintBox1MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
    void PaintBox1MouseWheel(TShiftState Shift, int WheelDelta, bool &Handled);
    void PaintBox1Paint(QPainter &Canvas, const QRectF &ARect);
    // Repaints the part of the canvas where what PaintBox1Paint draws changed.
    void ShowPaintBox();
    // Key is a Qt::Key value; a handler may set it to 0 to consume the key.
    void FormKeyDown(int &Key, QChar &KeyChar, TShiftState Shift);

    // Path and region commands (Unit1Commands.cpp).
    void Button_clearClick();
    void Button_LoadRegionClick();
    void Button_SaveRegionClick();
    void Button_dellineClick();
    void Button1Click();
    void Button_regionbuildClick();
    void Button_savemosaicpicClick();
    void Button_autobreakClick();
    void Button_pointcheckClick();
    void Button_optionClick();

    // ---- regcmd: region building and the drawing-wide commands (Unit1Commands.cpp) ----
    // Traces all regions of the drawing and reports them in Memo1.
    void BuildRegions();
    // Bmp := the project's size in white, every region filled in a random opaque colour.
    void DrawRegionPreview(QImage &Bmp);
    // The completion of "Clear" answered Yes.
    void ClearDrawingConfirmed();
    // Branches every long path of levels 0 and 1 (reached from a disabled button only).
    void AutoBreak();
    // ---- end regcmd ----

    // Project and mosaic commands (Unit1Project.cpp).
    void BT_NewPrjClick();
    void BT_LoadClick();
    void BT_SaveClick();

    // ---- The project folder (Unit1Project.cpp) ----
    // Writes the five files into ProjectPath as one set: after a failure or a
    // kill the folder holds the old project or the new one, whole. A failure
    // throws, naming the file and the reason. False, and nothing written, when
    // ProjectPath is not an existing folder. Each of the four below adds its
    // files to the set.
    bool SaveProject();
    // What a save wrote or kept: digests of the files' bytes.
    struct TSavedFiles {
        TDigest Prjcfg, Vector, CellPlan;
    };
    void SavePrjcfg(std::vector<TSetFile> &Set, TSavedFiles &Saved);
    void SaveSourcePictures(std::vector<TSetFile> &Set);
    void SaveVectorFile(std::vector<TSetFile> &Set, TSavedFiles &Saved);
    void SaveCellPlanFile(std::vector<TSetFile> &Set, TSavedFiles &Saved);
    // Finishes or undoes an interrupted save of ProjectPath, reads and checks
    // every file there, then replaces the open project; a refused folder throws
    // and changes nothing. A missing drawing or cell plan, and a missing or
    // unusable picture, are left out: the returned note names each and why
    // (empty when the folder was whole).
    QString LoadProject();
    // A read folder (ReadProjectFolder) and its layer pictures become the open project.
    void UseLoadedProject(TProjectFolder &Load, TLayerPictures &&Layers);
    // The Save command after its folder chooser; false when cancelled or not saved.
    bool ChooseFolderAndSave();
    // Asks to save the changes since the last save, load or new project, then
    // the rendered mosaic not yet written with "Save Pic", if any. True when the
    // open project and its mosaic layer may be dropped now.
    bool CanDropProject();
    bool CanDropProjectChanges();
    // ---- The rendered mosaic (Unit1Commands.cpp) ----
    // A render command has just drawn the mosaic layer; KeyBefore is the layer
    // picture's key from before, so a render that drew nothing marks nothing.
    void MarkMosaicRendered(qint64 KeyBefore);
    // The mosaic layer still shows a render that "Save Pic" has not written.
    bool MosaicHasUnsavedRender() const;
    bool CanDropRenderedMosaic();
    // "Save Pic" after its file dialog; false when cancelled.
    bool SaveMosaicPicture();
    // The open project counts as saved from here on.
    void MarkProjectSaved();
    bool ProjectHasChanges() const;
    // Shows the region preview over this window with the regions drawn.
    void ShowRegionPreview();
    void bt_loadImageRefClick();
    void Button3Click();
    void Button_mrenderClick();
    void Button_imglibClick();
    void ButtonTilemosaicClick();
    void Button4Click();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    QWidget *buildTopBar();
    QWidget *buildLeftPanel();
    QWidget *buildCanvas();
    void wireHandlers();

    // The pictures the layers hold now, in TLayerPictures' order.
    std::array<QImage *, 7> LayerPictureSlots() const;

    QPointF m_viewportPos;
    TCrackLayer m_vectorLayer;  // what Image_vector's picture shows
    QByteArray m_savedState;  // the fingerprint of the project as last saved or opened
    // The project's files as last saved or read, and what they held: a save
    // leaves alone a file that still holds what it would write.
    TKnownFile m_orgPictureFile, m_readyPictureFile;  // by the pictures' keys: not encoded again
    TKnownFile m_prjcfgFile, m_vectorFile, m_cellPlanFile;  // by digests of the bytes written
    qint64 m_unsavedRenderKey = 0;  // the mosaic layer's picture key after a render not yet saved, or 0
};

// ---- Pen tools and line commits (Unit1Pen.cpp, Unit1Commit.cpp) ----
class QPainter;
class Tooline;
struct TPointF;

// State of the pen tools between mouse events.
extern TPointF PanOffset;     // how far the running Ctrl-drag has moved the working lines
extern bool Panning;          // a Ctrl-drag is under way
extern bool DraggingCP;       // a control point of WorkLine is being dragged
extern TPointF MouseDownPos;  // where the drag or the move started
extern bool WorkLine2Shown;   // the pointer has moved over the paint box: WorkLine2 is painted

// The guide figure over the drawing: quarter lines, four nested ellipses and
// sixteen rays from the centre; drawn for Style 10 only.
void DrawOverlays(QPainter &Canvas, int Style);

// Commit a spline, closed spline, ellipse or tear (CommitCurveLine) or a
// polyline or polygon (CommitPolyLine) into CrackPaths, cut at every crossing.
// False when nothing was committed: fewer than 2 control points, or no room in
// the drawing (then a message is shown and the drawing is exactly as it was).
bool CommitCurveLine(const Tooline &line);
bool CommitPolyLine(const Tooline &line);
// Rewrites line as a random tear from Start heading towards Target.
void GenerateTearPath(Tooline &line, TPointF Start, TPointF Target);
// ---- end of pen tools and line commits ----

extern TForm1 *Form1;
