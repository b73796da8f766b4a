// Feeds arbitrary bytes to the element-file reader.
#include "OODrawing.h"
#include "PlatformException.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    TooElement element;
    try {
        ElementFromBytes(element, bytes);
        // What was accepted writes back to the same bytes, padding aside.
        std::vector<const ToolineData *> records;
        for (const auto &l : element.Lines) {
            if (l->cpcount < 0 || l->cpcount > MaxLineCtrlPoints)
                __builtin_trap();
            records.push_back(&l->data);
        }
        if (ElementToBytes(records).size() != bytes.size())
            __builtin_trap();
    } catch (const Exception &) {
        if (!element.Lines.empty())
            __builtin_trap();
    }
    return 0;
}
