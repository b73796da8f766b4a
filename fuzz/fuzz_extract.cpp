// Feeds arbitrary bytes to the archive extraction, into a scratch folder that is
// emptied after every run; nothing may land outside it.
#include "OOExtractFile2026.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static auto scratch = std::make_unique<QTemporaryDir>();
    static const QString target = scratch->filePath(QStringLiteral("a/target"));
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        ExtractZipTo(bytes, target);
    } catch (const TExtractError &) {
    }
    // Nothing but the target's own folder may have appeared beside it.
    const auto entries = [](const QString &dir) {
        return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    const QStringList top = entries(scratch->path());
    const QStringList mid = entries(scratch->filePath(QStringLiteral("a")));
    if (top.size() > 1 || (top.size() == 1 && top[0] != QLatin1String("a")) || mid.size() > 1 ||
        (mid.size() == 1 && mid[0] != QLatin1String("target")))
        __builtin_trap();
    QDir(target).removeRecursively();
    return 0;
}
