// Feeds arbitrary bytes to the photo reader (the picture decoders behind it and
// its own checks of sizes and cut files).
#include "PhotoFile.h"

#include <QBuffer>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The JPEG decoder is a plugin, found through the application object.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    // A small bound keeps one input from taking the fuzzer's memory.
    constexpr qint64 Bound = qint64(64) << 20;
    QString error, warning;
    const QImage img = ReadPhoto(buf, QStringLiteral("fuzz"), Bound, &error, &warning);
    if (img.isNull() == error.isEmpty())
        __builtin_trap();  // exactly one of a picture and a message
    if (!img.isNull() && (img.format() != QImage::Format_ARGB32 || qint64(img.sizeInBytes()) > Bound))
        __builtin_trap();
    return 0;
}
