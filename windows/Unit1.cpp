// The main window's frame: layout, start-up handlers, layers, rulers, sliders.
#include "Unit1.h"

#include "AppHandler.h"
#include "DialogSeam.h"
#include "FormUtils.h"
#include "PictureFile.h"
#include "ufNewProject.h"
#include "ufabout.h"
#include "uftilemosaicrender.h"

#include "OOBasic2026.h"
#include "OODrawing.h"
#include "OOExtractFile2026.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "ooImageFunc2026.h"
#include "ooPatternMatching2026.h"
#include "uTileMosaic2026.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

TForm1 *Form1 = nullptr;

float ViewScale = 1.0f;
// Spline is the starting tool. It matches the Spline button that buildLeftPanel checks and the
// mode FormCreate sets again.
TmouseMode MouseMode = mmBSPLine;
TUIMode UIMode;
QStringList PltLines;
// Set by the first FormShow. Every later show returns at once, so the start-up project is made
// only once per run.
bool FirstShowDone = false;

namespace {
// Makes a checkable tool button that stretches across its grid cell but keeps a fixed height.
// buildLeftPanel adds each one to the exclusive ToolGroup.
QToolButton *makeToolButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setCheckable(true);
    b->setAutoRaise(false);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// Paints a 20 by 20 icon on a transparent background: a 2-pixel ring from (3,3) to (13,13) and a
// 3-pixel round-capped handle from (12,12) to (17,17).
QIcon magnifierIcon()
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2.0));
    p.drawEllipse(QRectF(3, 3, 10, 10));
    p.setPen(QPen(QColor(40, 40, 40), 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 12), QPointF(17, 17));
    return QIcon(pm);
}

// The last tick index that can show on a ruler of the given extent. Ticks further
// out fall past the bitmap (their labels are centred on the tick and never wider
// than the margin), so a count read from a damaged project cannot stall the ruler.
int LastVisibleTick(int32_t count, float s, int extent)
{
    // A count of zero or below comes back unchanged. A negative count then draws nothing, and zero
    // draws only the unlabelled tick at the origin.
    if (count <= 0)
        return count;
    const double step = std::fabs(double(s));
    // A zero, NaN or infinite step would put every tick at the origin or at no finite place, so at
    // most one tick is drawn.
    if (!(step > 0.0) || !std::isfinite(step))
        return std::min<int32_t>(count, 1);
    constexpr double LabelMargin = 256.0;
    // Worked through in double so a huge count cannot overflow. For extent 2000 and step 100:
    // floor(2256 / 100) + 1 = 23. A count of 40 gives 23, while a count of 10 stays 10.
    const double last = std::floor((double(extent) + LabelMargin) / step) + 1.0;
    return last < double(count) ? int(last) : count;
}
}  // namespace

// Only builds and connects the widgets; wireHandlers needs every member that buildLayout creates.
// Project state is set by FormCreate and by the first FormShow.
TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorvani 2026"));
    buildLayout();
    wireHandlers();
    resize(1200, 960);
}

// Stacks the top bar over a row holding the fixed-width left panel and the canvas. The canvas
// alone takes the stretch (factor 1), so resizing the window grows only the canvas.
void TForm1::buildLayout()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Layout_main"));
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(buildTopBar());
    auto *h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addWidget(buildLeftPanel());
    h->addWidget(buildCanvas(), 1);
    v->addLayout(h, 1);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    Label_SBXY = MakeLabel(StatusBar1, "Label_SBXY", QStringLiteral(" X Y"));
    Label_SBXY->setMinimumWidth(200);
    Label_SelectedRegion = MakeLabel(StatusBar1, "Label_SelectedRegion", QStringLiteral("RID"));
    Label_SelectedRegion->setMinimumWidth(120);
    Label_countinfo = MakeLabel(StatusBar1, "Label_countinfo", QStringLiteral("Line Count"));
    StatusBar1->addWidget(Label_SBXY);
    StatusBar1->addWidget(Label_SelectedRegion);
    // The count label takes the status bar's spare width, while the first two keep their minimum
    // widths.
    StatusBar1->addWidget(Label_countinfo, 1);
    setStatusBar(StatusBar1);
}

// Builds a 47-pixel bar: the four file buttons, then four captioned sliders, then a stretch that
// pushes the option and info buttons to the right edge.
QWidget *TForm1::buildTopBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("Panel_top"));
    bar->setFixedHeight(47);
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(6, 2, 6, 2);
    h->setSpacing(6);

    BT_NewPrj = MakeButton(bar, "BT_NewPrj", QStringLiteral("New"));
    BT_Load = MakeButton(bar, "BT_Load", QStringLiteral("Load"));
    BT_Save = MakeButton(bar, "BT_Save", QStringLiteral("Save"));
    Button_savemosaicpic = MakeButton(bar, "Button_savemosaicpic", QStringLiteral("Save Pic"));
    for (QPushButton *b : {BT_NewPrj, BT_Load, BT_Save, Button_savemosaicpic})
        h->addWidget(b);
    h->addSpacing(12);

    // Reparents the slider to the bar and fixes its width at 130. It stacks a caption named
    // "Label_" plus the slider's name above it, and returns the slider so each call can assign its
    // member.
    auto slider = [bar, h](const char *name, const QString &caption, TTrackBar *t) {
        t->setParent(bar);
        t->setObjectName(QString::fromLatin1(name));
        t->setFixedWidth(130);
        auto *box = new QVBoxLayout;
        box->setSpacing(0);
        box->setContentsMargins(0, 0, 0, 0);
        auto *l = new QLabel(caption, bar);
        l->setObjectName(QStringLiteral("Label_") + QString::fromLatin1(name));
        box->addWidget(l);
        box->addWidget(t);
        h->addLayout(box);
        return t;
    };
    track_mainscale = slider("track_mainscale", QStringLiteral("Display Scale"), new TTrackBar(0.2, 1.0, 1.0, 0.01));
    // The three opacity sliders hold percentages; their change handlers divide Value() by 100.
    TrackBar_refOp = slider("TrackBar_refOp", QStringLiteral("Reference Source"), new TTrackBar(0, 100, 20, 1));
    TrackBar_sobelOp = slider("TrackBar_sobelOp", QStringLiteral("Reference Edge"), new TTrackBar(0, 100, 20, 1));
    TrackBar_mosaicop = slider("TrackBar_mosaicop", QStringLiteral("Mosaic Layer"), new TTrackBar(0, 100, 60, 1));

    h->addStretch(1);
    Button_option = MakeButton(bar, "Button_option", QStringLiteral("DisplayOption"));
    ButtonAbout = MakeButton(bar, "ButtonAbout", QStringLiteral("Info"));
    h->addWidget(Button_option);
    h->addWidget(ButtonAbout);
    return bar;
}

// Builds a 241-pixel-wide panel with two tabs. "Drawing" holds the vector tools, the mosaic
// renderers, three buttons and the memo. "Reference" holds the picture loader and two 200 by 200
// previews.
QWidget *TForm1::buildLeftPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel_left"));
    panel->setFixedWidth(241);
    auto *pv = new QVBoxLayout(panel);
    pv->setContentsMargins(4, 0, 0, 4);

    TabControl1 = new QTabWidget(panel);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    pv->addWidget(TabControl1);

    // Tab "Drawing".
    TabItem1 = new QWidget;
    TabItem1->setObjectName(QStringLiteral("TabItem1"));
    auto *dv = new QVBoxLayout(TabItem1);
    dv->setContentsMargins(4, 4, 4, 4);

    GroupBox1 = new QGroupBox(QStringLiteral("Vector Tool"), TabItem1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *g = new QGridLayout(GroupBox1);
    g->setSpacing(3);
    Button_clear = MakeButton(GroupBox1, "Button_clear", QStringLiteral("Clear"));
    Button_LoadRegion = MakeButton(GroupBox1, "Button_LoadRegion", QStringLiteral("Load"));
    Button_SaveRegion = MakeButton(GroupBox1, "Button_SaveRegion", QStringLiteral("Save"));
    g->addWidget(Button_clear, 0, 0);
    g->addWidget(Button_LoadRegion, 0, 1);
    g->addWidget(Button_SaveRegion, 0, 2);
    Label_pentool = MakeLabel(GroupBox1, "Label_pentool", QStringLiteral("Pen tool"));
    g->addWidget(Label_pentool, 1, 0, 1, 3);
    SpeedButton_spline = makeToolButton(GroupBox1, "SpeedButton_spline", QStringLiteral("Spline"));
    SpeedButton_polyline = makeToolButton(GroupBox1, "SpeedButton_polyline", QStringLiteral("Polyline"));
    SpeedButton_teaser = makeToolButton(GroupBox1, "SpeedButton_teaser", QStringLiteral("Tearer"));
    SpeedButton_spregion = makeToolButton(GroupBox1, "SpeedButton_spregion", QStringLiteral("ClosedSP"));
    SpeedButton_polygon = makeToolButton(GroupBox1, "SpeedButton_polygon", QStringLiteral("Polygon"));
    SpeedButton_Ellipse = makeToolButton(GroupBox1, "SpeedButton_Ellipse", QStringLiteral("Ellipse"));
    SpeedButton_linepicker = makeToolButton(GroupBox1, "SpeedButton_linepicker", QStringLiteral("Line"));
    SpeedButton_regionpicker = makeToolButton(GroupBox1, "SpeedButton_regionpicker", QStringLiteral("Region"));
    SpeedButton_mag = makeToolButton(GroupBox1, "SpeedButton_mag", QString());
    SpeedButton_mag->setIcon(magnifierIcon());
    SpeedButton_mag->setToolTip(QStringLiteral("Magnifier"));
    g->addWidget(SpeedButton_spline, 2, 0);
    g->addWidget(SpeedButton_polyline, 2, 1);
    g->addWidget(SpeedButton_teaser, 2, 2);
    g->addWidget(SpeedButton_spregion, 3, 0);
    g->addWidget(SpeedButton_polygon, 3, 1);
    g->addWidget(SpeedButton_Ellipse, 3, 2);
    g->addWidget(SpeedButton_linepicker, 4, 0);
    g->addWidget(SpeedButton_regionpicker, 4, 1);
    g->addWidget(SpeedButton_mag, 4, 2);
    // The exclusive group turns the nine tool buttons into radio buttons: checking one unchecks
    // the rest. Their click handlers still come from wireHandlers.
    ToolGroup = new QButtonGroup(this);
    ToolGroup->setObjectName(QStringLiteral("ToolGroup"));
    ToolGroup->setExclusive(true);
    for (QToolButton *b : {SpeedButton_spline, SpeedButton_polyline, SpeedButton_teaser, SpeedButton_spregion,
                           SpeedButton_polygon, SpeedButton_Ellipse, SpeedButton_linepicker,
                           SpeedButton_regionpicker, SpeedButton_mag})
        ToolGroup->addButton(b);
    // Spline starts checked, to agree with MouseMode = mmBSPLine.
    SpeedButton_spline->setChecked(true);
    Button_delline = MakeButton(GroupBox1, "Button_delline", QStringLiteral("Del Line"));
    Button1 = MakeButton(GroupBox1, "Button1", QStringLiteral("Trim All"));
    Button_regionbuild = MakeButton(GroupBox1, "Button_regionbuild", QStringLiteral("Rebuild"));
    Button3 = MakeButton(GroupBox1, "Button3", QStringLiteral("Tile Planner"));
    auto *cmds = new QGridLayout;
    cmds->setSpacing(3);
    cmds->addWidget(Button_delline, 0, 0);
    cmds->addWidget(Button1, 0, 1);
    cmds->addWidget(Button_regionbuild, 1, 0);
    cmds->addWidget(Button3, 1, 1);
    g->addLayout(cmds, 5, 0, 1, 3);
    dv->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(QStringLiteral("Mosaic"), TabItem1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *g2 = new QHBoxLayout(GroupBox2);
    Button_mrender = MakeButton(GroupBox2, "Button_mrender", QStringLiteral("Photo Mosaic"));
    ButtonTilemosaic = MakeButton(GroupBox2, "ButtonTilemosaic", QStringLiteral("Tile Mosaic"));
    g2->addWidget(Button_mrender);
    g2->addWidget(ButtonTilemosaic);
    dv->addWidget(GroupBox2);

    auto *dis = new QHBoxLayout;
    Button_autobreak = MakeButton(TabItem1, "Button_autobreak", QStringLiteral("autobreak"));
    Button_pointcheck = MakeButton(TabItem1, "Button_pointcheck", QStringLiteral("pointcheck"));
    Button4 = MakeButton(TabItem1, "Button4", QStringLiteral("redraw"));
    for (QPushButton *b : {Button_autobreak, Button_pointcheck, Button4}) {
        b->setEnabled(false);  // disabled in the layout and never enabled
        dis->addWidget(b);
    }
    dv->addLayout(dis);

    Memo1 = new QPlainTextEdit(TabItem1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Stretch factor 1: the memo takes the tab's spare height.
    dv->addWidget(Memo1, 1);
    // addTab reparents the tab page, which was created without a parent.
    TabControl1->addTab(TabItem1, QStringLiteral("Drawing"));

    // Tab "Reference".
    TabItem2 = new QWidget;
    TabItem2->setObjectName(QStringLiteral("TabItem2"));
    auto *rv = new QVBoxLayout(TabItem2);
    rv->setContentsMargins(4, 4, 4, 4);
    bt_loadImageRef = MakeButton(TabItem2, "bt_loadImageRef", QStringLiteral("1. Load Pic ( Crop / Org)"));
    rv->addWidget(bt_loadImageRef);
    rv->addWidget(MakeLabel(TabItem2, "Label_orgsrc", QStringLiteral("Original Picture")));
    Image_orgsrc = new TPictureBox(TabItem2);
    Image_orgsrc->setObjectName(QStringLiteral("Image_orgsrc"));
    Image_orgsrc->setFixedSize(200, 200);
    rv->addWidget(Image_orgsrc);
    rv->addWidget(MakeLabel(TabItem2, "Label_cropsrc", QStringLiteral("Cropped")));
    Image_cropsrc = new TPictureBox(TabItem2);
    Image_cropsrc->setObjectName(QStringLiteral("Image_cropsrc"));
    Image_cropsrc->setFixedSize(200, 200);
    rv->addWidget(Image_cropsrc);
    rv->addStretch(1);
    TabControl1->addTab(TabItem2, QStringLiteral("Reference"));
    return panel;
}

// Builds a 2 by 2 grid: a blank corner, the x ruler across the top, the y ruler down the left, and
// the scroll area holding the layer stack.
QWidget *TForm1::buildCanvas()
{
    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("Panel_canvas"));
    auto *grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    // The rulers sit in panels that clip them; scrolling moves them inside.
    Panel_rulerx = new QWidget(area);
    Panel_rulerx->setObjectName(QStringLiteral("Panel_rulerx"));
    Panel_rulerx->setFixedHeight(20);
    // The ruler image is a child of its clipping panel and in no layout. move() can therefore
    // place it freely, which is what ScrollBox1ViewportPositionChange does.
    Image_rulerx = new TLayerImage(Panel_rulerx);
    Image_rulerx->setObjectName(QStringLiteral("Image_rulerx"));
    Panel_rulery = new QWidget(area);
    Panel_rulery->setObjectName(QStringLiteral("Panel_rulery"));
    Panel_rulery->setFixedWidth(20);
    Image_rulery = new TLayerImage(Panel_rulery);
    Image_rulery->setObjectName(QStringLiteral("Image_rulery"));

    auto *corner = new QWidget(area);
    // The corner is 24 by 20, matching the first column's minimum width and the x ruler's height,
    // so the x ruler starts over the scroll area's left edge. The 20-wide y ruler panel is
    // right-aligned within that column.
    corner->setFixedSize(24, 20);
    grid->addWidget(corner, 0, 0);
    grid->addWidget(Panel_rulerx, 0, 1);
    grid->addWidget(Panel_rulery, 1, 0, Qt::AlignRight);
    grid->setColumnMinimumWidth(0, 24);

    ScrollBox1 = new QScrollArea(area);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    MarkAsCanvas(ScrollBox1);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // The stack keeps its own size, set by FitToChildren, and the area scrolls over it instead of
    // shrinking it to the viewport.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ScrollBox1->viewport()->setBackgroundRole(QPalette::Window);
    grid->addWidget(ScrollBox1, 1, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    LayerStack = new TLayerStack;
    LayerStack->setObjectName(QStringLiteral("LayerStack"));
    // Bottom to top: later children paint over earlier ones.
    Image_Ref = new TLayerImage(LayerStack);
    Image_Ref->setObjectName(QStringLiteral("Image_Ref"));
    // The reference and edge layers start half transparent, so the layers beneath show through.
    Image_Ref->SetOpacity(0.5f);
    Image_Edge = new TLayerImage(LayerStack);
    Image_Edge->setObjectName(QStringLiteral("Image_Edge"));
    Image_Edge->SetOpacity(0.5f);
    Image_mosaic = new TLayerImage(LayerStack);
    Image_mosaic->setObjectName(QStringLiteral("Image_mosaic"));
    Image_mosaic->SetOpacity(1.0f);
    Image_vector = new TLayerImage(LayerStack);
    Image_vector->setObjectName(QStringLiteral("Image_vector"));
    Image_vector->SetOpacity(1.0f);
    // Created last, so the paint box lies over all four picture layers.
    PaintBox1 = new TLayerPaintBox(LayerStack);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    ScrollBox1->setWidget(LayerStack);
    return area;
}

// Every button and slider connects through ConnectGuarded, and every paint-box hook runs its
// handler inside RunGuarded. Each handler is therefore entered through the same guard.
void TForm1::wireHandlers()
{
    // Binds a handler by pointer to member, so each of the lines below connects one button.
    auto on = [this](QAbstractButton *b, void (TForm1::*handler)()) {
        ConnectGuarded(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    on(BT_NewPrj, &TForm1::BT_NewPrjClick);
    on(BT_Load, &TForm1::BT_LoadClick);
    on(BT_Save, &TForm1::BT_SaveClick);
    on(Button_savemosaicpic, &TForm1::Button_savemosaicpicClick);
    on(Button_option, &TForm1::Button_optionClick);
    on(ButtonAbout, &TForm1::ButtonAboutClick);
    on(Button_clear, &TForm1::Button_clearClick);
    on(Button_LoadRegion, &TForm1::Button_LoadRegionClick);
    on(Button_SaveRegion, &TForm1::Button_SaveRegionClick);
    on(SpeedButton_spline, &TForm1::SpeedButton_splineClick);
    on(SpeedButton_polyline, &TForm1::SpeedButton_polylineClick);
    on(SpeedButton_teaser, &TForm1::SpeedButton_teaserClick);
    on(SpeedButton_spregion, &TForm1::SpeedButton_spregionClick);
    on(SpeedButton_polygon, &TForm1::SpeedButton_polygonClick);
    on(SpeedButton_Ellipse, &TForm1::SpeedButton_EllipseClick);
    on(SpeedButton_linepicker, &TForm1::SpeedButton_linepickerClick);
    on(SpeedButton_regionpicker, &TForm1::SpeedButton_regionpickerClick);
    on(SpeedButton_mag, &TForm1::SpeedButton_magClick);
    on(Button_delline, &TForm1::Button_dellineClick);
    on(Button1, &TForm1::Button1Click);
    on(Button_regionbuild, &TForm1::Button_regionbuildClick);
    on(Button3, &TForm1::Button3Click);
    on(Button_mrender, &TForm1::Button_mrenderClick);
    on(ButtonTilemosaic, &TForm1::ButtonTilemosaicClick);
    on(Button_autobreak, &TForm1::Button_autobreakClick);
    on(Button_pointcheck, &TForm1::Button_pointcheckClick);
    on(Button4, &TForm1::Button4Click);
    on(bt_loadImageRef, &TForm1::bt_loadImageRefClick);

    auto onSlider = [this](TTrackBar *t, void (TForm1::*handler)()) {
        ConnectGuarded(t, &TTrackBar::Changed, this, [this, handler] { (this->*handler)(); });
    };
    onSlider(track_mainscale, &TForm1::track_mainscaleChange);
    onSlider(TrackBar_refOp, &TForm1::TrackBar_refOpChange);
    onSlider(TrackBar_sobelOp, &TForm1::TrackBar_sobelOpChange);
    onSlider(TrackBar_mosaicop, &TForm1::TrackBar_mosaicopChange);

    // Both scroll bars share this lambda, which reads both values. A move along either axis
    // therefore passes the full new position, and m_viewportPos supplies the previous one.
    auto scrolled = [this] {
        const QPointF now(ScrollBox1->horizontalScrollBar()->value(), ScrollBox1->verticalScrollBar()->value());
        const QPointF old = m_viewportPos;
        m_viewportPos = now;
        ScrollBox1ViewportPositionChange(old, now);
    };
    ConnectGuarded(ScrollBox1->horizontalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
    ConnectGuarded(ScrollBox1->verticalScrollBar(), &QScrollBar::valueChanged, this, scrolled);

    // These are plain callbacks on the paint box. Paint and wheel capture by reference: canvas and
    // r must be the caller's own objects, and setting handled must reach the caller. Mouse events
    // copy their arguments.
    PaintBox1->OnPaint = [this](QPainter &canvas, const QRectF &r) {
        RunGuarded([this, &canvas, &r] { PaintBox1Paint(canvas, r); });
    };
    PaintBox1->OnMouseDown = [this](TMouseButton b, TShiftState s, float x, float y) {
        RunGuarded([=, this] { PaintBox1MouseDown(b, s, x, y); });
    };
    PaintBox1->OnMouseMove = [this](TShiftState s, float x, float y) {
        RunGuarded([=, this] { PaintBox1MouseMove(s, x, y); });
    };
    PaintBox1->OnMouseUp = [this](TMouseButton b, TShiftState s, float x, float y) {
        RunGuarded([=, this] { PaintBox1MouseUp(b, s, x, y); });
    };
    PaintBox1->OnMouseWheel = [this](TShiftState s, int delta, bool &handled) {
        RunGuarded([&, this] { PaintBox1MouseWheel(s, delta, handled); });
    };
}

// Sets up module-wide state before the first show: folders, pattern sizes, bridge bitmaps, screen
// scale, tool mode, tables, brick objects, crack parameters and the drawing resolution. It finally
// registers ShowCounts through SetAfterCommand.
void TForm1::FormCreate()
{
    InitAppFolders();
    PatternMarchConfig.ImgLibPatsize = 50;
    PatternMarchConfig.MosaicRegionPatsizeL1 = 30;
    CreateBridgeBitmaps();
    // devicePixelRatioF gives device pixels per logical pixel, for example 2.0 on a high-density
    // screen. A zero or NaN ratio falls back to 1, since InstallLayerPictures divides by
    // ScreenScale.
    ScreenScale = float(Image_vector->devicePixelRatioF());
    if (!(ScreenScale > 0.0f))
        ScreenScale = 1.0f;
    // Copies the slider's starting value, so the layers and rulers begin at the scale the slider
    // shows.
    ViewScale = float(track_mainscale->Value());
    PltLines = QStringList();
    MouseMode = mmBSPLine;
    UIMode.LinePointType = 0;
    UIMode.LineisArray = true;
    CreateDrawingObjects();
    SetDefaultDisplayOption();
    BuildSqrDiffTable2();
    CreateBrickObjects(Brick);
    GlassParam.crackDirM = 0.0f;
    GlassParam.CrackDirS = 0.1f;
    GlassParam.LengthM = 20.0f;
    GlassParam.LengthS = 0.1f;
    DrawingPPI = 50.8f;  // 2 pixels per millimetre, whatever the display's resolution
    // WorkScale and WorkScaleInv are set as a pair (2 and 0.5), matching 2 pixels per millimetre.
    // Changing one needs the other.
    WorkScale = 2.0f;
    WorkScaleInv = 0.5f;
    ClearCells();
    // The QPointer turns null once the window is destroyed, so a command that finishes later does
    // not call ShowCounts on it.
    SetAfterCommand([form = QPointer<TForm1>(this)] {
        if (form)
            form->ShowCounts();
    });
}

void TForm1::FormShow()
{
    if (FirstShowDone)
        return;
    // Sized before placing so that centring uses the final size. A window that has been moved
    // already (WA_Moved) keeps its position.
    resize(1200, 960);
    // Placed here rather than by the window manager after the show, so that the
    // windows centred on it below land where it will stand.
    if (!testAttribute(Qt::WA_Moved))
        PlaceOnFirstShow(this, nullptr, TPlace::Centred);
    FirstShowDone = true;  // before the rest: a failure below is not retried at a later show
    // Nothing can be unpacked without the working folders; either failure is
    // told, and the limits and the default project below are set all the same.
    const QString folders = AppFoldersProblem();
    if (!folders.isEmpty())
        Dialogs().ShowWarning(folders + QStringLiteral(" The manual and the sample tile libraries are not "
                                                       "unpacked, and nothing can be kept there until it is mended."));
    else
        RunGuarded([] { CheckEmbeddedFiles(); });
    // Caps new projects at 4000 by 4000 pixels. When the new-project window does not exist, the
    // caps are skipped.
    if (Fnewproject) {
        Fnewproject->SpinBox_PRJwidth->setMaximum(4000);
        Fnewproject->SpinBox_PRJheight->setMaximum(4000);
    }
    // Makes the start-up project of 2000 by 2000 pixels. The vector picture is passed as unfilled
    // because RedrawVectorLayer writes it right after. MarkProjectSaved then makes this blank
    // project count as having no changes to save.
    NewProject(QStringLiteral("untitled"), 2000, 2000, DrawingPPI);
    SetupLayers(TLayerPictures::lpVector);
    RedrawVectorLayer();
    MarkProjectSaved();
    // A library that cannot be loaded is reported; the start-up goes on.
    if (FormTMRender)
        RunGuarded([] { FormTMRender->FillTileLibList(); });
    // The about window is shown at the first start-up, parented to the main window and centred on
    // it.
    if (fabout) {
        SetFormParent(fabout, this);
        PlaceWindow(fabout, this, TPlace::Centred);
        ShowForm(fabout);
    }
}

void TForm1::RedrawVectorLayer()
{
    // The plain form: the cache is marked invalid, the whole drawing is drawn at offset 0 and
    // scale 1, and the whole widget is repainted.
    if (!KeepVectorLayer) {
        m_vectorLayer.Invalidate();
        DrawCrackPaths(Image_vector->Bitmap, TPointF(0.0f, 0.0f), 1.0f);
        Image_vector->update();
        return;
    }
    // Update redraws only the changed tiles into the bitmap and returns their bounds in bitmap
    // pixels. An empty rectangle means nothing changed and nothing is repainted.
    const QRect changed = m_vectorLayer.Update(Image_vector->Bitmap);
    if (changed.isEmpty())
        return;
    // Only the part of the widget over the redrawn pixels is painted again.
    const double f = double(Image_vector->Scale()) / double(Image_vector->PixelsPerUnit());
    const QRectF shown(changed.x() * f, changed.y() * f, changed.width() * f, changed.height() * f);
    Image_vector->update(shown.toAlignedRect().adjusted(-1, -1, 1, 1));
}

namespace {
// Describes how one layer picture is made: its size, the ARGB value it is cleared to, and the text
// handed to NewPicture or NewFilledPicture.
struct TLayerLook {
    int W, H;
    QRgb Fill;
    const char *What;
};

// The entries follow TLayerPictures' slot order: mosaic, reference, edge, mosaic layer, vector,
// then the two rulers. RulerX is W by 20 and RulerY is 20 by H.
std::array<TLayerLook, 7> LayerLooks(int W, int H)
{
    return {{{W, H, 0u, "mosaic picture"},
             {W, H, 0xFFFFFFFFu, "layer picture"},
             {W, H, 0x01010101u, "layer picture"},
             {W, H, 0x00FFFFFFu, "layer picture"},
             {W, H, 0x00FFFFFFu, "layer picture"},
             {W, 20, 0u, "ruler picture"},
             {20, H, 0u, "ruler picture"}}};
}

// Index i here, in LayerLooks and in LayerPictureSlots names the same picture as bit 1 << i. That
// is why lpRulers = 96 covers indices 5 and 6.
std::array<QImage *, 7> PictureSlots(TLayerPictures &P)
{
    return {&P.Mosaic, &P.Ref, &P.Edge, &P.MosaicLayer, &P.Vector, &P.RulerX, &P.RulerY};
}

// A picture that can be cleared where it lies: of the size, and held by nothing else.
bool CanLend(const QImage &Img, int W, int H)
{
    // isDetached means no other QImage shares the pixels, so clearing the picture in place changes
    // no other copy.
    return Img.width() == W && Img.height() == H && Img.format() == QImage::Format_ARGB32 &&
           Img.devicePixelRatio() == 1.0 && Img.isDetached();
}
}  // namespace

std::array<QImage *, 7> TForm1::LayerPictureSlots() const
{
    // Listed in the same slot order as PictureSlots. InstallLayerPictures moves new pictures in
    // through these pointers.
    return {&BmpMosaic,           &Image_Ref->Bitmap,    &Image_Edge->Bitmap,  &Image_mosaic->Bitmap,
            &Image_vector->Bitmap, &Image_rulerx->Bitmap, &Image_rulery->Bitmap};
}

QList<qint64> TForm1::PictureKeys() const
{
    // Returns three project pictures followed by the seven layer pictures, ten keys in all.
    // Comparing two such lists shows whether any picture was replaced or written in between.
    QList<qint64> keys = {BmpSrcOrg.cacheKey(), BmpSrcReady.cacheKey(), Image_orgsrc->Bitmap.cacheKey()};
    for (const QImage *picture : LayerPictureSlots())
        keys.append(picture->cacheKey());
    return keys;
}

TLayerPictures TForm1::MakeLayerPictures(int W, int H, unsigned Unfilled) const
{
    TLayerPictures p;
    p.W = W;
    p.H = H;
    // The plain form: every picture made anew and cleared.
    p.Unfilled = PlainProjectSetup ? 0u : Unfilled | TLayerPictures::lpRulers;
    const std::array<TLayerLook, 7> looks = LayerLooks(W, H);
    const std::array<QImage *, 7> held = LayerPictureSlots();
    const std::array<QImage *, 7> made = PictureSlots(p);
    // Every allocation happens here, before any layer is touched. If making a picture throws, the
    // layers keep their old pictures.
    for (size_t i = 0; i < looks.size(); ++i) {
        const TLayerLook &l = looks[i];
        const unsigned bit = 1u << i;
        // A side of 0 or below gives no picture, as an unsized layer has none.
        if (l.W <= 0 || l.H <= 0)
            continue;
        // A held picture of the right size is lent: nothing is allocated, only its bit is set. A
        // vector picture already 2000 by 2000, for example, sets bit 16. A new picture is filled
        // with its colour unless its bit is in Unfilled.
        if (!PlainProjectSetup && CanLend(*held[i], l.W, l.H))
            p.Lent |= bit;
        else
            *made[i] = (p.Unfilled & bit) ? NewPicture(l.W, l.H, l.What) : NewFilledPicture(l.W, l.H, l.Fill, l.What);
    }
    return p;
}

void TForm1::SetupLayers(unsigned Unfilled)
{
    InstallLayerPictures(MakeLayerPictures(Prjcfg.WidthPx, Prjcfg.HeightPx, Unfilled));
}

void TForm1::InstallLayerPictures(TLayerPictures &&P)
{
    // Layers are sized in logical units: a 2000-pixel-wide project at ScreenScale 2 is 1000 units
    // wide at 2 pixels per unit.
    const float unitW = float(P.W) / ScreenScale;
    const float unitH = float(P.H) / ScreenScale;

    const std::array<TLayerLook, 7> looks = LayerLooks(P.W, P.H);
    const std::array<QImage *, 7> held = LayerPictureSlots();
    const std::array<QImage *, 7> made = PictureSlots(P);
    for (size_t i = 0; i < held.size(); ++i) {
        const unsigned bit = 1u << i;
        // A picture that was not lent replaces the old one by move. A lent one is cleared in place
        // unless it is in Unfilled; then it is left for the caller to overwrite.
        if (!(P.Lent & bit))
            *held[i] = std::move(*made[i]);
        else if (!(P.Unfilled & bit))
            held[i]->fill(looks[i].Fill);
    }
    // A lent vector picture that was not cleared keeps its key: drawn whole next time.
    m_vectorLayer.Invalidate();

    TLayerImage *const layers[] = {Image_Ref, Image_Edge, Image_mosaic, Image_vector};
    for (TLayerImage *layer : layers) {
        layer->SetPixelsPerUnit(ScreenScale);
        layer->SetUnitSize(unitW, unitH);
        layer->update();
    }

    Image_rulerx->SetPixelsPerUnit(ScreenScale);
    Image_rulerx->SetUnitSize(unitW, 20.0f);
    Image_rulery->SetPixelsPerUnit(ScreenScale);
    Image_rulery->SetUnitSize(20.0f, unitH);
    // The rulers are drawn here because they are either new or lent without clearing.
    DrawRulers();

    PaintBox1->SetPixelsPerUnit(ScreenScale);
    // The paint box takes the vector layer's unit size so that it covers that layer exactly. The
    // stack is then refitted to its children for the scroll area.
    PaintBox1->SetUnitSize(Image_vector->UnitWidth(), Image_vector->UnitHeight());
    LayerStack->FitToChildren();
}

void TForm1::DrawRulers()
{
    // Gives the tick spacing in bitmap pixels. RulerSpacepx 100 at ViewScale 0.5 places ticks
    // every 50 pixels, labelled 100, 200 and so on.
    const float s = ViewScale * float(Prjcfg.RulerSpacepx);
    const QColor black = QColor::fromRgba(0xFF000000u);
    const QColor white = QColor::fromRgba(0xFFFFFFFFu);
    QFont font = QApplication::font();
    font.setPixelSize(12);

    QImage &bx = Image_rulerx->Bitmap;
    if (!bx.isNull()) {
        bx.fill(0xFF00FF00u);
        QPainter c(&bx);
        c.setFont(font);
        c.setPen(QPen(black, 1.0));
        c.setBrush(black);
        // Draws the tick lines first, then the labels over them. Tick 0 has a line but no label,
        // since the label loop starts at 1.
        const int last = LastVisibleTick(Prjcfg.HCC, s, bx.width());
        for (int i = 0; i <= last; ++i) {
            const float x = float(i) * s;
            c.drawLine(QPointF(x, 0.0), QPointF(x, 31.0));
        }
        for (int i = 1; i <= last; ++i) {
            const float x = float(i) * s;
            // An 18-pixel white box centred on each tick hides the line under its label. The
            // label's box spans 0.8 of a step, and TextDontClip lets a wider number run past it.
            c.fillRect(QRectF(QPointF(x - 9.0f, 0.0), QPointF(x + 9.0f, 19.0)), white);
            const QRectF box(QPointF((float(i) - 0.4f) * s, 1.0), QPointF((float(i) + 0.4f) * s - 2.0f, 18.0));
            // The qint64 product keeps a large tick index times the spacing from overflowing int.
            c.drawText(box, Qt::AlignCenter | Qt::TextDontClip, QString::number(qint64(i) * Prjcfg.RulerSpacepx));
        }
    }
    Image_rulerx->update();

    QImage &by = Image_rulery->Bitmap;
    if (!by.isNull()) {
        by.fill(0xFF00FF00u);
        QPainter c(&by);
        c.setFont(font);
        c.setPen(QPen(black, 1.0));
        c.setBrush(black);
        const int last = LastVisibleTick(Prjcfg.VCC, s, by.height());
        for (int i = 0; i <= last; ++i) {
            const float y = float(i) * s;
            c.drawLine(QPointF(0.0, y), QPointF(31.0, y));
        }
        for (int i = 1; i <= last; ++i) {
            const float y = float(i) * s;
            c.fillRect(QRectF(QPointF(0.0, y - 9.0f), QPointF(19.0, y + 9.0f)), white);
            // The same labels as the x ruler, with the boxes laid along y and inset 2 pixels at
            // each end.
            const QRectF box(QPointF(1.0, (float(i) - 0.4f) * s + 2.0f), QPointF(18.0, (float(i) + 0.4f) * s - 2.0f));
            c.drawText(box, Qt::AlignCenter | Qt::TextDontClip, QString::number(qint64(i) * Prjcfg.RulerSpacepx));
        }
    }
    Image_rulery->update();
}

void TForm1::ScrollBox1ViewportPositionChange(const QPointF &, const QPointF &NewViewportPosition)
{
    // Each ruler moves opposite to the scroll offset within its clipping panel. Scrolling 300
    // pixels right puts the x ruler at -300, keeping its ticks over the same canvas columns.
    Image_rulerx->move(int(std::lround(-NewViewportPosition.x())), Image_rulerx->y());
    Image_rulery->move(Image_rulery->x(), int(std::lround(-NewViewportPosition.y())));
}

void TForm1::track_mainscaleChange()
{
    ViewScale = float(track_mainscale->Value());
    // All five canvas controls get one scale so the layers stay aligned. The stack is refitted,
    // and the rulers are redrawn because their tick spacing depends on ViewScale.
    for (TLayerControl *c : std::initializer_list<TLayerControl *>{Image_vector, Image_mosaic, Image_Ref, Image_Edge,
                                                                   PaintBox1})
        c->SetScale(ViewScale);
    LayerStack->FitToChildren();
    DrawRulers();
}

// Maps slider 0 to 100 onto opacity 0 to 1; for example, 20 gives 0.2.
void TForm1::TrackBar_refOpChange() { Image_Ref->SetOpacity(float(TrackBar_refOp->Value() / 100.0)); }

void TForm1::TrackBar_sobelOpChange() { Image_Edge->SetOpacity(float(TrackBar_sobelOp->Value() / 100.0)); }

void TForm1::TrackBar_mosaicopChange() { Image_mosaic->SetOpacity(float(TrackBar_mosaicop->Value() / 100.0)); }

void TForm1::ButtonAboutClick()
{
    // Shown as it is: "Info" does not make the main window its parent.
    if (!fabout)
        return;
    // A hidden about window is centred again before showing, while a visible one keeps its place.
    if (!fabout->isVisible())
        PlaceWindow(fabout, this, TPlace::Centred);
    ShowForm(fabout);
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Runs on every show, after the base class. FormShow's own flag makes only the first show do
    // any work.
    RunGuarded([this] { FormShow(); });
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    QChar keyChar = event->text().isEmpty() ? QChar() : event->text().at(0);
    // Key and character are copied into locals because FormKeyDown takes them by reference. Text
    // that is empty gives a null QChar.
    RunGuarded([&, this] { FormKeyDown(key, keyChar, ShiftStateOf(QApplication::mouseButtons(), event->modifiers())); });
    // A handler that set the key to 0 has consumed it, so the event is accepted instead of being
    // passed to QMainWindow.
    if (key == 0)
        event->accept();
    else
        QMainWindow::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Unsaved changes are offered for saving first; a cancelled question or
    // save keeps the program open.
    bool drop = false;
    // drop starts false, so a guarded call that fails before assigning it keeps the program open.
    RunGuarded([&, this] { drop = CanDropProject(); });
    if (!drop) {
        event->ignore();
        return;
    }
    // The program ends with its main window, whatever other windows are open.
    event->accept();
    QCoreApplication::quit();
}
