// Feeds the photo-library reader (the library's byte image and its picture
// list) with a library of 1001 usable slots that the input edits: its count,
// one slot's sample size and the file's length; the rest of the input is the list.
#include "ooPhotoLib.h"

#include "PlatformException.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
Timagelib2026 g_lib;  // what a load replaces: 50 MB, static storage
QStringList g_list;

template <typename T>
T take(const uint8_t *&data, size_t &size)
{
    T v{};
    const size_t n = size < sizeof v ? size : sizeof v;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

void put(QByteArray &image, qsizetype offset, int32_t v) { std::memcpy(image.data() + offset, &v, sizeof v); }

QByteArray &baseImage()
{
    static QByteArray image = [] {
        QByteArray b(PhotoLibFileSize, '\0');
        for (int i = 0; i < ImageLibCapacity; ++i) {
            const qsizetype at = qsizetype(sizeof(TimagelibItem)) * i;
            put(b, at + offsetof(tSSData, wd), 50);
            put(b, at + offsetof(tSSData, Ht), 50);
        }
        return b;
    }();
    return image;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray &image = baseImage();
    const int32_t ct = take<int32_t>(data, size);
    const uint16_t slot = take<uint16_t>(data, size) % ImageLibCapacity;
    const int32_t wd = take<int32_t>(data, size);
    const int32_t ht = take<int32_t>(data, size);
    const uint8_t flags = take<uint8_t>(data, size);
    const uint32_t cut = take<uint32_t>(data, size);

    const qsizetype item = qsizetype(sizeof(TimagelibItem)) * slot;
    put(image, offsetof(Timagelib2026, ct), ct);
    put(image, item + offsetof(tSSData, wd), wd);
    put(image, item + offsetof(tSSData, Ht), ht);
    // A cut or lengthened file, without copying 50 MB for it.
    qsizetype length = PhotoLibFileSize;
    if (flags & 1)
        length = qsizetype(cut % uint32_t(PhotoLibFileSize));
    else if (flags & 2)
        length = PhotoLibFileSize + 1 + qsizetype(cut % 64);
    // A longer file is refused on its length alone, so one copy made once serves.
    static const QByteArray longer = image + QByteArray(64, 'x');
    const QByteArray libBytes =
        QByteArray::fromRawData(length > PhotoLibFileSize ? longer.constData() : image.constData(), length);
    const QByteArray listBytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    const int32_t ctBefore = g_lib.ct;
    const QStringList listBefore = g_list;
    try {
        PhotoLibraryFromBytes(libBytes, listBytes, QStringLiteral("fuzz.lib"), g_lib, g_list);
        // Accepted: a count in range, every used slot's size in 1..100, a line per item.
        if (g_lib.ct < 0 || g_lib.ct > ImageLibCapacity || g_list.size() < g_lib.ct)
            __builtin_trap();
        for (int i = 0; i < g_lib.ct; ++i) {
            const tSSData &d = g_lib.items[i].Sdata;
            if (d.wd < 1 || d.wd > PatSide || d.Ht < 1 || d.Ht > PatSide)
                __builtin_trap();
        }
        // What was accepted is written back the same (a name with a line break is refused by the writer).
        const bool breaks = std::any_of(g_list.cbegin(), g_list.cend(), [](const QString &l) {
            return l.contains(u'\n') || l.contains(u'\r');
        });
        if (!breaks && PhotoListFromBytes(PhotoListToBytes(g_list)) != g_list)
            __builtin_trap();
    } catch (const Exception &) {
        if (g_lib.ct != ctBefore || g_list != listBefore)
            __builtin_trap();  // a refused pair changes nothing
    }
    put(image, offsetof(Timagelib2026, ct), 0);
    put(image, item + offsetof(tSSData, wd), 50);
    put(image, item + offsetof(tSSData, Ht), 50);
    return 0;
}
