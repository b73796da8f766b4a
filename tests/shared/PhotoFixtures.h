// Pictures made in the test: encoded bytes, an orientation tag put in, a header
// that claims another size, and the bytes cut short.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>

// Four solid quadrants, so a turn or a flip shows where the top-left went:
// red top-left, green top-right, blue bottom-left, yellow bottom-right.
inline QImage QuadrantPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return img;
}

inline QByteArray EncodePicture(const QImage &img, const char *format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, quality);
    return bytes;
}

// A JPEG with an EXIF block whose orientation tag holds Orientation (1..8),
// put right after the start-of-image marker.
inline QByteArray WithJpegOrientation(const QByteArray &jpeg, quint16 Orientation)
{
    const char exif[] = {
        '\xFF', '\xE1', 0, 34,                     // APP1, length 34
        'E', 'x', 'i', 'f', 0, 0,                  // EXIF header
        'M', 'M', 0, 42, 0, 0, 0, 8,               // big-endian TIFF, first IFD at 8
        0, 1,                                      // one entry
        0x01, 0x12, 0, 3, 0, 0, 0, 1,              // orientation, SHORT, count 1
        char(Orientation >> 8), char(Orientation & 0xFF), 0, 0,
        0, 0, 0, 0,                                // no next IFD
    };
    QByteArray out = jpeg.left(2);
    out.append(exif, sizeof(exif));
    out.append(jpeg.mid(2));
    return out;
}

// The JPEG's frame header made to claim W x H (the data stays that of the small picture).
inline QByteArray WithJpegSize(QByteArray jpeg, int W, int H)
{
    const int sof = int(jpeg.indexOf(QByteArray("\xFF\xC0", 2)));
    if (sof < 0)
        return QByteArray();
    jpeg[sof + 5] = char(H >> 8);
    jpeg[sof + 6] = char(H & 0xFF);
    jpeg[sof + 7] = char(W >> 8);
    jpeg[sof + 8] = char(W & 0xFF);
    return jpeg;
}

// The PNG's header chunk made to claim W x H, its checksum made to match.
inline QByteArray WithPngSize(QByteArray png, quint32 W, quint32 H)
{
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char((W >> (24 - 8 * i)) & 0xFF);
        png[20 + i] = char((H >> (24 - 8 * i)) & 0xFF);
    }
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 12; i < 29; ++i) {  // chunk type and data
        crc ^= uchar(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    return png;
}

inline bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Near enough for a lossy picture's solid area.
inline bool ColourNear(QRgb a, QRgb b, int tolerance = 40)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}
