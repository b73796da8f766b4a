// Feeds arbitrary bytes to the project configuration reader ("Prjcfg.dat").
#include "OODrawing.h"
#include "PlatformException.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const Tprjcfg c = PrjcfgFromBytes(bytes);
        // What was accepted is a usable project and writes back its own bytes.
        if (c.WidthPx < 1 || c.WidthPx > MaxProjectSidePx || c.HeightPx < 1 || c.HeightPx > MaxProjectSidePx ||
            c.RulerSpacepx <= 0 || !(c.ppi > 0.0f) || !std::isfinite(c.ppi) || c.name.len > 250)
            __builtin_trap();
        const QByteArray again = PrjcfgToBytes(c);
        if (again.size() != qsizetype(sizeof(Tprjcfg)) || std::memcmp(again.constData(), data, sizeof(Tprjcfg)) != 0)
            __builtin_trap();
        (void)c.name.toQString();
    } catch (const Exception &) {
    }
    return 0;
}
