// Feeds arbitrary bytes to the photo reader behind the image loader: PNG, JPEG
// and BMP detection, the orientation tag, the size bound and the conversion.
#include "PhotoFile.h"

#include <QBuffer>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The image plugins load through the application object.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    // The decoders' warnings about damaged input would only slow the runs.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QString error, warning;
    // A small bound keeps each run quick; the bound check itself is what is tried.
    const QImage picture = ReadPhoto(device, QStringLiteral("fuzz.png"), qint64(64) * 1024 * 1024, &error, &warning);
    if (!picture.isNull() && picture.format() != QImage::Format_ARGB32)
        __builtin_trap();
    if (picture.isNull() && error.isEmpty())
        __builtin_trap();
    return 0;
}
