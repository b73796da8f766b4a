/*
 * The tile-mosaic window builds all its controls in the constructor and sends each button or list
 * click through ConnectGuarded to a member handler. Clicking a library line writes that library's
 * info text into the memo, loads the library into TileLib and three pictures, and shows the picker
 * picture unscaled in the scroll area. The cell-plan commands open or save a file chosen in a
 * dialog, or sample cell colours from BmpSrcReady. The render command copies the dither options
 * into TileMosaicCfg, rebuilds lookup tables, assigns tiles to cells and draws the plan into the
 * main window's mosaic layer. Without Form1, no drawing happens.
 */
#include "uftilemosaicrender.h"

#include "AppHandler.h"
#include "BusyCursor.h"
#include "Controls.h"
#include "DialogSeam.h"
#include "FormUtils.h"
#include "MemoSink.h"
#include "Unit1.h"

#include "FastMathTable2022.h"
#include "MosaicTileLib2026.h"
#include "ooDataBridge.h"
#include "uTileMosaic2026.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>

#include <cstring>

TFormTMRender *FormTMRender = nullptr;

namespace {

// The save and open dialogs share this one filter, so both show the same extension pattern.
const QString CellPlanFilter = QStringLiteral("Cellplan File (*.Celldata)");

}  // namespace

TFormTMRender::TFormTMRender(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormTMRender"));
    setWindowTitle(QStringLiteral("Tile Mosaic"));
    resize(827, 550);

    GroupBox1 = new QGroupBox(QStringLiteral("Mosaic Render"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 210, 534);
    Button3 = MakeButton(GroupBox1, "Button3", QStringLiteral("Clear Cellplan"));
    Button_load = MakeButton(GroupBox1, "Button_load", QStringLiteral("Load Cellplan"));
    Button_save = MakeButton(GroupBox1, "Button_save", QStringLiteral("Save Cellplan"));
    Button_ReadColor = MakeButton(GroupBox1, "Button_ReadColor", QStringLiteral("ReadColor"));
    Button1 = MakeButton(GroupBox1, "Button1", QStringLiteral("Render Mosaic >>"));
    // The five buttons stack 40 px apart from y = 28, which leaves y at 228. The progress bar sits
    // there, then the check box at 258, the label at 290 and the spin box at 316.
    int y = 28;
    for (QPushButton *b : {Button3, Button_load, Button_save, Button_ReadColor, Button1}) {
        b->setGeometry(12, y, 186, 30);
        y += 40;
    }
    ProgressBar_savephotolib = new QProgressBar(GroupBox1);
    ProgressBar_savephotolib->setObjectName(QStringLiteral("ProgressBar_savephotolib"));
    ProgressBar_savephotolib->setOrientation(Qt::Horizontal);
    ProgressBar_savephotolib->setValue(0);
    ProgressBar_savephotolib->setTextVisible(false);
    ProgressBar_savephotolib->setGeometry(12, y, 186, 16);
    CheckBox_dither = new QCheckBox(QStringLiteral("Enable Dithering"), GroupBox1);
    CheckBox_dither->setObjectName(QStringLiteral("CheckBox_dither"));
    CheckBox_dither->setChecked(false);
    CheckBox_dither->setGeometry(12, y + 30, 186, 24);
    Label1 = MakeLabel(GroupBox1, "Label1", QStringLiteral("Dither Distance mm"));
    Label1->setGeometry(12, y + 62, 186, 22);
    NumberBox_drange = new QDoubleSpinBox(GroupBox1);
    NumberBox_drange->setObjectName(QStringLiteral("NumberBox_drange"));
    NumberBox_drange->setRange(0.0, 1000.0);
    NumberBox_drange->setDecimals(2);
    NumberBox_drange->setValue(30.0);
    NumberBox_drange->setGeometry(12, y + 88, 110, 28);

    Label2 = MakeLabel(this, "Label2", QStringLiteral("Tile Library"));
    Label2->setGeometry(228, 8, 300, 22);
    ListBox_tilelib = new QListWidget(this);
    ListBox_tilelib->setObjectName(QStringLiteral("ListBox_tilelib"));
    ListBox_tilelib->setGeometry(228, 32, 300, 250);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setGeometry(228, 290, 300, 252);

    VertScrollBox1 = new QScrollArea(this);
    VertScrollBox1->setObjectName(QStringLiteral("VertScrollBox1"));
    VertScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VertScrollBox1->setGeometry(536, 8, 283, 534);
    Img_imglibpreview = new QLabel;
    Img_imglibpreview->setObjectName(QStringLiteral("Img_imglibpreview"));
    Img_imglibpreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    VertScrollBox1->setWidget(Img_imglibpreview);

    // Binds a member-function pointer, so every button needs only one line below; each click calls
    // the handler on this window.
    const auto on = [this](QPushButton *b, void (TFormTMRender::*handler)()) {
        ConnectGuarded(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    on(Button3, &TFormTMRender::Button_loadClick);
    on(Button_load, &TFormTMRender::Button_loadClick);
    on(Button_save, &TFormTMRender::Button_saveClick);
    on(Button_ReadColor, &TFormTMRender::Button_ReadColorClick);
    on(Button1, &TFormTMRender::Button1Click);
    ConnectGuarded(ListBox_tilelib, &QListWidget::itemClicked, this, [this] { ListBox_tilelibClick(); });
}

void TFormTMRender::FormCreate()
{
    // Null images here mean the isNull check in ListBox_tilelibClick reports "no picker picture"
    // until a library has loaded one.
    SrcMapBmp = QImage();
    FastMapBmp = QImage();
    PickerMapBmp = QImage();
}

void TFormTMRender::FillTileLibList()
{
    // ScanTileLibs writes one line per library through the sink and fills LibCfgList. The row
    // index later picks the matching entry in LibCfgList and LibCfgFolders.
    TListBoxSink sink(ListBox_tilelib);
    ScanTileLibs(sink, LibCfgList);
    // A check box beside every line; nothing reads it.
    for (int i = 0; i < ListBox_tilelib->count(); ++i) {
        QListWidgetItem *item = ListBox_tilelib->item(i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // With an empty list, no default library is selected or loaded.
    if (ListBox_tilelib->count() >= 1)
        SelectDefaultTileLib();
}

void TFormTMRender::SelectDefaultTileLib()
{
    int index = 0;
    // Bounded by both counts, so the chosen index is valid for the list and for the config array.
    const int n = std::min(ListBox_tilelib->count(), int(LibCfgCount));
    for (int i = 0; i < n; ++i) {
        const auto &name = LibCfgList.cfgs[i].Name;
        // For names "a", "demo10", "b", "demo10", index ends at 3. With no match it stays 0, the
        // first line.
        if (name.len == 6 && std::memcmp(name.data, "demo10", 6) == 0)
            index = i;  // the last one named so wins
    }
    ListBox_tilelib->setCurrentRow(index);
    LoadTileLibByIndex(index);
}

void TFormTMRender::ListBox_tilelibClick()
{
    const int i = ListBox_tilelib->currentRow();
    // currentRow is -1 when no line is selected. The upper bound rejects rows the config array
    // does not cover.
    if (i < 0 || i >= LibCfgCount)
        return;
    TMemoSink memo(Memo1);
    TileLibInfoText(LibCfgList.cfgs[i], memo);
    Memo1->moveCursor(QTextCursor::Start);  // the title in view, not the last line
    const QString folder = LibCfgFolders[i];
    if (!TileLibExists(folder))
        return;  // removed since the scan: the loaded library stays
    // The busy cursor stays on until the function returns, including the early returns below.
    const TBusyCursor busy;
    QString note;
    // The note receives explanation text, which is shown when no picker picture comes back.
    LoadTileLib(TileLib, &SrcMapBmp, &FastMapBmp, &PickerMapBmp, TileLibFileName(folder), &note);
    if (PickerMapBmp.isNull()) {
        // No picker picture: the preview stays empty and says why.
        Img_imglibpreview->setWordWrap(true);
        Img_imglibpreview->setText(note);
        // The label is sized to the viewport width, and heightForWidth gives it a height that fits
        // the wrapped text, since horizontal scrolling is off.
        Img_imglibpreview->resize(VertScrollBox1->viewport()->width(), Img_imglibpreview->heightForWidth(
                                                                            VertScrollBox1->viewport()->width()));
        return;
    }
    // Unscaled: one picture pixel on one device pixel.
    QPixmap preview = QPixmap::fromImage(PickerMapBmp);
    // On a 2.0-ratio screen, a 400 px picture becomes 200 logical px. deviceIndependentSize then
    // gives 200, so the label is sized in logical units.
    preview.setDevicePixelRatio(devicePixelRatioF());
    Img_imglibpreview->setWordWrap(false);
    Img_imglibpreview->setPixmap(preview);
    Img_imglibpreview->resize(preview.deviceIndependentSize().toSize());
}

void TFormTMRender::Button_saveClick()
{
    const QString name =
        Dialogs().SaveFile(this, QStringLiteral("Save Cell Plan"), QString(), CellPlanFilter, QStringLiteral("Celldata"));
    // An empty name means the dialog was cancelled, so nothing is saved.
    if (name.isEmpty())
        return;
    const TBusyCursor busy;
    SaveCells(name);
}

void TFormTMRender::Button_loadClick()
{
    const QString name = Dialogs().OpenFile(this, QStringLiteral("Open Cell Plan"), QString(), CellPlanFilter);
    if (name.isEmpty())
        return;
    const TBusyCursor busy;
    LoadCells(name);
    // Redraws right after the load so the loaded plan appears at once; the render command draws
    // with Mode 10 instead.
    RedrawMosaicLayer(0);
}

void TFormTMRender::Button_ReadColorClick()
{
    const TBusyCursor busy;
    SampleCellColors(BmpSrcReady);
}

void TFormTMRender::Button1Click()
{
    const TBusyCursor busy;
    TileMosaicCfg.render_dither = CheckBox_dither->isChecked();
    // Each render rebuilds every table first, then clears and reassigns the cell tiles, and only
    // then draws. The value 0.75f goes straight to BuildDitherTable.
    TileMosaicCfg.render_ditherRange = float(NumberBox_drange->value());  // cell units, as typed
    BuildDiffTable();
    BuildDitherTable(0.75f);
    BuildClampAddTable();
    BuildSqrDiffTable();
    ResetCellTiles();
    AssignTilesToCells();
    // The bitmap's cache key from before the draw goes to MarkMosaicRendered; it is 0 when the
    // main window is absent.
    const qint64 before = Form1 ? Form1->Image_mosaic->Bitmap.cacheKey() : 0;
    RedrawMosaicLayer(10);
    if (Form1)
        Form1->MarkMosaicRendered(before);
}

void TFormTMRender::RedrawMosaicLayer(int32_t Mode)
{
    // Without the main window or its mosaic image there is nothing to draw into, so both the load
    // and render commands draw nothing.
    if (!Form1 || !Form1->Image_mosaic)
        return;
    DrawTileMosaic(Form1->Image_mosaic->Bitmap, TPointF(0.0f, 0.0f), Mode, 1.0f);
    // Drawing into Bitmap does not schedule a repaint, so update() is needed to show the new
    // layer.
    Form1->Image_mosaic->update();
}
