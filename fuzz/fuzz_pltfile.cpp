// Feeds arbitrary bytes to the plot-file reader and import.
#include "OODrawing.h"
#include "PlatformException.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Prjcfg.WidthPx = 2000;
    Prjcfg.HeightPx = 1000;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    TooPainting painting;
    try {
        ImportPLT(painting, PltTextLines(bytes), size % 2 == 0, 1.5f, 0.1f, 0.15f);
        for (const auto &l : painting.lines)
            if (l->cpcount < 0 || l->cpcount > MaxLineCtrlPoints)
                __builtin_trap();
        // The imported drawing goes on through the rest of the painting's work.
        QStringList codes;
        if (painting.lines.size() <= 1)
            painting.DrawGcode(codes);
    } catch (const Exception &) {
        if (!painting.lines.empty())
            __builtin_trap();
    }
    return 0;
}
