#include "ProjectFolder.h"

#include "FileSet.h"
#include "PhotoFile.h"
#include "PlatformException.h"
#include "Threads.h"
#include "ooGlassCrack.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <exception>
#include <functional>
#include <utility>

namespace {

bool IsFile(const QString &FileName) { return QFileInfo(FileName).isFile(); }

// One picture of the folder, read on its own so that the two can be read at once.
struct TProjectPicture {
    QString FileName;
    QString What;  // "source picture"
    QSize Size;    // the size it must have; empty for any size
    QImage Picture;
    QString Unusable;        // why there is no picture
    TFileStamp File;  // the file it came from
};

// A picture that is missing, unreadable, damaged or of another size than the
// project's is left out with the reason; a wrong size is seen in the file's
// header, before anything is decoded.
void ReadProjectPicture(TProjectPicture &P)
{
    if (!IsFile(P.FileName)) {
        P.Unusable = QStringLiteral("is missing.");
        return;
    }
    // Taken before the read: a file changed meanwhile only costs an encode at the next save.
    P.File = TFileStamp::Of(P.FileName);
    const auto wrongSize = [&](QSize Has) {
        P.Unusable = QStringLiteral("cannot be used: it has %1 x %2 pixels, the project %3 x %4.")
                         .arg(Has.width())
                         .arg(Has.height())
                         .arg(P.Size.width())
                         .arg(P.Size.height());
    };
    if (P.Size.isValid()) {
        const QSize header = QImageReader(P.FileName).size();
        if (header.isValid() && header != P.Size)
            return wrongSize(header);
    }
    QString error;
    P.Picture = ReadPhotoFile(P.FileName, &error);
    if (P.Picture.isNull())
        P.Unusable = QStringLiteral("cannot be used. %1").arg(error);
    else if (P.Size.isValid() && P.Picture.size() != P.Size)
        wrongSize(std::exchange(P.Picture, QImage()).size());
    if (P.Picture.isNull())
        P.File = TFileStamp();
}

void ReadPrjcfg(const QDir &Dir, TProjectFolder &Load)
{
    const QString name = Dir.filePath(PrjcfgFile);
    if (!IsFile(name))
        throw Exception(QStringLiteral("The folder holds no project: \"%1\" is missing.").arg(PrjcfgFile));
    Load.Cfg = ReadPrjcfgFile(name);
}

// Beside, when given, runs on a thread of its own while the pictures are read.
void ReadSourcePictures(const QDir &Dir, TProjectFolder &Load, bool OneAtATime, const std::function<void()> &Beside)
{
    TProjectPicture pictures[] = {
        {Dir.filePath(OrgPictureFile), QStringLiteral("source picture"), QSize()},
        {Dir.filePath(ReadyPictureFile), QStringLiteral("cropped picture"), QSize(Load.Cfg.WidthPx, Load.Cfg.HeightPx)}};
    const auto read = [&](int k) {
        if (k < 2)
            ReadProjectPicture(pictures[k]);
        else
            Beside();
    };
    if (OneAtATime) {
        read(0);
        read(1);
    } else {
        OnThreads(Beside ? 3 : 2, read);  // side by side
    }
    // Named before anything that Beside found missing.
    QStringList missing;
    for (const TProjectPicture &p : pictures)
        if (p.Picture.isNull())
            missing.append(QStringLiteral("Its %1 \"%2\" %3").arg(p.What, QFileInfo(p.FileName).fileName(), p.Unusable));
    Load.Missing = missing + Load.Missing;
    Load.Org = std::move(pictures[0].Picture);
    Load.OrgFile = pictures[0].File;
    Load.Ready = std::move(pictures[1].Picture);
    Load.ReadyFile = pictures[1].File;
    // The plain form makes the edges here, in a picture of their own; else
    // they are written over the edge layer's picture once the load is in.
    if (OneAtATime && !Load.Ready.isNull())
        MakeEdgePicture(Load.Ready, Load.Edge);
}

void ReadVectorFile(const QDir &Dir, TProjectFolder &Load)
{
    const QString name = Dir.filePath(VectorFile);
    if (!IsFile(name)) {
        Load.Missing.append(
            QStringLiteral("Its vector drawing \"%1\" is missing: the drawing holds only its border.").arg(VectorFile));
        return;
    }
    Load.Drawing = ReadCrackPathFile(name);
}

void ReadCellPlanFile(const QDir &Dir, TProjectFolder &Load)
{
    const QString name = Dir.filePath(CellPlanFile);
    if (!IsFile(name)) {
        Load.Missing.append(QStringLiteral("Its cell plan \"%1\" is missing: the plan holds no cells.").arg(CellPlanFile));
        return;
    }
    Load.Cells = ReadCellFile(name);
}

}  // namespace

void RefuseProjectFolder(const QString &Folder, const QString &Why)
{
    throw Exception(QStringLiteral("The project in \"%1\" was not loaded. %2").arg(Folder, Why));
}

TProjectFolder ReadProjectFolder(const QString &Folder, bool OneAtATime)
{
    TProjectFolder load;
    const QDir dir(Folder);
    try {
        // What an interrupted save left is finished or undone first.
        const QString recovered = RecoverFileSet(Folder, ProjectFileNames);
        if (!recovered.isEmpty())
            throw Exception(recovered);
        ReadPrjcfg(dir, load);
        if (OneAtATime) {
            ReadSourcePictures(dir, load, true, {});
            ReadVectorFile(dir, load);
            ReadCellPlanFile(dir, load);
        } else {
            // The drawing and the cell plan are read beside the two pictures.
            std::exception_ptr failed;
            ReadSourcePictures(dir, load, false, [&] {
                try {
                    ReadVectorFile(dir, load);
                    ReadCellPlanFile(dir, load);
                } catch (...) {
                    failed = std::current_exception();
                }
            });
            if (failed)
                std::rethrow_exception(failed);
        }
    } catch (const TVectorFileError &e) {
        RefuseProjectFolder(Folder, e.message);
    } catch (const Exception &e) {
        RefuseProjectFolder(Folder, e.Message());
    }
    return load;
}
