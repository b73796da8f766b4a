/*
 * Photo-mosaic window: it renders traced regions into BmpMosaic with photos from the library and
 * manages the library's list of photo files. Each region goes through PrepareBrick, which cuts its
 * outline from BmpSrcReady into Brick, and then RenderBrick, which searches ImageLib for the
 * best-matching photo and draws it into the canvas. The result is then copied to the main window's
 * mosaic view. Render All takes pieces from TRegionsAhead, which prepares batches on several
 * threads, and prepares inline in turn when no piece is ready. Every command first checks
 * RefuseWhileLongPhotoCommand. Photos that won a region but could not be read are collected and
 * reported once at the end.
 */
#include "ufmosaicrender.h"

#include "AppHandler.h"
#include "BusyCursor.h"
#include "DialogSeam.h"
#include "FormUtils.h"
#include "MemoSink.h"
#include "PhotoLibCommands.h"
#include "Unit1.h"

#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "ooPatternMatching2026.h"
#include "ooPhotoRender.h"
#include "ooRegionTrace.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

TFormMosaicRender *FormMosaicRender = nullptr;

namespace {
// An id spin box ranging from 0 to max, starting at value.
QSpinBox *MakeIdBox(QWidget *parent, const char *name, int max, int value)
{
    auto *b = new QSpinBox(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setRange(0, max);
    b->setValue(value);
    return b;
}

TPictureBox *MakePreview(QWidget *parent, const char *name, int x, int y)
{
    auto *p = new TPictureBox(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setGeometry(x, y, 100, 100);
    return p;
}
}  // namespace

TFormMosaicRender::TFormMosaicRender(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormMosaicRender"));
    setWindowTitle(QStringLiteral("Photo Mosaic"));
    resize(840, 638);

    GroupBox1 = new QGroupBox(QStringLiteral("Mosaic Render"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 560, 622);
    ButtonPrepareBrick = MakeButton(GroupBox1, "ButtonPrepareBrick", QStringLiteral("Render One"));
    ButtonPrepareBrick->setGeometry(16, 28, 110, 28);
    // This box's maximum follows the region capacity, not the current count, so
    // ButtonPrepareBrickClick checks the id against Regions.CT.
    NumberBox_sgid = MakeIdBox(GroupBox1, "NumberBox_sgid", MaxRegions - 1, 0);
    NumberBox_sgid->setGeometry(132, 28, 80, 28);
    Button2 = MakeButton(GroupBox1, "Button2", QStringLiteral("Render All >>"));
    Button2->setGeometry(16, 64, 110, 28);
    // Both range boxes start at 0..5000. OpenFrom narrows only the end box to the current regions.
    NumberBox_Idstart = MakeIdBox(GroupBox1, "NumberBox_Idstart", 5000, 0);
    NumberBox_Idstart->setGeometry(132, 64, 80, 28);
    NumberBox_idend = MakeIdBox(GroupBox1, "NumberBox_idend", 5000, 5);
    NumberBox_idend->setGeometry(218, 64, 80, 28);
    Button1 = MakeButton(GroupBox1, "Button1", QStringLiteral("Clear Canvas"));
    Button1->setGeometry(16, 100, 110, 28);
    CheckBox_transbg = new QCheckBox(QStringLiteral("Transparent Background"), GroupBox1);
    CheckBox_transbg->setObjectName(QStringLiteral("CheckBox_transbg"));
    CheckBox_transbg->setGeometry(132, 100, 220, 28);
    Label1 = MakeLabel(GroupBox1, "Label1", QStringLiteral("RGBAdj"));
    Label1->setGeometry(16, 136, 60, 28);
    NumberBox_adjlevel = new QDoubleSpinBox(GroupBox1);
    NumberBox_adjlevel->setObjectName(QStringLiteral("NumberBox_adjlevel"));
    NumberBox_adjlevel->setRange(0.0, 1.0);
    NumberBox_adjlevel->setSingleStep(0.05);
    NumberBox_adjlevel->setValue(0.0);
    NumberBox_adjlevel->setGeometry(80, 136, 80, 28);
    Image_RegionSrc = MakePreview(GroupBox1, "Image_RegionSrc", 16, 176);
    Image_regionMask = MakePreview(GroupBox1, "Image_regionMask", 124, 176);
    Image_maskedsrc = MakePreview(GroupBox1, "Image_maskedsrc", 232, 176);
    Image_SR_Mask = MakePreview(GroupBox1, "Image_SR_Mask", 340, 176);
    Image_SR_ready = MakePreview(GroupBox1, "Image_SR_ready", 448, 176);
    Memodebug = new QPlainTextEdit(GroupBox1);
    Memodebug->setObjectName(QStringLiteral("Memodebug"));
    Memodebug->setGeometry(16, 288, 532, 322);

    GroupBox2 = new QGroupBox(QStringLiteral("Photo Library"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(576, 8, 256, 622);
    Button_loadphotolib = MakeButton(GroupBox2, "Button_loadphotolib", QStringLiteral("Load Photo Lib"));
    Button_loadphotolib->setGeometry(12, 28, 114, 28);
    Button5 = MakeButton(GroupBox2, "Button5", QStringLiteral("Clear"));
    Button5->setGeometry(132, 28, 112, 28);
    Button_addphotos = MakeButton(GroupBox2, "Button_addphotos", QStringLiteral("Add Photo"));
    Button_addphotos->setGeometry(12, 64, 114, 28);
    Button_savephotolib = MakeButton(GroupBox2, "Button_savephotolib", QStringLiteral("Save Photo Lib"));
    Button_savephotolib->setGeometry(132, 64, 112, 28);
    ProgressBar_savephotolib = new QProgressBar(GroupBox2);
    ProgressBar_savephotolib->setObjectName(QStringLiteral("ProgressBar_savephotolib"));
    ProgressBar_savephotolib->setOrientation(Qt::Horizontal);
    ProgressBar_savephotolib->setRange(0, 100);
    ProgressBar_savephotolib->setValue(0);
    ProgressBar_savephotolib->setGeometry(12, 100, 232, 20);
    ListBox_imglib = new QListWidget(GroupBox2);
    ListBox_imglib->setObjectName(QStringLiteral("ListBox_imglib"));
    ListBox_imglib->setGeometry(12, 128, 232, 482);

    auto on = [this](QPushButton *b, void (TFormMosaicRender::*handler)()) {
        ConnectGuarded(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    on(ButtonPrepareBrick, &TFormMosaicRender::ButtonPrepareBrickClick);
    on(Button2, &TFormMosaicRender::Button2Click);
    on(Button5, &TFormMosaicRender::Button2Click);
    on(Button1, &TFormMosaicRender::Button1Click);
    on(Button_loadphotolib, &TFormMosaicRender::Button_loadphotolibClick);
    on(Button_addphotos, &TFormMosaicRender::Button_addphotosClick);
    on(Button_savephotolib, &TFormMosaicRender::Button_savephotolibClick);
}

void TFormMosaicRender::SetCommandsEnabled(bool Enabled)
{
    QWidget *const controls[] = {ButtonPrepareBrick, NumberBox_sgid, Button2, NumberBox_Idstart, NumberBox_idend,
                                 Button1, CheckBox_transbg, NumberBox_adjlevel, Button_loadphotolib, Button5,
                                 Button_addphotos, Button_savephotolib, ListBox_imglib};
    for (QWidget *w : controls)
        w->setEnabled(Enabled);
}

// For example, with 12 regions the end box gets maximum 11 and value 11, so Render All covers
// every region. The start box keeps its wide range, because the loop stops at Regions.CT anyway.
void TFormMosaicRender::OpenFrom(QWidget *Owner)
{
    // Ids run 0 .. CT-1; with no region the box stays at 0 and a render says why.
    const int last = std::max(Regions.CT - 1, 0);
    NumberBox_idend->setMaximum(last);
    NumberBox_idend->setValue(last);
    ShowChildOf(this, Owner);
}

// The checks run in order, and only the first failing one shows its message: library not empty,
// list belonging to that library, at least one region, and a canvas.
bool TFormMosaicRender::CanRender()
{
    if (ImageLib.ct < 1) {
        Dialogs().ShowMessage(QStringLiteral("The photo library is empty. Load a photo library, or add photos and "
                                             "build one with \"Save Photo Lib\", before rendering."));
        return false;
    }
    if (RefuseListNotOfLibrary(ListBox_imglib))
        return false;
    if (Regions.CT < 1) {
        Dialogs().ShowMessage(QStringLiteral("There are no traced regions to render. Draw the design and press "
                                             "\"Rebuild\" first."));
        return false;
    }
    if (BmpMosaic.isNull()) {
        Dialogs().ShowMessage(QStringLiteral("Create new project first."));
        return false;
    }
    return true;
}

// Scoped so that diagnostic output of this preparation goes to Memodebug. The global
// ::PrepareBrick is named explicitly because this member has the same name. RegionID must be below
// Regions.CT, which both callers ensure.
void TFormMosaicRender::PrepareBrick(int32_t RegionID, int32_t PatSize)
{
    TMemoSink memo(Memodebug);
    ::PrepareBrick(Brick, RegionID, Regions.GP[RegionID], BmpSrcReady, PatSize, &memo);
    ShowBrickPreviews();
}

void TFormMosaicRender::ShowBrickPreviews()
{
    // A region whose shape size failed leaves the previous previews on show.
    if (!Brick.ShapeSizeOK)
        return;
    // Deep copies, so later changes to Brick's images do not reach the previews.
    Image_RegionSrc->Bitmap = Brick.Bmp_src.copy();
    Image_regionMask->Bitmap = Brick.bmp_mask.copy();
    Image_maskedsrc->Bitmap = Brick.bmp_maskedSrc.copy();
    for (TPictureBox *p : {Image_RegionSrc, Image_regionMask, Image_maskedsrc})
        p->update();
}

void TFormMosaicRender::RenderBrick(QStringList *MissingPhotos)
{
    // The search and the drawing of ::RenderBrick, with the winner kept to look its photo up.
    const QStringList photos = ListLines(ListBox_imglib);
    // The winner's Item indexes the photo list read just above, which NoteMissingPhoto then uses
    // to find its file.
    const TPhotoMatch winner = SearchBrick(Brick, ImageLib);
    RenderBrickWith(BmpMosaic, Brick, winner, ImageLib, photos, float(NumberBox_adjlevel->value()));
    if (MissingPhotos)
        NoteMissingPhoto(winner, photos, *MissingPhotos);
}

void TFormMosaicRender::NoteMissingPhoto(const TPhotoMatch &Winner, const QStringList &Photos, QStringList &Missing)
{
    // The bounds check covers a winner index beyond the list, for example a list shorter than the
    // library.
    if (!Winner.Found || Winner.Item < 0 || Winner.Item >= Photos.size())
        return;
    // The render drew such a photo as an empty (white) one; the header tells whether it still reads.
    const QString &name = Photos[Winner.Item];
    // canRead checks the header without decoding the whole photo. The contains test keeps each
    // name once, however many regions it won.
    if (!QImageReader(name).canRead() && !Missing.contains(name))
        Missing.append(name);
}

void TFormMosaicRender::TellMissingPhotos(const QStringList &Missing)
{
    if (Missing.isEmpty())
        return;
    // A long render may miss many: name a few.
    constexpr int Named = 5;
    // With 7 missing photos, for example, the message says "7 photos", names the first 5 and adds
    // "… and 2 more".
    QString names = Missing.first(std::min<qsizetype>(Missing.size(), Named)).join(QStringLiteral("\n"));
    if (Missing.size() > Named)
        names += QStringLiteral("\n… and %1 more").arg(Missing.size() - Named);
    Dialogs().ShowMessage(
        QStringLiteral("%1 of the photo library could not be found or read, so the regions it won were painted "
                       "white:\n%2")
            .arg(Missing.size() == 1 ? QStringLiteral("A photo") : QStringLiteral("%1 photos").arg(Missing.size()),
                 names));
}

void TFormMosaicRender::ShowMosaic()
{
    if (!Form1 || !Form1->Image_mosaic)
        return;
    Form1->Image_mosaic->Bitmap = BmpMosaic.copy();
    Form1->Image_mosaic->update();
}

void TFormMosaicRender::ShowRenderedMosaic()
{
    // The view's cache key from before the copy, or 0 when there is no view, lets
    // MarkMosaicRendered compare against the old picture.
    const qint64 before = Form1 && Form1->Image_mosaic ? Form1->Image_mosaic->Bitmap.cacheKey() : 0;
    ShowMosaic();
    if (Form1 && Form1->Image_mosaic)
        Form1->MarkMosaicRendered(before);
}

void TFormMosaicRender::ButtonPrepareBrickClick()
{
    if (RefuseWhileLongPhotoCommand() || !CanRender())
        return;
    const int id = NumberBox_sgid->value();
    // The box allows ids up to the region capacity, so an id beyond the traced count is refused
    // here, before Regions.GP is indexed.
    if (id >= Regions.CT) {
        Dialogs().ShowMessage(QStringLiteral("There is no region %1: the regions are numbered 0 to %2.")
                                  .arg(id)
                                  .arg(Regions.CT - 1));
        return;
    }
    QStringList missing;
    {
        const TBusyCursor busy;
        PrepareBrick(id, PatternMarchConfig.MosaicRegionPatsizeL1);
        RenderBrick(&missing);
        ShowRenderedMosaic();
    }
    TellMissingPhotos(missing);
}

void TFormMosaicRender::Button2Click()
{
    if (RefuseWhileLongPhotoCommand() || !CanRender())
        return;
    const int first = NumberBox_Idstart->value();
    const int last = NumberBox_idend->value();
    QStringList missing;
    // Read once, so TRegionsAhead and the missing-photo checks use the same list for every region
    // of the run.
    const QStringList photos = ListLines(ListBox_imglib);
    {
        TLongPhotoCommand running;
        const TBusyCursor busy;
        // Batches of the regions ahead are made on several threads; one whose
        // outline changed while events ran is made again in its turn.
        TRegionsAhead ahead(Regions, BmpSrcReady, PatternMarchConfig.MosaicRegionPatsizeL1, ImageLib,
                            photos, float(NumberBox_adjlevel->value()));
        TMemoSink memo(Memodebug);
        // The regions may be traced anew while events run: every id is checked when its turn comes.
        for (int id = first; id <= last && id < Regions.CT; ++id) {
            TBrickPiece piece;
            // Take yields a piece prepared ahead when one is valid for this id. Otherwise the
            // region is prepared here, and it is rendered only when its shape size is OK.
            if (ahead.Take(id, last, Brick, &memo, piece)) {
                ShowBrickPreviews();
                DrawBrickPiece(BmpMosaic, Brick, piece);
                NoteMissingPhoto(piece.Winner, photos, missing);
            } else {
                PrepareBrick(id, PatternMarchConfig.MosaicRegionPatsizeL1);
                if (Brick.ShapeSizeOK)
                    RenderBrick(&missing);
            }
            Memodebug->appendPlainText(QStringLiteral("%1Ready").arg(id));
            // Lets the window repaint and take input between regions. That is why ids and the main
            // window are checked again on each pass.
            PumpPendingEvents();
            if (Form1 && Form1->isHidden())
                break;  // the main window was closed meanwhile: the program is ending
        }
    }
    // Runs after the long-command guard and busy cursor have ended, so the result and any message
    // appear with the commands free again.
    ShowRenderedMosaic();
    TellMissingPhotos(missing);
}

void TFormMosaicRender::Button1Click()
{
    if (RefuseWhileLongPhotoCommand())
        return;
    // Fills with pixel value 0 when Transparent Background is checked, otherwise with all bits
    // set. A null canvas is left alone but still copied to the view.
    if (!BmpMosaic.isNull())
        BmpMosaic.fill(CheckBox_transbg->isChecked() ? 0u : 0xFFFFFFFFu);
    ShowMosaic();
}

void TFormMosaicRender::Button_loadphotolibClick()
{
    if (RefuseWhileLongPhotoCommand())
        return;
    LoadPhotoLibraryInto(this, ListBox_imglib);
}

void TFormMosaicRender::Button_addphotosClick()
{
    if (RefuseWhileLongPhotoCommand())
        return;
    AddPhotosInto(this, ListBox_imglib);
}

void TFormMosaicRender::Button_savephotolibClick()
{
    if (RefuseWhileLongPhotoCommand())
        return;
    bool built = false;
    {
        TLongPhotoCommand running;
        // The bar counts at most ImageLibCapacity photos, the most the library takes.
        const int n = std::min(ListBox_imglib->count(), int(ImageLibCapacity));
        ProgressBar_savephotolib->setMaximum(n);
        ProgressBar_savephotolib->setValue(0);
        const TBusyCursor busy;
        built = BuildPhotoLibraryFrom(ListBox_imglib, [this](int done, int, const tSSData *) {
            // The last photo done: n - 1 when all are.
            ProgressBar_savephotolib->setValue(std::max(done - 1, 0));
        });
    }
    // A failed build saves nothing and leaves the bar where it stopped.
    if (built) {
        ProgressBar_savephotolib->setValue(ProgressBar_savephotolib->maximum());  // a finished build shows full
        SavePhotoLibraryOf(this, ListBox_imglib);
    }
}
