// The main window's project commands and the buttons that open the mosaic windows.
#include "Unit1.h"

#include "BusyCursor.h"
#include "DialogSeam.h"
#include "FormUtils.h"
#include "PictureFile.h"
#include "ProjectFolder.h"
#include "UFregionPreview.h"
#include "ufMainCrop.h"
#include "ufNewProject.h"
#include "ufRegionFiller.h"
#include "ufimglib.h"
#include "ufmosaicrender.h"
#include "uftilemosaicrender.h"

#include "OOBasic2026.h"
#include "OODrawing.h"
#include "FileSet.h"
#include "PhotoFile.h"
#include "PlatformException.h"
#include "PngBands.h"
#include "Threads.h"
#include "Uoosobel.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "ooRegionTrace.h"
#include "uTileMosaic2026.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QStatusBar>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace {
// zlib level 1 (the platform's encoder maps qualities 80 to 89 to it):
// several times faster than the default level for some more bytes.
constexpr int ProjectPictureLevel = 1;
constexpr int ProjectPictureQuality = 85;

QString InProject(const QString &Name) { return QDir(ProjectPath).filePath(Name); }

// What names a picture's content for its file: its key, which moves with every change of it.
TDigest PictureContent(const QImage &Bmp) { return {uint64_t(Bmp.cacheKey()), 0}; }
}  // namespace

// A picture of the project on its way into a save.
struct TSavedPicture {
    const QImage *Bmp;
    QString Name;
    TKnownFile *Stamp;  // the file that last held it
    QByteArray Bytes;
    QString Error;

    // On a thread of its own: nothing here may throw. Bands: the threads it may use.
    void Encode(int Bands)
    {
        try {
            if (CanEncodePngBands(*Bmp)) {
                Bytes = EncodePngBands(*Bmp, ProjectPictureLevel, Bands);
                return;
            }
            QBuffer out(&Bytes);
            out.open(QIODevice::WriteOnly);
            Error = WritePngPicture(*Bmp, out, ProjectPictureQuality);
        } catch (const std::bad_alloc &) {
            Error = QStringLiteral("There is not enough memory to encode it.");
        } catch (const std::exception &e) {
            Error = QString::fromUtf8(e.what());
        }
    }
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

// ---- Saving: the five files replace the old ones as one set ----

bool TForm1::SaveProject()
{
    if (!QFileInfo(ProjectPath).isDir())
        return false;
    const TBusyCursor busy;
    // What an interrupted save left is finished or undone before the files
    // are compared with what they should hold.
    const QString recovered = RecoverFileSet(ProjectPath, ProjectFileNames);
    if (!recovered.isEmpty())
        throw Exception(QStringLiteral("The project was not saved; the folder keeps its earlier files. %1").arg(recovered));
    std::vector<TSetFile> set;
    TSavedFiles saved;
    SavePrjcfg(set, saved);
    SaveSourcePictures(set);
    SaveVectorFile(set, saved);
    SaveCellPlanFile(set, saved);
    const QString failed = SaveFileSet(ProjectPath, set, ProjectFileNames);
    if (!failed.isEmpty()) {
        // Which files were replaced is not known: all are written at the next save.
        for (TKnownFile *f : {&m_orgPictureFile, &m_readyPictureFile, &m_prjcfgFile, &m_vectorFile, &m_cellPlanFile})
            *f = TKnownFile();
        throw Exception(QStringLiteral("The project was not saved; the folder keeps its earlier files. %1").arg(failed));
    }
    // A picture left out of the set has no file now, and so no stamp.
    m_orgPictureFile = TKnownFile::Of(InProject(OrgPictureFile), PictureContent(BmpSrcOrg));
    m_readyPictureFile = TKnownFile::Of(InProject(ReadyPictureFile), PictureContent(BmpSrcReady));
    m_prjcfgFile = TKnownFile::Of(InProject(PrjcfgFile), saved.Prjcfg);
    m_vectorFile = TKnownFile::Of(InProject(VectorFile), saved.Vector);
    m_cellPlanFile = TKnownFile::Of(InProject(CellPlanFile), saved.CellPlan);
    MarkProjectSaved();
    return true;
}

namespace {
// A file whose bytes this program wrote there last, and that is still that
// file, is left as it is; else its bytes join the set.
void SaveBytesUnlessHeld(std::vector<TSetFile> &Set, const QString &Name, const TKnownFile &Last, TDigest Content,
                         const std::function<QByteArray()> &Bytes)
{
    if (!Last.Holds(InProject(Name), Content))
        Set.push_back(SetFileBytes(Name, Bytes()));
}

TDigest BytesDigest(const QByteArray &Bytes)
{
    TDigester d;
    d.Add(Bytes.constData(), size_t(Bytes.size()));
    return d.Result();
}
}  // namespace

void TForm1::SavePrjcfg(std::vector<TSetFile> &Set, TSavedFiles &Saved)
{
    const QByteArray bytes = PrjcfgToBytes(Prjcfg);
    Saved.Prjcfg = BytesDigest(bytes);
    SaveBytesUnlessHeld(Set, PrjcfgFile, m_prjcfgFile, Saved.Prjcfg, [&] { return bytes; });
}

void TForm1::SaveSourcePictures(std::vector<TSetFile> &Set)
{
    TSavedPicture pictures[] = {{&BmpSrcOrg, OrgPictureFile, &m_orgPictureFile},
                                {&BmpSrcReady, ReadyPictureFile, &m_readyPictureFile}};
    std::vector<TSavedPicture *> encode;
    for (TSavedPicture &p : pictures) {
        // A project without a picture has no file for it: an older file of that
        // name would come back with the wrong project at the next load.
        if (p.Bmp->isNull())
            Set.push_back(SetFileRemoved(p.Name));
        else if (!p.Stamp->Holds(InProject(p.Name), PictureContent(*p.Bmp)))
            encode.push_back(&p);
    }
    // Side by side, each in bands on its share of the cores: the encoder is
    // the save's longest part.
    if (!encode.empty()) {
        const int bands = std::max(1, ThreadCount(0, 16) / int(encode.size()));
        OnThreads(int(encode.size()), [&](int k) { encode[size_t(k)]->Encode(bands); });
    }
    for (TSavedPicture *p : encode) {
        if (!p->Error.isEmpty())
            throw Exception(QStringLiteral("The picture could not be written to %1: %2").arg(InProject(p->Name), p->Error));
        Set.push_back(SetFileBytes(p->Name, std::move(p->Bytes)));
    }
}

void TForm1::SaveVectorFile(std::vector<TSetFile> &Set, TSavedFiles &Saved)
{
    // The digest is read without making the 32 MB of a full drawing's bytes.
    Saved.Vector = CrackPathsDigest(CrackPaths);
    SaveBytesUnlessHeld(Set, VectorFile, m_vectorFile, Saved.Vector, [] { return CrackPathsToBytes(CrackPaths); });
}

void TForm1::SaveCellPlanFile(std::vector<TSetFile> &Set, TSavedFiles &Saved)
{
    QByteArray bytes = CellsToBytes(CellPlan);
    Saved.CellPlan = BytesDigest(bytes);
    SaveBytesUnlessHeld(Set, CellPlanFile, m_cellPlanFile, Saved.CellPlan, [&] { return std::move(bytes); });
}

// ---- Loading: everything is read and checked first, then it replaces the open project ----

QString TForm1::LoadProject()
{
    const TBusyCursor busy;
    TProjectFolder load = ReadProjectFolder(ProjectPath, PlainProjectSetup);
    TLayerPictures layers;
    try {
        // Made last, so that a size the platform cannot hold stops the load
        // before anything changes. The vector layer is drawn whole, a cropped
        // picture replaces the reference picture and its edges are written
        // over the edge picture, and cells are drawn over the whole mosaic layer.
        unsigned unfilled = TLayerPictures::lpVector;
        if (!load.Ready.isNull())
            unfilled |= TLayerPictures::lpRef | TLayerPictures::lpEdge;
        if (!load.Cells.empty())
            unfilled |= TLayerPictures::lpMosaicLayer;
        layers = MakeLayerPictures(load.Cfg.WidthPx, load.Cfg.HeightPx, unfilled);
    } catch (const Exception &e) {
        RefuseProjectFolder(ProjectPath, e.Message());
    }
    UseLoadedProject(load, std::move(layers));
    if (load.Missing.isEmpty())
        return QString();
    QString note = QStringLiteral("The project opened without some of its files. %1").arg(load.Missing.join(QLatin1Char(' ')));
    if (BmpSrcReady.isNull())
        note += QStringLiteral(" The reference and edge layers are empty until a picture is loaded and cropped.");
    return note;
}

void TForm1::UseLoadedProject(TProjectFolder &Load, TLayerPictures &&Layers)
{
    ProjectOpen = false;
    Prjcfg = Load.Cfg;
    ResetCrackPaths();
    InstallLayerPictures(std::move(Layers));

    BmpSrcReady = QImage();  // replaced below; not worth clearing first
    ShowSourcePicture(std::move(Load.Org));
    BmpSrcReady = std::move(Load.Ready);
    if (!BmpSrcReady.isNull()) {
        const float w = float(BmpSrcReady.width()) / ScreenScale;
        const float h = float(BmpSrcReady.height()) / ScreenScale;
        Image_Ref->SetUnitSize(w, h);
        Image_Ref->Bitmap = BmpSrcReady;
        Image_Edge->SetUnitSize(w, h);
        // The layer's picture has the size already: nothing is allocated here.
        if (Load.Edge.isNull())
            MakeEdgePicture(BmpSrcReady, Image_Edge->Bitmap);
        else
            Image_Edge->Bitmap = std::move(Load.Edge);
        Image_Ref->update();
        Image_Edge->update();
    }

    // Checked by the read: these cannot be refused now.
    if (Load.Drawing)
        CrackPathsFromBytes(CrackPaths, *Load.Drawing);
    CrackPathsChanged();
    BuildRegions();
    RedrawVectorLayer();
    ShowRegionPreview();

    UseCells(CellPlan, Load.Cells);
    DrawTileMosaic(Image_mosaic->Bitmap, TPointF(0.0f, 0.0f), 0, 1.0f);
    Image_mosaic->update();

    // The pictures came from these files; the other files are written at
    // the next save, since their bytes may not be what a save writes.
    m_orgPictureFile = {InProject(OrgPictureFile), Load.OrgFile, PictureContent(BmpSrcOrg)};
    m_readyPictureFile = {InProject(ReadyPictureFile), Load.ReadyFile, PictureContent(BmpSrcReady)};
    m_prjcfgFile = m_vectorFile = m_cellPlanFile = TKnownFile();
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
