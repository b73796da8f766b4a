// The one way a user's photo is read: PNG, JPEG or BMP as cameras and phones
// write them, turned upright by the orientation tag, any size that fits the bound.
#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// The most memory a photo may take once read (ARGB32, 4 bytes a pixel, or more
// while the decoder works in a wider format): 1 GB, about 268 megapixels.
constexpr qint64 MaxPhotoBytes = qint64(1024) * 1024 * 1024;

// Reads the picture in FileName as Format_ARGB32, upright as its orientation tag
// says. On failure returns a null picture and sets *Error to one sentence that
// names the file: missing, empty, not a picture, too large (with its size), or
// unreadable. When the decoder reports damage but still gives a picture (a cut-off
// JPEG or BMP), the picture is returned and *Warning says so; without a Warning
// to take that, a damaged picture is refused like an unreadable one.
QImage ReadPhotoFile(const QString &FileName, QString *Error, QString *Warning = nullptr);

// ReadPhotoFile from an open device, Name standing for the file in messages and
// BoundBytes for MaxPhotoBytes.
QImage ReadPhoto(QIODevice &Device, const QString &Name, qint64 BoundBytes, QString *Error, QString *Warning);

// Bytes that a W x H picture needs from the decoder (BitsPerPixel) and after
// conversion to ARGB32, whichever is more; 0 for an empty size.
qint64 PhotoBytesNeeded(qint64 W, qint64 H, int BitsPerPixel = 32);
