/*
 * Creates pictures at a requested size and writes them to files or devices. A null allocation from
 * NewLargePicture becomes an Exception that names the picture. The edge picture is reused when its
 * size and format already match; only its border is pre-filled, and SobelEdges writes the rest.
 * Saving picks the encoder from the file's extension and writes through a QSaveFile, so the file
 * already there is replaced only when the commit succeeds.
 */
#include "PictureFile.h"

#include "BandPainter.h"
#include "PictureMemory.h"
#include "PlatformException.h"
#include "Uoosobel.h"
#include "SaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

#include <cerrno>

QImage NewPicture(int W, int H, const char *What)
{
    QImage img = NewLargePicture(QSize(W, H), QImage::Format_ARGB32);
    if (img.isNull())
        throw Exception(QStringLiteral("A %1 of %2 x %3 pixels could not be created.")
                            .arg(QLatin1StringView(What))
                            .arg(W)
                            .arg(H));
    return img;
}

QImage NewFilledPicture(int W, int H, QRgb Fill, const char *What)
{
    QImage img = NewPicture(W, H, What);
    img.fill(Fill);
    return img;
}

void MakeEdgePicture(const QImage &Ref, QImage &Edge)
{
    // Cleared and filled in place when it has the size: no copy of a picture
    // that the clearing overwrites anyway.
    if (Edge.size() != Ref.size() || Edge.format() != Ref.format()) {
        // The new picture is allocated before Edge is replaced, so a failed allocation throws with
        // Edge untouched.
        QImage fresh = NewLargePicture(Ref.size(), Ref.format());
        if (fresh.isNull())
            throw Exception(QStringLiteral("The edge picture could not be created."));
        Edge = std::move(fresh);
    }
    // The filter writes every inner pixel of a picture of the reference's
    // size; only the outermost rows and columns keep the fill.
    if (Ref.width() >= 3 && Ref.height() >= 3) {
        // For a 5 x 4 picture: rows 0 and 3 across all five columns, then columns 0 and 4 over
        // rows 1 to 2, so the four strips cover every border pixel exactly once.
        const int w = Edge.width(), h = Edge.height();
        for (const QRect &side :
             {QRect(0, 0, w, 1), QRect(0, h - 1, w, 1), QRect(0, 1, 1, h - 2), QRect(w - 1, 1, 1, h - 2)})
            FillPart(Edge, side, 0x01010101u);
    } else {
        // With fewer than 3 pixels on a side there is no inner pixel, so the whole picture takes
        // the fill.
        Edge.fill(0x01010101u);
    }
    SobelEdges(Ref, Edge, 100);
}

void SavePictureByExtension(const QImage &Bmp, const QString &FileName)
{
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    const QByteArray format = suffix.toLatin1();
    // The extension is lowercased ("Photo.PNG" asks for png) and checked before the picture or the
    // file is touched, so an unknown or absent extension throws without creating anything.
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        throw Exception(QStringLiteral("Pictures cannot be written as \"%1\" files: %2")
                            .arg(suffix.isEmpty() ? QStringLiteral("(no extension)") : suffix, FileName));
    if (Bmp.isNull())
        throw Exception(QStringLiteral("There is no picture to write to %1.").arg(FileName));

    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
    QImageWriter writer(&file, format);
    // Cleared so that a value read after a failed write comes from this write.
    errno = 0;
    if (!writer.write(Bmp)) {
        // A failing device (a full disk) says why through errno; the writer only that it failed.
        const QString why = file.error() != QFileDevice::NoError ? SaveFileError(file, errno) : writer.errorString();
        // Discards what was written so far, so the file already at FileName stays as it was.
        file.cancelWriting();
        throw Exception(QStringLiteral("The picture could not be written to %1: %2").arg(FileName, why));
    }
    const QString why = CommitSaveFile(file);
    if (!why.isEmpty())
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, why));
}

QString WithPictureSuffix(const QString &FileName)
{
    // An empty name stays empty and "a.jpg" stays as it is; "scan" becomes "scan.png".
    if (FileName.isEmpty() || !QFileInfo(FileName).suffix().isEmpty())
        return FileName;
    return FileName + QStringLiteral(".png");
}

QString WritePngPicture(const QImage &Bmp, QIODevice &Out, int Quality)
{
    QImageWriter writer(&Out, "png");
    writer.setQuality(Quality);
    if (writer.write(Bmp))
        return QString();
    return writer.errorString();
}
