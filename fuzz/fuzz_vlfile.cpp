// Feeds arbitrary bytes to the vector-drawing reader.
#include "ooGlassCrack.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static auto group = std::make_unique<TCrackPathGroup>();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        CrackPathsFromBytes(*group, bytes);
        // What was accepted must write back within the file's own length.
        const QByteArray again = CrackPathsToBytes(*group);
        if (again.size() > bytes.size())
            __builtin_trap();
    } catch (const TVectorFileError &) {
    }
    return 0;
}
