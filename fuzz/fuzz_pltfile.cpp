// Feeds arbitrary bytes to the plot-file reader and import: read line by line
// from a device, as the window reads a file, and from the whole text at once;
// both must agree. Small imports go on through the G-code export.
#include "OODrawing.h"
#include "PlatformException.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

// True when the import accepted the bytes; Painting holds what it made.
bool Import(TooPainting &Painting, const QByteArray &Bytes, bool Stream, bool Spline)
{
    try {
        if (Stream) {
            QByteArray copy(Bytes);
            QBuffer device(&copy);
            device.open(QIODevice::ReadOnly);
            QStringList commands;
            ImportPLT(Painting, device, QStringLiteral("fuzz.plt"), Spline, 1.5f, 0.1f, 0.15f, &commands);
        } else {
            ImportPLT(Painting, PltTextLines(Bytes), Spline, 1.5f, 0.1f, 0.15f);
        }
        return true;
    } catch (const Exception &) {
        if (!Painting.lines.empty())
            __builtin_trap();  // a refused file changes nothing
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Prjcfg.WidthPx = 2000;
    Prjcfg.HeightPx = 1000;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool spline = size % 2 == 0;
    TooPainting streamed, whole;
    const bool ok = Import(streamed, bytes, true, spline);
    if (Import(whole, bytes, false, spline) != ok || streamed.lines.size() != whole.lines.size())
        __builtin_trap();
    for (size_t i = 0; i < streamed.lines.size(); ++i) {
        const Tooline &a = *streamed.lines[i], &b = *whole.lines[i];
        if (a.cpcount < 0 || a.cpcount > MaxLineCtrlPoints || a.cpcount != b.cpcount)
            __builtin_trap();
        for (int k = 0; k < a.cpcount; ++k)
            if (a.data.CP[k].Pos.X != b.data.CP[k].Pos.X || a.data.CP[k].Pos.Y != b.data.CP[k].Pos.Y)
                __builtin_trap();
    }
    // A small imported drawing goes on through the G-code export too; larger
    // ones would spend the run writing text rather than reading files.
    QStringList codes;
    if (streamed.lines.size() == 1 && streamed.lines[0]->cpcount <= 8)
        streamed.DrawGcode(codes);
    return 0;
}
