// Pictures made at a size, and written in the format that the file name's extension names.
#pragma once

#include <QRgb>
#include <QString>

class QIODevice;
class QImage;

// A W x H ARGB32 picture filled with Fill. Throws Exception naming it ("A <What>
// of W x H pixels could not be created.") when the platform cannot allocate it.
QImage NewFilledPicture(int W, int H, QRgb Fill, const char *What = "picture");
// The same, its pixels left as the allocation gives them, for a picture that is written whole right after.
QImage NewPicture(int W, int H, const char *What = "picture");

// The edge layer of Ref: Edge (made anew unless it has Ref's size and format
// already) cleared to $01010101, then SobelEdges(Ref, Edge, 100). Throws
// Exception when the picture cannot be made.
void MakeEdgePicture(const QImage &Ref, QImage &Edge);

// Writes Bmp to FileName as PNG, JPEG, BMP (or any other format the picture
// writers know) by the name's extension. Throws Exception when the extension
// names no writer, the picture is empty or the file cannot be written; a file
// already there is replaced only by a complete new one.
void SavePictureByExtension(const QImage &Bmp, const QString &FileName);

// The name a picture is saved under: ".png" added to a name without an extension.
QString WithPictureSuffix(const QString &FileName);

// Writes Bmp into Out as PNG; Quality as QImageWriter takes it (-1: the
// encoder's default level). Returns an empty text, or the encoder's reason.
QString WritePngPicture(const QImage &Bmp, QIODevice &Out, int Quality = -1);
