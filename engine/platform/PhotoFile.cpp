#include "PhotoFile.h"

#include "PictureMemory.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPixelFormat>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace {
constexpr qint64 MB = qint64(1024) * 1024;
// From here on a picture's memory is worth making quick to map.
constexpr qint64 LargeBytes = 8 * MB;

// The decoders report damage they read past (a JPEG cut short, corrupt data) only
// as warnings of their logging category; they are collected during a read.
thread_local QStringList *t_decoderWarnings = nullptr;
std::mutex g_handlerMutex;
int g_handlerUsers = 0;
QtMessageHandler g_previousHandler = nullptr;

void collectDecoderWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (t_decoderWarnings && type != QtDebugMsg && type != QtInfoMsg && context.category &&
        QByteArrayView(context.category).startsWith("qt.gui.imageio")) {
        t_decoderWarnings->append(message);
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

class TDecoderWarnings {
public:
    TDecoderWarnings()
    {
        std::lock_guard lock(g_handlerMutex);
        if (g_handlerUsers++ == 0)
            g_previousHandler = qInstallMessageHandler(collectDecoderWarnings);
        m_outer = t_decoderWarnings;
        t_decoderWarnings = &Messages;
    }
    ~TDecoderWarnings()
    {
        t_decoderWarnings = m_outer;
        std::lock_guard lock(g_handlerMutex);
        if (--g_handlerUsers == 0)
            qInstallMessageHandler(g_previousHandler);
    }
    TDecoderWarnings(const TDecoderWarnings &) = delete;
    TDecoderWarnings &operator=(const TDecoderWarnings &) = delete;

    QStringList Messages;

private:
    QStringList *m_outer = nullptr;
};

quint32 le32(const QByteArray &b, int at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16 |
           quint32(uchar(b[at + 3])) << 24;
}
quint16 le16(const QByteArray &b, int at) { return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8); }

// An uncompressed BMP shorter than its header promises: the decoder fills the
// missing rows without a word, so the sizes are compared here.
bool bmpIsCut(QIODevice &device, qint64 fileSize)
{
    if (device.isSequential() || !device.seek(0))
        return false;
    const QByteArray h = device.read(54);
    if (h.size() < 26 || !h.startsWith("BM"))
        return false;
    const quint32 offBits = le32(h, 10);
    const quint32 infoSize = le32(h, 14);
    double width = 0.0, height = 0.0, bits = 0.0;
    if (infoSize == 12) {
        width = le16(h, 18);
        height = le16(h, 20);
        bits = le16(h, 24);
    } else if (infoSize >= 40 && h.size() >= 34) {
        const quint32 compression = le32(h, 30);
        if (compression != 0 && compression != 3 && compression != 6)
            return false;  // run-length data has no fixed size
        width = double(qint32(le32(h, 18)));
        height = std::fabs(double(qint32(le32(h, 22))));
        bits = le16(h, 28);
    } else {
        return false;
    }
    if (!(width > 0.0) || !(bits > 0.0))
        return false;
    const double stride = std::floor((width * bits + 31.0) / 32.0) * 4.0;
    return double(fileSize) < double(offBits) + stride * height;
}

QString quoted(const QString &name) { return QStringLiteral("\"%1\"").arg(name); }

void setText(QString *out, const QString &text)
{
    if (out)
        *out = text;
}
}  // namespace

qint64 PhotoBytesNeeded(qint64 W, qint64 H, int BitsPerPixel)
{
    if (W <= 0 || H <= 0)
        return 0;
    // Rows are held to whole 32-bit words; sizes stay far below overflow since
    // decoders give at most 2^31 - 1 each way.
    const qint64 decoderRow = (W * std::max(BitsPerPixel, 1) + 31) / 32 * 4;
    return std::max(decoderRow, W * 4) * H;
}

QImage ReadPhoto(QIODevice &Device, const QString &Name, qint64 BoundBytes, QString *Error, QString *Warning)
{
    setText(Error, QString());
    setText(Warning, QString());
    const qint64 fileSize = Device.size();
    const qint64 start = Device.pos();  // the header queries below move it
    if (!Device.isSequential() && fileSize == 0) {
        setText(Error, QStringLiteral("The picture file %1 is empty.").arg(quoted(Name)));
        return QImage();
    }

    QImageReader reader(&Device);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        setText(Error, QStringLiteral("The picture %1 cannot be read (%2).").arg(quoted(Name), reader.errorString()));
        return QImage();
    }
    const QByteArray format = reader.format();  // empty again after the read
    const QSize size = reader.size();
    int bitsPerPixel = 32;
    // A damaged header can make a decoder name no format of the list.
    const QImage::Format decoderFormat = reader.imageFormat();
    if (decoderFormat > QImage::Format_Invalid && decoderFormat < QImage::NImageFormats)
        bitsPerPixel = std::max(32, int(QImage::toPixelFormat(decoderFormat).bitsPerPixel()));
    const qint64 needed = PhotoBytesNeeded(size.width(), size.height(), bitsPerPixel);
    if (needed > BoundBytes) {
        setText(Error, QStringLiteral("The picture %1 is too large: %2 × %3 pixels need %4 MB, more than the %5 MB "
                                      "that a picture may take.")
                           .arg(quoted(Name))
                           .arg(size.width())
                           .arg(size.height())
                           .arg((needed + MB - 1) / MB)
                           .arg(BoundBytes / MB));
        return QImage();
    }
    // The decoder may take no more than the bound. The limit is process-wide and
    // photos are read on several threads at once (the photo-library build): a
    // limit cut to this picture's size would refuse a larger one being read
    // beside it, so every read sets the same value; the size check above keeps
    // this picture to what its header needs.
    reader.setAllocationLimit(int(std::max<qint64>(BoundBytes / MB, 1)));

    QImage picture;
    QStringList damage;
    QString readError;
    // A large PNG is decoded into a picture made here, whose memory the
    // system maps quickly (the decoder writes it in the size and format its
    // header gives). Should the decoder stop, the file is read again as below,
    // so what comes of a damaged file is what a plain read gives.
    bool tried = false;
    if (format == "png" && !Device.isSequential() && decoderFormat > QImage::Format_Invalid &&
        decoderFormat < QImage::NImageFormats && needed >= LargeBytes) {
        TDecoderWarnings warnings;
        picture = NewLargePicture(size, decoderFormat);
        tried = !picture.isNull();
        if (tried && reader.read(&picture))
            damage = warnings.Messages;
        else
            picture = QImage();
    }
    if (picture.isNull()) {
        std::optional<QImageReader> again;
        QImageReader *from = &reader;
        if (tried) {
            if (!Device.seek(start)) {
                setText(Error, QStringLiteral("The picture %1 cannot be read (%2).").arg(quoted(Name), Device.errorString()));
                return QImage();
            }
            from = &again.emplace(&Device);
            from->setAutoTransform(true);
        }
        TDecoderWarnings warnings;
        picture = from->read();
        damage = warnings.Messages;
        readError = from->errorString();
    }
    if (picture.isNull()) {
        setText(Error, QStringLiteral("The picture %1 cannot be read (%2).").arg(quoted(Name), readError));
        return QImage();
    }
    if (PhotoBytesNeeded(picture.width(), picture.height()) > BoundBytes) {
        setText(Error, QStringLiteral("The picture %1 is too large: %2 × %3 pixels.")
                           .arg(quoted(Name))
                           .arg(picture.width())
                           .arg(picture.height()));
        return QImage();
    }
    if (damage.isEmpty() && format == "bmp" && bmpIsCut(Device, fileSize))
        damage.append(QStringLiteral("the file ends before its last row"));
    if (!damage.isEmpty()) {
        const QString text =
            QStringLiteral("The picture %1 is damaged (%2): the part the decoder could not read shows grey.")
                .arg(quoted(Name), damage.constFirst());
        if (!Warning) {
            setText(Error, text);
            return QImage();
        }
        *Warning = text;
    }
    // In place where the decoder gave 32 bits a pixel, so no second full-size copy.
    picture.convertTo(QImage::Format_ARGB32);
    if (picture.isNull() || picture.format() != QImage::Format_ARGB32) {
        setText(Error, QStringLiteral("The picture %1 is too large to convert.").arg(quoted(Name)));
        return QImage();
    }
    return picture;
}

QImage ReadPhotoFile(const QString &FileName, QString *Error, QString *Warning)
{
    const QString name = QFileInfo(FileName).fileName();
    QFile file(FileName);
    if (!QFileInfo(FileName).isFile()) {
        setText(Error, QStringLiteral("The picture file %1 does not exist.").arg(quoted(FileName)));
        return QImage();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setText(Error, QStringLiteral("The picture file %1 cannot be opened: %2").arg(quoted(name), file.errorString()));
        return QImage();
    }
    return ReadPhoto(file, name, MaxPhotoBytes, Error, Warning);
}
