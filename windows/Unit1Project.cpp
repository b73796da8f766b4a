// The main window's project commands and the buttons that open the mosaic windows.
#include "Unit1.h"

#include "BusyCursor.h"
#include "DialogSeam.h"
#include "FormUtils.h"
#include "PictureFile.h"
#include "UFregionPreview.h"
#include "ufMainCrop.h"
#include "ufNewProject.h"
#include "ufRegionFiller.h"
#include "ufimglib.h"
#include "ufmosaicrender.h"
#include "uftilemosaicrender.h"

#include "OOBasic2026.h"
#include "OODrawing.h"
#include "PhotoFile.h"
#include "PlatformException.h"
#include "Threads.h"
#include "Uoosobel.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "ooRegionTrace.h"
#include "uTileMosaic2026.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <algorithm>
#include <memory>

namespace {
const QString PrjcfgFile = QStringLiteral("Prjcfg.dat");
const QString OrgPictureFile = QStringLiteral("mainsource_org.png");
const QString ReadyPictureFile = QStringLiteral("mainsource_Ready.png");
const QString VectorFile = QStringLiteral("vector.VLdata");
const QString CellPlanFile = QStringLiteral("cellplan.Celldata");

QString InProject(const QString &Name) { return QDir(ProjectPath).filePath(Name); }

bool IsFile(const QString &FileName) { return QFileInfo(FileName).isFile(); }

// The two pictures of the folder, Names[k] into Pictures[k], read side by
// side on two threads (one after the other when not SideBySide); an empty
// name is skipped. A damaged picture is refused like an unreadable one, since
// a load cannot stop halfway to warn; the first name's fault is told first.
void ReadProjectPictures(const QString (&Names)[2], QImage (&Pictures)[2], bool SideBySide)
{
    QString errors[2];
    const auto read = [&](int k) {
        if (!Names[k].isEmpty())
            Pictures[k] = ReadPhotoFile(Names[k], &errors[k]);
    };
    if (SideBySide) {
        OnThreads(2, read);
    } else {
        read(0);
        read(1);
    }
    for (int k = 0; k < 2; ++k)
        if (!Names[k].isEmpty() && Pictures[k].isNull())
            throw Exception(errors[k]);
}
}  // namespace

// What a load has read and checked, before it replaces the open project.
struct TProjectLoad {
    Tprjcfg Cfg;
    TLayerPictures Layers;
    QImage Org;    // empty when the folder has none
    QImage Ready;  // empty when the folder has none
    QImage Edge;   // the edges of Ready
    std::unique_ptr<TCrackPathGroup> Paths = std::make_unique<TCrackPathGroup>();
    std::unique_ptr<Ttilemosaic_IR_2026> Cells = std::make_unique<Ttilemosaic_IR_2026>();
    QStringList Missing;  // pictures the folder lacks
};

void TForm1::BT_NewPrjClick()
{
    Fnewproject->Label_screenppi->setText(ScreenPPIText(DrawingPPI));
    Fnewproject->SpinBox_PPI->setValue(double(DrawingPPI));
    ShowChildOf(Fnewproject, this);
}

void TForm1::BT_LoadClick()
{
    if (!CanDropProject())
        return;
    const QString folder = Dialogs().ChooseFolder(this, QStringLiteral("Select document folder"), ProjectsFolder);
    if (folder.isEmpty())
        return;
    ProjectPath = folder;
    const QString note = LoadProject();
    if (!note.isEmpty())
        Dialogs().ShowMessage(note);
}

void TForm1::BT_SaveClick()
{
    ChooseFolderAndSave();
}

bool TForm1::ChooseFolderAndSave()
{
    const QString folder = Dialogs().ChooseFolder(this, QStringLiteral("Select document folder"), RootFolder);
    if (folder.isEmpty())
        return false;
    ProjectPath = folder;
    return SaveProject();
}

// ---- Saving ----

bool TForm1::SaveProject()
{
    if (!QFileInfo(ProjectPath).isDir())
        return false;
    const TBusyCursor busy;
    SavePrjcfg(InProject(PrjcfgFile));
    SaveSourcePictures();
    SaveVectorFile(InProject(VectorFile));
    SaveCellPlanFile(InProject(CellPlanFile));
    MarkProjectSaved();
    return true;
}

void TForm1::SavePrjcfg(const QString &FileName)
{
    WritePrjcfgFile(Prjcfg, FileName);
}

void TForm1::SaveSourcePictures()
{
    // A project without a picture has no file for it: an older file of that
    // name would come back with the wrong project at the next load.
    const auto save = [](const QImage &Bmp, const QString &FileName) {
        if (!Bmp.isNull()) {
            SavePictureByExtension(Bmp, FileName);
            return;
        }
        QFile old(FileName);
        if (old.exists() && !old.remove())
            throw Exception(QStringLiteral("The old picture \"%1\" cannot be removed: %2").arg(FileName, old.errorString()));
    };
    save(BmpSrcOrg, InProject(OrgPictureFile));
    save(BmpSrcReady, InProject(ReadyPictureFile));
}

void TForm1::SaveVectorFile(const QString &FileName)
{
    SaveCrackPaths(CrackPaths, FileName);
}

void TForm1::SaveCellPlanFile(const QString &FileName)
{
    SaveCells(FileName);
}

// ---- Loading: everything is read and checked first, then it replaces the open project ----

QString TForm1::LoadProject()
{
    const TBusyCursor busy;
    TProjectLoad load;
    try {
        LoadPrjcfg(InProject(PrjcfgFile), load);
        LoadSourcePictures(load);
        LoadVectorFile(InProject(VectorFile), load);
        LoadCellPlanFile(InProject(CellPlanFile), load);
        // Made last, so that a size the platform cannot hold stops the load
        // before anything changes. The vector layer is drawn whole, and a
        // cropped picture replaces the reference and edge pictures.
        unsigned unfilled = TLayerPictures::lpVector;
        if (!load.Ready.isNull())
            unfilled |= TLayerPictures::lpRef | TLayerPictures::lpEdge;
        load.Layers = MakeLayerPictures(load.Cfg.WidthPx, load.Cfg.HeightPx, unfilled);
    } catch (const TVectorFileError &e) {
        throw Exception(QStringLiteral("The project in \"%1\" was not loaded. %2").arg(ProjectPath, e.message));
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("The project in \"%1\" was not loaded. %2").arg(ProjectPath, e.Message()));
    }
    UseLoadedProject(load);
    if (load.Missing.isEmpty())
        return QString();
    QString note = QStringLiteral("The project opened without %1.").arg(load.Missing.join(QStringLiteral(" and ")));
    if (BmpSrcReady.isNull())
        note += QStringLiteral(" The reference and edge layers are empty until a picture is loaded and cropped.");
    return note;
}

void TForm1::LoadPrjcfg(const QString &FileName, TProjectLoad &Load)
{
    if (!IsFile(FileName))
        throw Exception(QStringLiteral("The folder holds no project: \"%1\" is missing.").arg(PrjcfgFile));
    Load.Cfg = ReadPrjcfgFile(FileName);
}

void TForm1::LoadSourcePictures(TProjectLoad &Load)
{
    const QString org = InProject(OrgPictureFile);
    const QString ready = InProject(ReadyPictureFile);
    const bool hasOrg = IsFile(org), hasReady = IsFile(ready);
    if (!hasOrg)
        Load.Missing.append(QStringLiteral("its source picture \"%1\"").arg(OrgPictureFile));
    if (!hasReady)
        Load.Missing.append(QStringLiteral("its cropped picture \"%1\"").arg(ReadyPictureFile));
    QImage pictures[2];
    ReadProjectPictures({hasOrg ? org : QString(), hasReady ? ready : QString()}, pictures, !PlainProjectSetup);
    Load.Org = std::move(pictures[0]);
    Load.Ready = std::move(pictures[1]);
    if (!Load.Ready.isNull())
        MakeEdgePicture(Load.Ready, Load.Edge);
}

void TForm1::LoadVectorFile(const QString &FileName, TProjectLoad &Load)
{
    if (!IsFile(FileName))
        throw Exception(QStringLiteral("Its vector drawing \"%1\" is missing.").arg(VectorFile));
    LoadCrackPaths(*Load.Paths, FileName);
}

void TForm1::LoadCellPlanFile(const QString &FileName, TProjectLoad &Load)
{
    if (!IsFile(FileName))
        throw Exception(QStringLiteral("Its cell plan \"%1\" is missing.").arg(CellPlanFile));
    LoadCells(*Load.Cells, FileName);
}

void TForm1::UseLoadedProject(TProjectLoad &Load)
{
    ProjectOpen = false;
    Prjcfg = Load.Cfg;
    ResetCrackPaths();
    InstallLayerPictures(std::move(Load.Layers));

    BmpSrcReady = QImage();  // replaced below; not worth clearing first
    ShowSourcePicture(std::move(Load.Org));
    BmpSrcReady = std::move(Load.Ready);
    if (!BmpSrcReady.isNull()) {
        const float w = float(BmpSrcReady.width()) / ScreenScale;
        const float h = float(BmpSrcReady.height()) / ScreenScale;
        Image_Ref->SetUnitSize(w, h);
        Image_Ref->Bitmap = BmpSrcReady;
        Image_Edge->SetUnitSize(w, h);
        Image_Edge->Bitmap = std::move(Load.Edge);
        Image_Ref->update();
        Image_Edge->update();
    }

    const int32_t paths = std::clamp<int32_t>(Load.Paths->ct, 0, MaxCrackPaths);
    std::copy(Load.Paths->cp, Load.Paths->cp + paths, CrackPaths.cp);
    CrackPaths.ct = paths;
    CrackPathsChanged();
    BuildRegions();
    RedrawVectorLayer();
    ShowRegionPreview();

    const int32_t cells = std::clamp<int32_t>(Load.Cells->ct, 0, CellPlanCapacity);
    std::copy(Load.Cells->Cells, Load.Cells->Cells + cells, CellPlan.Cells);
    CellPlan.ct = cells;
    DrawTileMosaic(Image_mosaic->Bitmap, TPointF(0.0f, 0.0f), 0, 1.0f);
    Image_mosaic->update();

    ProjectOpen = true;
    MarkProjectSaved();
    update();
}

// ---- Unsaved changes ----

namespace {
// Everything a save writes: the configuration, the drawing and the cells as
// their file bytes, and the two pictures by their keys, which change with
// every change of the picture. It is a fast 128-bit digest read on several
// threads (a full drawing is 32 MB); Plain: SHA-256 of the drawing's bytes
// made whole, the plain form.
QByteArray ProjectFingerprint(bool Plain)
{
    const int32_t cells = std::clamp<int32_t>(CellPlan.ct, 0, CellPlanCapacity);
    const qint64 keys[] = {BmpSrcOrg.cacheKey(), BmpSrcReady.cacheKey()};
    const QByteArray cfg = PrjcfgToBytes(Prjcfg);
    try {
        if (Plain) {
            QCryptographicHash h(QCryptographicHash::Sha256);
            h.addData(cfg);
            h.addData(CrackPathsToBytes(CrackPaths));
            h.addData(QByteArrayView(reinterpret_cast<const char *>(&cells), qsizetype(sizeof(cells))));
            h.addData(QByteArrayView(reinterpret_cast<const char *>(CellPlan.Cells),
                                     qsizetype(sizeof(TSimpleCell)) * cells));
            h.addData(QByteArrayView(reinterpret_cast<const char *>(keys), qsizetype(sizeof(keys))));
            return h.result();
        }
        TDigester h;
        h.Add(cfg.constData(), size_t(cfg.size()));
        h.AddValue(CrackPathsDigest(CrackPaths));
        h.AddValue(cells);
        h.Add(CellPlan.Cells, sizeof(TSimpleCell) * size_t(cells));
        h.AddValue(keys);
        const TDigest d = h.Result();
        return QByteArray(reinterpret_cast<const char *>(&d), qsizetype(sizeof d));
    } catch (const TVectorFileError &) {
        // A drawing that cannot be written counts as changed.
        return QByteArray("unwritable drawing");
    }
}
}  // namespace

void TForm1::MarkProjectSaved()
{
    m_savedState = ProjectFingerprint(PlainProjectSetup);
}

bool TForm1::ProjectHasChanges() const
{
    return ProjectOpen && ProjectFingerprint(PlainProjectSetup) != m_savedState;
}

bool TForm1::CanDropProject()
{
    return CanDropProjectChanges() && CanDropRenderedMosaic();
}

bool TForm1::CanDropProjectChanges()
{
    return !ProjectHasChanges() ||
           SaveOrDiscard(QStringLiteral("The project has changes that are not saved. Save them first?"),
                         [this] { return ChooseFolderAndSave(); });
}

// ---- Other commands ----

void TForm1::bt_loadImageRefClick()
{
    if (!ProjectOpen) {
        Dialogs().ShowMessage(QStringLiteral("Create new project first."));
        return;
    }
    fmaincrop->lb_prjsize->setText(ProjectSizeText(Prjcfg.WidthPx, Prjcfg.HeightPx));
    ShowChildOf(fmaincrop, this);
}
void TForm1::Button3Click()
{
    int32_t region = -1;
    for (int32_t i = 0; i < std::clamp(Regions.CT, 0, MaxRegions) && region < 0; ++i)
        if (Regions.GP[i].Selected)
            region = i;
    // The filler works on one region: without one it would only lose its tiles.
    if (region < 0) {
        StatusBar1->showMessage(PickRegionFirstText, 10000);
        return;
    }
    if (!FormRF->KeepOrDropTiles()) {
        ShowChildOf(FormRF, this);  // the filler as it was, tiles and all
        return;
    }
    const TBusyCursor busy;
    DrawGravityDial(FormRF->Image2Bitmap);
    FormRF->Image2->update();
    ShowChildOf(FormRF, this);
    AssignCellRegions();
    ResetFillerWorld();
    FormRF->LoadRegion(Regions.GP[region], region);
}
void TForm1::Button_mrenderClick() { FormMosaicRender->OpenFrom(this); }
// Bound to no control: the library builder is never shown.
void TForm1::Button_imglibClick() { ShowChildOf(FormImglib, this); }
void TForm1::ButtonTilemosaicClick() { ShowChildOf(FormTMRender, this); }
// "redraw": disabled in the layout and never enabled.
void TForm1::Button4Click()
{
    DrawTileMosaic(Image_mosaic->Bitmap, TPointF(0.0f, 0.0f), 0, 1.0f);
    Image_mosaic->update();
}
