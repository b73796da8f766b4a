#include "FileSet.h"

#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString NewSuffix = QStringLiteral(".quorvani-new");
const QString JournalName = QStringLiteral(".quorvani-save.journal");
const QByteArray JournalHead = "quorvani file set";
const QByteArray JournalEnd = "end";
const QByteArray WriteTag = "write ";
const QByteArray RemoveTag = "remove ";
// A journal names a handful of files; anything longer is not one of ours.
constexpr qint64 MaxJournalBytes = 64 * 1024;

TFileSetStepHook &StepHook()
{
    static TFileSetStepHook hook;
    return hook;
}

// Counts the steps of one save for the test hook.
struct TSteps {
    int Next = 0;
    void operator()(const QString &What)
    {
        if (StepHook())
            StepHook()(Next, What);
        ++Next;
    }
};

QString SystemReason(int Errno) { return QString::fromLocal8Bit(std::strerror(Errno)); }

bool PlainName(const QString &Name)
{
    return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..")
           && !Name.contains(QLatin1Char('/')) && !Name.contains(QLatin1Char('\n'))
           && !Name.contains(QChar(0)) && !Name.endsWith(NewSuffix) && Name != JournalName;
}

QString NewName(const QString &Name) { return QLatin1Char('.') + Name + NewSuffix; }

// The folder's entries themselves reach the disk (new names, renames, removals).
void SyncFolder(const QString &Folder)
{
    const int fd = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);  // some file systems cannot sync a folder; the files themselves were synced
    ::close(fd);
}

// Removes a file; a file that is not there is fine.
QString RemoveFile(const QString &Path)
{
    if (::unlink(QFile::encodeName(Path).constData()) == 0 || errno == ENOENT)
        return {};
    return QStringLiteral("Cannot remove \"%1\": %2").arg(Path, SystemReason(errno));
}

QString ReplaceFile(const QString &From, const QString &To)
{
    if (::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0)
        return {};
    return QStringLiteral("Cannot replace \"%1\": %2").arg(To, SystemReason(errno));
}

// What a writer writes through: the first write that the file takes short
// keeps the system's reason, which the file itself forgets.
class TWriteDevice : public QIODevice {
public:
    explicit TWriteDevice(QFile &F) : file(F) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    int Errno = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *Data, qint64 Len) override
    {
        errno = 0;
        if (file.write(Data, Len) == Len)
            return Len;
        Errno = errno != 0 ? errno : EIO;
        setErrorString(SystemReason(Errno));
        return -1;
    }

private:
    QFile &file;
};

// Writes Path whole and flushes it to the disk, as QSaveFile does before it
// renames; the reason is the system's when a write or the flush failed.
QString WriteWhole(const QString &Path, const QString &Shown, const TSetFile &File, TSteps &Step)
{
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return QStringLiteral("Cannot create \"%1\": %2").arg(Shown, f.errorString());
    errno = 0;
    QString why;
    if (File.Writer) {
        TWriteDevice out(f);
        why = File.Writer(out);
        if (out.Errno != 0)
            why = SystemReason(out.Errno);  // the system's reason beats the writer's
    } else if (f.write(File.Bytes) != File.Bytes.size()) {
        why = SaveFileError(f, errno);
    }
    if (why.isEmpty()) {
        Step(QStringLiteral("sync ") + File.Name);
        errno = 0;
        if (::fdatasync(f.handle()) != 0)
            why = SystemReason(errno);
    }
    f.close();
    if (why.isEmpty() && f.error() != QFileDevice::NoError)
        why = f.errorString();
    if (why.isEmpty())
        return {};
    return QStringLiteral("Cannot write \"%1\": %2").arg(Shown, why);
}

struct TJournal {
    QStringList Written;
    QStringList Removed;
};

QByteArray JournalBytes(const std::vector<TSetFile> &Files)
{
    QByteArray j = JournalHead + '\n';
    for (const TSetFile &f : Files)
        j += (f.Removed ? RemoveTag : WriteTag) + f.Name.toUtf8() + '\n';
    return j;
}

// A journal counts only when whole: its head, entries with plain names, "end".
bool ParseJournal(const QByteArray &Bytes, TJournal &Out)
{
    QList<QByteArray> lines = Bytes.split('\n');
    if (lines.size() < 3 || lines.first() != JournalHead || !lines.last().isEmpty()
        || lines[lines.size() - 2] != JournalEnd)
        return false;
    for (qsizetype i = 1; i + 2 < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const bool removed = line.startsWith(RemoveTag);
        if (!removed && !line.startsWith(WriteTag))
            return false;
        const QString name = QString::fromUtf8(line.mid((removed ? RemoveTag : WriteTag).size()));
        if (!PlainName(name))
            return false;
        (removed ? Out.Removed : Out.Written).append(name);
    }
    return true;
}

// Carries out a whole journal: each new file still there replaces its target.
QString RollForward(const QDir &Dir, const TJournal &J)
{
    for (const QString &name : J.Written) {
        const QString from = Dir.filePath(NewName(name));
        if (QFileInfo::exists(from)) {
            const QString failed = ReplaceFile(from, Dir.filePath(name));
            if (!failed.isEmpty())
                return failed;
        }
    }
    for (const QString &name : J.Removed) {
        const QString failed = RemoveFile(Dir.filePath(name));
        if (!failed.isEmpty())
            return failed;
    }
    return {};
}

// "name.XXXXXX": six ASCII letters or digits after a known name and a dot.
bool LeftBySaveFile(const QString &Name, const QString &Known)
{
    if (Name.size() != Known.size() + 7 || !Name.startsWith(Known) || Name[Known.size()] != QLatin1Char('.'))
        return false;
    for (qsizetype i = Known.size() + 1; i < Name.size(); ++i) {
        const char16_t c = Name[i].unicode();
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

// One listing of the folder serves every kind of stray (a Load runs this each time).
QString RemoveStrays(const QDir &Dir, const QStringList &KnownNames)
{
    const QStringList names = Dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    QStringList strays;
    for (const QString &name : names)
        if (name.endsWith(NewSuffix, Qt::CaseInsensitive))
            strays.append(name);
    // An interrupted QSaveFile leaves "name.XXXXXX" beside the file it was writing.
    for (const QString &known : KnownNames)
        for (const QString &name : names)
            if (LeftBySaveFile(name, known))
                strays.append(name);
    for (const QString &name : strays) {
        const QString failed = RemoveFile(Dir.filePath(name));
        if (!failed.isEmpty())
            return failed;
    }
    return {};
}

void RemoveNewFiles(const QDir &Dir, const std::vector<TSetFile> &Files)
{
    for (const TSetFile &f : Files)
        if (!f.Removed)
            RemoveFile(Dir.filePath(NewName(f.Name)));
}

}  // namespace

TSetFile SetFileBytes(const QString &Name, QByteArray Bytes) { return TSetFile{Name, std::move(Bytes), {}, false}; }

TSetFile SetFileWriter(const QString &Name, TSetFileWriter Writer) { return TSetFile{Name, {}, std::move(Writer), false}; }

TSetFile SetFileRemoved(const QString &Name) { return TSetFile{Name, {}, {}, true}; }

void SetFileSetStepHook(TFileSetStepHook Hook) { StepHook() = std::move(Hook); }

TFileStamp TFileStamp::Of(const QString &Path)
{
    TFileStamp s;
    struct stat st {};
    if (::stat(QFile::encodeName(Path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return s;
    s.Device = quint64(st.st_dev);
    s.Inode = quint64(st.st_ino);
    s.Size = qint64(st.st_size);
    s.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ChangedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

TKnownFile TKnownFile::Of(const QString &Path, TDigest Content)
{
    const TFileStamp file = TFileStamp::Of(Path);
    if (!file.Exists())
        return {};
    return {Path, file, Content};
}

bool TKnownFile::Holds(const QString &Path, TDigest Content) const
{
    return File.Exists() && !this->Path.isEmpty() && Path == this->Path && Content == this->Content &&
           TFileStamp::Of(Path) == File;
}

QString RecoverFileSet(const QString &Folder, const QStringList &KnownNames)
{
    const QDir dir(Folder);
    const QString journal = dir.filePath(JournalName);
    QFile j(journal);
    if (j.exists()) {
        if (!j.open(QIODevice::ReadOnly))
            return QStringLiteral("Cannot open \"%1\": %2").arg(journal, j.errorString());
        const QByteArray bytes = j.read(MaxJournalBytes + 1);
        if (j.error() != QFileDevice::NoError)
            return QStringLiteral("Cannot read \"%1\": %2").arg(journal, j.errorString());
        j.close();
        TJournal parsed;
        // A torn journal: the save stopped before its first rename, so the old set stands.
        if (bytes.size() <= MaxJournalBytes && ParseJournal(bytes, parsed)) {
            const QString failed = RollForward(dir, parsed);
            if (!failed.isEmpty())
                return QStringLiteral("An interrupted save in \"%1\" cannot be finished. %2").arg(Folder, failed);
            SyncFolder(Folder);
        }
        const QString failed = RemoveFile(journal);
        if (!failed.isEmpty())
            return failed;
        SyncFolder(Folder);
    }
    return RemoveStrays(dir, KnownNames);
}

QString SaveFileSet(const QString &Folder, const std::vector<TSetFile> &Files, const QStringList &KnownNames)
{
    for (const TSetFile &f : Files)
        if (!PlainName(f.Name))
            return QStringLiteral("\"%1\" is not a file name that can be saved.").arg(f.Name);
    const QString recovered = RecoverFileSet(Folder, KnownNames);
    if (!recovered.isEmpty() || Files.empty())
        return recovered;

    const QDir dir(Folder);
    TSteps step;
    for (const TSetFile &f : Files) {
        if (f.Removed)
            continue;
        step(QStringLiteral("write ") + f.Name);
        const QString failed = WriteWhole(dir.filePath(NewName(f.Name)), dir.filePath(f.Name), f, step);
        if (!failed.isEmpty()) {
            RemoveNewFiles(dir, Files);
            return failed;
        }
    }
    SyncFolder(Folder);

    // The journal: the set is saved once it is whole on the disk.
    const QString journal = dir.filePath(JournalName);
    const QByteArray bytes = JournalBytes(Files);
    step(QStringLiteral("journal"));
    {
        QFile j(journal);
        QString why;
        if (!j.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            why = j.errorString();
        errno = 0;
        if (why.isEmpty() && j.write(bytes) != bytes.size())
            why = SaveFileError(j, errno);
        if (why.isEmpty()) {
            step(QStringLiteral("journal end"));
            if (j.write(JournalEnd + '\n') != JournalEnd.size() + 1)
                why = SaveFileError(j, errno);
        }
        if (why.isEmpty() && ::fdatasync(j.handle()) != 0)
            why = SystemReason(errno);
        if (!why.isEmpty()) {
            j.close();
            RemoveFile(journal);
            RemoveNewFiles(dir, Files);
            return QStringLiteral("Cannot write \"%1\": %2").arg(journal, why);
        }
    }
    SyncFolder(Folder);

    // Past this point a failure leaves the journal, and the next Save or Load
    // finishes the set.
    for (const TSetFile &f : Files) {
        if (f.Removed) {
            step(QStringLiteral("remove ") + f.Name);
            const QString failed = RemoveFile(dir.filePath(f.Name));
            if (!failed.isEmpty())
                return failed;
        } else {
            step(QStringLiteral("rename ") + f.Name);
            const QString failed = ReplaceFile(dir.filePath(NewName(f.Name)), dir.filePath(f.Name));
            if (!failed.isEmpty())
                return failed;
        }
    }
    SyncFolder(Folder);
    step(QStringLiteral("drop journal"));
    RemoveFile(journal);
    SyncFolder(Folder);
    return {};
}
