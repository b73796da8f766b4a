/*
 * Reads, checks and writes a photo library as a pair of files, and samples photos into tSSData on
 * worker threads. The pair is the fixed-size byte image of a Timagelib2026 record and a UTF-8
 * picture list. LoadPhotoLibrary first lets RecoverFileSet settle an interrupted save, then reads
 * both files. It passes them to PhotoLibraryFromBytes, which checks the raw bytes before copying,
 * so the caller's Lib and List change only when both are accepted. SavePhotoLibrary hands both
 * files to SaveFileSet as one set. Load and save failures throw Exception with a message naming
 * the file.
 */
#include "ooPhotoLib.h"

#include "PhotoFile.h"
#include "PlatformException.h"
#include "FileSet.h"
#include "ooImageFunc2026.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The UTF-8 byte-order mark, written at the start of every list and skipped when reading one.
const QByteArray Bom("\xEF\xBB\xBF", 3);

[[noreturn]] void Refuse(const QString &text) { throw Exception(text); }

QString Quoted(const QString &name) { return QStringLiteral("\"%1\"").arg(name); }

// memcpy reads the int32 at any offset without needing alignment; the caller keeps Offset + 4
// inside the image.
int32_t Int32At(const char *Image, qsizetype Offset)
{
    int32_t v = 0;
    std::memcpy(&v, Image + Offset, sizeof v);
    return v;
}

// The checks of CheckPhotoLibrary on a library's byte image.
void CheckPhotoLibraryImage(const char *Image, const QStringList &List, const QString &FileName)
{
    // The count is read from the bytes themselves, so a bad library is refused before anything is
    // copied into a record.
    const int32_t ct = Int32At(Image, offsetof(Timagelib2026, ct));
    if (ct < 0 || ct > ImageLibCapacity)
        Refuse(QStringLiteral("%1 is not a usable photo library: it claims %2 pictures, and a library holds 0 to %3.")
                   .arg(Quoted(FileName))
                   .arg(ct)
                   .arg(ImageLibCapacity));
    for (int i = 0; i < ct; ++i) {
        // The sizes are read at the tSSData offsets from each item's start, so this relies on the
        // items starting the record and each sample starting its item; with ct = 3, items 0, 1 and
        // 2 are read.
        const qsizetype item = qsizetype(sizeof(TimagelibItem)) * i;
        const int32_t wd = Int32At(Image, item + offsetof(tSSData, wd));
        const int32_t ht = Int32At(Image, item + offsetof(tSSData, Ht));
        // Only the ct items in use are checked; the rest of the fixed-size array may hold
        // anything.
        if (wd < 1 || wd > PatSide || ht < 1 || ht > PatSide)
            Refuse(QStringLiteral("%1 is not a usable photo library: picture %2 has a sample of %3 × %4 pixels.")
                       .arg(Quoted(FileName))
                       .arg(i)
                       .arg(wd)
                       .arg(ht));
    }
    // Extra list lines are accepted; a list of 4 lines for a count of 5 is refused.
    if (List.size() < ct)
        Refuse(QStringLiteral("The picture list of %1 names %2 pictures, fewer than the %3 of the library.")
                   .arg(Quoted(FileName))
                   .arg(List.size())
                   .arg(ct));
}

QByteArray ReadListFile(const QString &LibFileName)
{
    const QString name = PhotoListFileName(LibFileName);
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        Refuse(QStringLiteral("The picture list %1 of the photo library cannot be opened: %2")
                   .arg(Quoted(name), f.errorString()));
    // The size is checked before reading so that an oversized file is refused without being
    // loaded.
    if (f.size() > MaxPhotoListBytes)
        Refuse(QStringLiteral("The picture list %1 is too large (%2 bytes) to be a photo library's list.")
                   .arg(Quoted(name))
                   .arg(f.size()));
    // Reading one byte beyond the limit catches a file that grew after the size check.
    const QByteArray bytes = f.read(MaxPhotoListBytes + 1);
    if (f.error() != QFileDevice::NoError || bytes.size() > MaxPhotoListBytes)
        Refuse(QStringLiteral("The picture list %1 cannot be read: %2").arg(Quoted(name), f.errorString()));
    return bytes;
}

}  // namespace

QString PhotoListFileName(const QString &LibFileName) { return LibFileName + QStringLiteral(".list"); }

QStringList PhotoListFromBytes(const QByteArray &Data)
{
    QByteArrayView rest(Data);
    if (rest.startsWith(QByteArrayView(Bom)))
        rest = rest.sliced(Bom.size());
    QStringList lines;
    while (!rest.isEmpty()) {
        const qsizetype lf = rest.indexOf('\n');
        // A last line without a line feed still counts, while a final line feed adds no empty
        // line: "a\r\nb" gives "a" and "b", "a\n" gives "a", and empty data gives no lines.
        QByteArrayView line = lf < 0 ? rest : rest.first(lf);
        rest = lf < 0 ? QByteArrayView() : rest.sliced(lf + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(QString::fromUtf8(line));
    }
    return lines;
}

QByteArray PhotoListToBytes(const QStringList &Lines)
{
    QByteArray out = Bom;
    for (const QString &line : Lines) {
        // A break inside a name would split it into two lines on reading, shifting every later
        // item's photo.
        if (line.contains(u'\n') || line.contains(u'\r'))
            Refuse(QStringLiteral("The picture name %1 holds a line break, which a picture list cannot keep.")
                       .arg(Quoted(line)));
        out += line.toUtf8();
        // Every line, the last included, ends with a line feed, so PhotoListFromBytes returns the
        // same number of lines.
        out += '\n';
    }
    return out;
}

void CheckPhotoLibrary(const Timagelib2026 &Lib, const QStringList &List, const QString &FileName)
{
    CheckPhotoLibraryImage(reinterpret_cast<const char *>(&Lib), List, FileName);
}

void PhotoLibraryFromBytes(const QByteArray &LibBytes, const QByteArray &ListBytes, const QString &FileName,
                           Timagelib2026 &Lib, QStringList &List)
{
    // Only an exact size match is taken, since the bytes are copied whole over the record.
    if (LibBytes.size() != PhotoLibFileSize)
        Refuse(QStringLiteral("%1 is not a photo library: it holds %2 bytes, a photo library %3.")
                   .arg(Quoted(FileName))
                   .arg(LibBytes.size())
                   .arg(PhotoLibFileSize));
    if (ListBytes.size() > MaxPhotoListBytes)
        Refuse(QStringLiteral("The picture list of %1 is too large to be a photo library's list.").arg(Quoted(FileName)));
    const QStringList list = PhotoListFromBytes(ListBytes);
    // Checked on the bytes, so that nothing in memory changes before all is accepted.
    CheckPhotoLibraryImage(LibBytes.constData(), list, FileName);
    // The copy happens only after every check has passed, and List is assigned after it.
    std::memcpy(static_cast<void *>(&Lib), LibBytes.constData(), size_t(PhotoLibFileSize));
    List = list;
}

void LoadPhotoLibrary(const QString &FileName, Timagelib2026 &Lib, QStringList &List)
{
    // A save of the pair that was interrupted is finished, or undone, first.
    const QFileInfo lib(FileName);
    // A non-empty result is the reason the recovery failed; loading stops there rather than
    // reading a half-saved pair.
    const QString recovered =
        RecoverFileSet(lib.absolutePath(), {lib.fileName(), PhotoListFileName(lib.fileName())});
    if (!recovered.isEmpty())
        Refuse(QStringLiteral("The photo library %1 cannot be loaded: %2").arg(Quoted(FileName), recovered));
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        Refuse(QStringLiteral("The photo library %1 cannot be opened: %2").arg(Quoted(FileName), f.errorString()));
    // The exact size is required before the buffer is filled.
    if (f.size() != PhotoLibFileSize)
        Refuse(QStringLiteral("%1 is not a photo library: it holds %2 bytes, a photo library %3.")
                   .arg(Quoted(FileName))
                   .arg(f.size())
                   .arg(PhotoLibFileSize));
    QByteArray bytes(PhotoLibFileSize, Qt::Uninitialized);
    if (f.read(bytes.data(), PhotoLibFileSize) != PhotoLibFileSize)
        Refuse(QStringLiteral("The photo library %1 cannot be read: %2").arg(Quoted(FileName), f.errorString()));
    // The list is read only after the library file has read in full.
    PhotoLibraryFromBytes(bytes, ReadListFile(FileName), FileName, Lib, List);
}

void SavePhotoLibrary(const QString &FileName, const Timagelib2026 &Lib, const QStringList &List)
{
    // The list is encoded first, so a name holding a line break throws before any file is written.
    const QByteArray listBytes = PhotoListToBytes(List);
    const QFileInfo lib(FileName);
    const QString libName = lib.fileName();
    const QString listName = PhotoListFileName(libName);
    // Saved as one set, so that a library never meets another save's list.
    const QString failed = SaveFileSet(
        lib.absolutePath(),
        {SetFileBytes(libName, QByteArray::fromRawData(reinterpret_cast<const char *>(&Lib), PhotoLibFileSize)),
         SetFileBytes(listName, listBytes)},
        {libName, listName});
    if (!failed.isEmpty())
        Refuse(failed);
}

bool SamplePhotoFile(const QString &FileName, int32_t PatSize, tSSData &Sample, QString *Error)
{
    QImage photo = ReadPhotoFile(FileName, Error);
    if (photo.isNull())
        return false;
    CropResizeBitmap(photo, photo, PatSize, PatSize);
    Sample = BitmapToSSData(photo);
    return true;
}

QString SamplePhotoFiles(const QStringList &Files, int32_t PatSize, std::vector<tSSData> &Samples, int Threads,
                         const std::function<void(int Done, const tSSData *Newest)> &Progress)
{
    const int n = int(Files.size());
    const size_t count = size_t(n);
    // Each index is sampled by exactly one worker, which writes only its own slot, so no slot
    // needs a lock.
    std::vector<tSSData> out(count);
    std::vector<QString> errors(count);
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::mutex mx;
    std::condition_variable changed;
    int done = 0;
    int newest = -1;
    int running = 0;

    auto work = [&] {
        for (;;) {
            // Once stop is set, no new index is handed out, though photos already started still
            // finish.
            const int i = stop.load() ? n : next.fetch_add(1);
            if (i >= n)
                break;
            QString error;
            const bool ok = SamplePhotoFile(Files[i], PatSize, out[size_t(i)], &error);
            std::lock_guard lock(mx);
            ++done;
            if (ok) {
                newest = i;
            } else {
                // Errors are kept per index so that the lowest failing index is reported, whatever
                // order the threads finished in.
                errors[size_t(i)] = error.isEmpty() ? QStringLiteral("The picture %1 cannot be read.").arg(Quoted(Files[i]))
                                                    : error;
                stop = true;
            }
            changed.notify_all();
        }
        std::lock_guard lock(mx);
        --running;
        changed.notify_all();
    };

    int t = Threads > 0 ? Threads : int(std::max(1u, std::thread::hardware_concurrency()));
    // For example, Threads 0 on 8 cores with 3 files gives 3 threads; with no files, 1 thread
    // starts and exits at once.
    t = std::clamp(t, 1, std::max(n, 1));
    std::vector<std::thread> workers;
    auto joinAll = [&] {
        stop = true;
        for (std::thread &w : workers)
            if (w.joinable())
                w.join();
    };
    try {
        if (Progress)
            Progress(0, nullptr);
        for (int k = 0; k < t; ++k) {
            {
                std::lock_guard lock(mx);
                // running is raised before the thread exists, so the wait loop cannot see zero
                // before a worker has started.
                ++running;
            }
            try {
                workers.emplace_back(work);
            } catch (const std::system_error &) {
                std::lock_guard lock(mx);
                --running;
                if (workers.empty())
                    throw;
                break;
            }
        }
        int shown = 0;
        for (;;) {
            std::unique_lock lock(mx);
            // The wait wakes on a new count or when all workers have left; the 30 ms limit bounds
            // a missed wake-up.
            changed.wait_for(lock, std::chrono::milliseconds(30), [&] { return running == 0 || done != shown; });
            const bool finished = running == 0;
            const int nowDone = done;
            // The pointer is taken under the lock; that slot was written once by a finished sample
            // and is not written again.
            const tSSData *latest = newest >= 0 ? &out[size_t(newest)] : nullptr;
            lock.unlock();
            if (Progress && nowDone != shown)
                Progress(nowDone, latest);
            shown = nowDone;
            if (finished)
                break;
        }
    } catch (...) {
        // Workers are stopped and joined before rethrowing, for example when Progress throws,
        // because destroying a joinable std::thread terminates the program.
        joinAll();
        throw;
    }
    for (std::thread &w : workers)
        w.join();
    for (int i = 0; i < n; ++i)
        if (!errors[size_t(i)].isEmpty()) {
            // On failure Samples is emptied rather than keeping old or partial samples.
            Samples.clear();
            return errors[size_t(i)];
        }
    Samples = std::move(out);
    return QString();
}
