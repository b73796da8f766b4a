// Feeds arbitrary bytes to the cell-plan reader, then draws what it accepted.
#include "MosaicTileLib2026.h"
#include "PlatformException.h"
#include "uTileMosaic2026.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static auto plan = std::make_unique<Ttilemosaic_IR_2026>();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        CellsFromBytes(*plan, bytes);
    } catch (const Exception &) {
        return 0;
    }
    // What was accepted must write back within the file's own length.
    if (CellsToBytes(*plan).size() > bytes.size())
        __builtin_trap();
    return 0;
}
