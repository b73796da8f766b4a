// Unpacking of the built-in manual and sample tile libraries into the working folder,
// and the safety of the ZIP extraction.
#include "OOBasic2026.h"
#include "OOExtractFile2026.h"
#include "MosaicTileLib2026.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace {

// Each fixture test points the documents folder at a fresh temporary folder, builds the app
// folders there, runs CheckEmbeddedFiles and inspects what was unpacked. Several tests then edit
// or delete unpacked files to see which ones a later check restores and which user changes
// survive. The second half builds ZIP archives in memory with libarchive, sometimes patching an
// entry's type in the central directory, and feeds them to ExtractZipTo. Every refused archive
// must leave the folder as it was before the call. SampleLibs names the library folders the
// first-start test expects under TileLibFolder.
const QStringList SampleLibs = {QStringLiteral("demo10"), QStringLiteral("glaze20"), QStringLiteral("marble15"),
                                QStringLiteral("granite25")};

// Returns an empty array when the file cannot be opened, so a missing file simply compares unequal
// to any non-empty expected content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Missing parent folders are created first, so tests can place files in library folders that do
// not exist yet, such as "my tiles". A failed open is a fatal gtest failure that returns from this
// helper only; the calling test keeps running.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// A fresh documents folder for every test; the folder tree is built in it.
class FirstStart : public ::testing::Test {
protected:
    // The override must be set before InitAppFolders so that RootFolder and TileLibFolder are
    // computed under the temporary folder; the first test checks that RootFolder is "Quorvani
    // 2026" inside it.
    void SetUp() override
    {
        ASSERT_TRUE(docs.isValid());
        SetDocumentsFolderOverride(docs.path());
        InitAppFolders();
    }
    // Builds the path of one file inside a named library folder; the folder does not have to
    // exist.
    QString lib(const QString &name, const QString &file) const
    {
        return PathJoin(PathJoin(TileLibFolder, name), file);
    }
    QString manual() const { return PathJoin(RootFolder, QStringLiteral("WyndrapellManual.pdf")); }
    QString infoIni() const { return PathJoin(TileLibFolder, QStringLiteral("info.ini")); }
    // QTemporaryDir deletes its tree when the fixture is destroyed, so every test starts from an
    // empty documents folder.
    QTemporaryDir docs;
};

TEST_F(FirstStart, CreatesTreeManualAndSampleLibraries)
{
    ASSERT_NO_THROW(CheckEmbeddedFiles());
    EXPECT_EQ(RootFolder, PathJoin(docs.path(), QStringLiteral("Quorvani 2026")));
    for (const char *sub : {"debug", "Tilelibs", "Patterns", "Projects", "Workplans"})
        EXPECT_TRUE(QFileInfo(PathJoin(RootFolder, QString::fromLatin1(sub))).isDir()) << sub;

    const QByteArray pdf = readAll(manual());
    EXPECT_TRUE(pdf.startsWith("%PDF")) << pdf.left(8).constData();
    // The manual must match the embedded "Resource_2" byte for byte, not merely begin like a PDF.
    EXPECT_EQ(pdf, ResourceBytes(QStringLiteral("Resource_2")));

    EXPECT_TRUE(QFileInfo(infoIni()).isFile());
    EXPECT_TRUE(readAll(infoIni()).contains("[head]"));
    for (const QString &name : SampleLibs) {
        SCOPED_TRACE(name.toStdString());
        const QString dat = lib(name, QStringLiteral("tilelib.dat"));
        // Asserting the exact size guards the memcpy below, which always copies
        // sizeof(TTilelib2022) bytes; a failure here ends the test before the copy.
        ASSERT_EQ(QFileInfo(dat).size(), qint64(sizeof(TTilelib2022)));
        const QByteArray bytes = readAll(dat);
        // The record is put on the heap because it is large (429280 bytes for demo10 in the
        // sample-library tests).
        auto libRec = std::make_unique<TTilelib2022>();
        std::memcpy(static_cast<void *>(libRec.get()), bytes.constData(), sizeof(TTilelib2022));
        EXPECT_EQ(libRec->Cfg.Header, 314160);
        EXPECT_EQ(libRec->Cfg.FileVersion, 202301);
        EXPECT_GE(libRec->TileCount, 20);
        EXPECT_LE(libRec->TileCount, 120);
        EXPECT_EQ(libRec->Cfg.TileCount, libRec->TileCount);
        for (const char *pic : {"srcmap.jpg", "fastmap.bmp", "pickermap3248.bmp", "pickermap6496.bmp",
                                "defaultpattern.png"})
            EXPECT_TRUE(QFileInfo(lib(name, QString::fromLatin1(pic))).isFile()) << pic;
    }
}

// Once the first run has finished, the user overwrites a sample picture and the manual. With
// info.ini and the manual still present, a second InitAppFolders and CheckEmbeddedFiles must leave
// both exactly as the user wrote them.
TEST_F(FirstStart, SecondStartExtractsNothing)
{
    CheckEmbeddedFiles();
    const QString src = lib(QStringLiteral("demo10"), QStringLiteral("srcmap.jpg"));
    writeFile(src, "edited by the user");
    writeFile(manual(), "%PDF annotated");
    InitAppFolders();
    ASSERT_NO_THROW(CheckEmbeddedFiles());
    EXPECT_EQ(readAll(src), QByteArray("edited by the user"));
    EXPECT_EQ(readAll(manual()), QByteArray("%PDF annotated"));
}

// Removing info.ini makes the check restore the shipped sample files: the damaged glaze20 data
// comes back identical to the first extraction. Files it never shipped, a whole user library and
// an extra note inside demo10, are kept. The manual also stays as it is because it still exists.
TEST_F(FirstStart, MissingInfoIniRestoresSamplesAndKeepsUserFiles)
{
    CheckEmbeddedFiles();
    const QString dat = lib(QStringLiteral("glaze20"), QStringLiteral("tilelib.dat"));
    const QByteArray shipped = readAll(dat);
    writeFile(dat, "damaged");
    const QString ownLib = lib(QStringLiteral("my tiles"), QStringLiteral("tilelib.dat"));
    const QString ownNote = lib(QStringLiteral("demo10"), QStringLiteral("notes.txt"));
    writeFile(ownLib, "mine");
    writeFile(ownNote, "keep me");
    writeFile(manual(), "%PDF annotated");
    ASSERT_TRUE(QFile::remove(infoIni()));

    ASSERT_NO_THROW(CheckEmbeddedFiles());
    EXPECT_EQ(readAll(dat), shipped);
    EXPECT_TRUE(QFileInfo(infoIni()).isFile());
    EXPECT_EQ(readAll(ownLib), QByteArray("mine"));
    EXPECT_EQ(readAll(ownNote), QByteArray("keep me"));
    EXPECT_EQ(readAll(manual()), QByteArray("%PDF annotated"));
}

// The converse case: info.ini is still there but the manual is gone, so only the manual comes back
// and the edited fastmap.bmp is kept.
TEST_F(FirstStart, MissingManualRestoresOnlyTheManual)
{
    CheckEmbeddedFiles();
    const QString src = lib(QStringLiteral("marble15"), QStringLiteral("fastmap.bmp"));
    writeFile(src, "edited by the user");
    ASSERT_TRUE(QFile::remove(manual()));

    ASSERT_NO_THROW(CheckEmbeddedFiles());
    EXPECT_TRUE(readAll(manual()).startsWith("%PDF"));
    EXPECT_EQ(readAll(src), QByteArray("edited by the user"));
}

// The 200000-byte filler differs from the resource in content and possibly in length, so equality
// shows the old file was fully replaced and not partly overwritten.
TEST_F(FirstStart, ExtractManualReplacesAnExistingFile)
{
    writeFile(manual(), QByteArray(200000, 'x'));
    ASSERT_NO_THROW(ExtractManual(manual()));
    EXPECT_EQ(readAll(manual()), ResourceBytes(QStringLiteral("Resource_2")));
}

// Both failures must surface as TExtractError: a write target that is a folder, and an unknown
// resource name given to ResourceBytes.
TEST_F(FirstStart, UnwritableTargetOrMissingResourceRaises)
{
    // A folder in the manual's place cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(PathJoin(RootFolder, QStringLiteral("blocked.pdf"))));
    EXPECT_THROW(ExtractManual(PathJoin(RootFolder, QStringLiteral("blocked.pdf"))), TExtractError);
    EXPECT_THROW(ResourceBytes(QStringLiteral("NoSuchResource")), TExtractError);
}

// ---- ZIP extraction safety ------------------------------------------------

struct TZipItem {
    // The path as stored in the archive; a trailing "/" marks a folder entry.
    const char *name;
    QByteArray data;
    // Defaults to a regular file, so most cases give only a name and data. link is set only for
    // symlink entries, and perm is the mode stored in the entry.
    mode_t type = AE_IFREG;
    const char *link = nullptr;
    mode_t perm = 0644;
};

QByteArray makeZip(const std::vector<TZipItem> &items)
{
    // The archive is written into a fixed 1 MiB buffer (1 << 20 = 1048576 bytes); used receives
    // the number of bytes written, and only that prefix is returned.
    std::vector<char> buf(1 << 20);
    size_t used = 0;
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, buf.data(), buf.size(), &used);
    for (const TZipItem &it : items) {
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, it.name);
        archive_entry_set_filetype(e, it.type);
        archive_entry_set_perm(e, it.perm);
        if (it.link)
            archive_entry_set_symlink(e, it.link);
        // Folders and links carry no body, so they get size 0 and no data is written for them.
        archive_entry_set_size(e, it.type == AE_IFREG ? it.data.size() : 0);
        archive_write_header(a, e);
        if (it.type == AE_IFREG)
            archive_write_data(a, it.data.constData(), size_t(it.data.size()));
        archive_entry_free(e);
    }
    // Closing writes the central directory; used is read only after that, when the archive is
    // complete.
    archive_write_close(a);
    archive_write_free(a);
    return QByteArray(buf.data(), qsizetype(used));
}

// The zip writer stores only files, folders and links: write a file and give it
// another type in its central directory record, where the reader takes it from.
QByteArray withEntryType(QByteArray zip, const QByteArray &name, uint32_t mode)
{
    // Visits every central directory record, each starting with the signature "PK\x01\x02", and
    // resumes the search 4 bytes past each hit. Every record whose name matches is patched.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
        // Reads a little-endian 16-bit field relative to the record start. In the ZIP format,
        // offset 28 holds the file name length and the name begins at offset 46.
        const auto u16 = [&](qsizetype o) { return int(uint8_t(zip[at + o])) | int(uint8_t(zip[at + o + 1])) << 8; };
        if (zip.mid(at + 46, u16(28)) != name)
            continue;
        // Bytes 40 and 41 are the high half of the external attributes, where Unix archivers keep
        // st_mode. Example: 0020644 is 0x21A4, so 0xA4 and 0x21 are written, giving a character
        // device with mode 644. The local header still describes a plain file.
        zip[at + 40] = char(mode & 0xff);
        zip[at + 41] = char(mode >> 8);
    }
    return zip;
}

// Collects every entry below dir, including folders, hidden files and broken links, as sorted
// relative paths. An empty list therefore means nothing at all was created, and a pre-made tree
// shows up as "target", "target/kept".
QStringList filesUnder(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The nested file needs folders a and a/b that have no entries of their own, and the explicit
// "empty/" entry must produce a folder even though no file goes into it.
TEST(ExtractZipTo, WritesEntriesWithTheirFolders)
{
    QTemporaryDir tmp;
    const QString target = PathJoin(tmp.path(), QStringLiteral("target"));
    const QByteArray zip = makeZip({{"a/b/c.txt", "deep"}, {"top.txt", "top"}, {"empty/", {}, AE_IFDIR}});
    ASSERT_NO_THROW(ExtractZipTo(zip, target));
    EXPECT_EQ(readAll(PathJoin(target, QStringLiteral("a/b/c.txt"))), QByteArray("deep"));
    EXPECT_EQ(readAll(PathJoin(target, QStringLiteral("top.txt"))), QByteArray("top"));
    EXPECT_TRUE(QFileInfo(PathJoin(target, QStringLiteral("empty"))).isDir());
}

// Here the target path itself is a link to a real folder. Extraction follows it, and the file
// appears under the real folder.
TEST(ExtractZipTo, WorksThroughALinkedTargetFolder)
{
    QTemporaryDir tmp;
    const QString real = PathJoin(tmp.path(), QStringLiteral("real"));
    const QString linked = PathJoin(tmp.path(), QStringLiteral("linked"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, linked));
    ASSERT_NO_THROW(ExtractZipTo(makeZip({{"x/y.txt", "y"}}), linked));
    EXPECT_EQ(readAll(PathJoin(real, QStringLiteral("x/y.txt"))), QByteArray("y"));
}

// Each case places a harmless entry ahead of one that leads outside the target: parent steps,
// absolute paths, backslash parents, a drive letter, or links to an outside destination. The
// listing covers tmp and not just target, so even the target folder must not be created.
TEST(ExtractZipTo, RefusesEntriesOutsideTheTargetAndWritesNothing)
{
    const std::vector<std::pair<const char *, TZipItem>> cases = {
        {"parent", {"../evil", "x"}},
        {"absolute", {"/abs", "x"}},
        {"nested parent", {"ok/../../evil", "x"}},
        {"backslash parent", {"..\\evil", "x"}},
        {"drive letter", {"C:/evil", "x"}},
        {"symlink", {"link", {}, AE_IFLNK, "/etc"}},
        {"relative symlink", {"up", {}, AE_IFLNK, ".."}},
    };
    for (const auto &[label, bad] : cases) {
        SCOPED_TRACE(label);
        QTemporaryDir tmp;
        const QString target = PathJoin(tmp.path(), QStringLiteral("target"));
        // The good entry comes first: it must not be written either.
        const QByteArray zip = makeZip({{"good.txt", "fine"}, bad});
        try {
            ExtractZipTo(zip, target);
            // ADD_FAILURE rather than FAIL, so the listing check below still runs and the loop
            // goes on to the remaining cases.
            ADD_FAILURE() << "accepted";
        } catch (const TExtractError &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("outside"))) << e.Message().toStdString();
        }
        EXPECT_EQ(filesUnder(tmp.path()), QStringList()) << filesUnder(tmp.path()).join(u',').toStdString();
    }
}

TEST(ExtractZipTo, RefusesOddEntriesAndFilesInPlaceOfFoldersWritingNothing)
{
    struct Case {
        const char *label;
        std::vector<TZipItem> items;
        const char *says;
    };
    const std::vector<Case> cases = {
        {"device", {{"good.txt", "fine"}, {"device", ""}}, "neither a file nor a folder"},
        {"socket", {{"good.txt", "fine"}, {"socket", ""}}, "neither a file nor a folder"},
        {"the target itself", {{"good.txt", "fine"}, {".", "x"}}, "replace a folder"},
        {"a folder already there", {{"good.txt", "fine"}, {"kept", "x"}}, "replace a folder"},
        {"a folder of the archive", {{"good.txt", "fine"}, {"d/", {}, AE_IFDIR}, {"d", "x"}}, "replace a folder"},
        {"a parent of another entry", {{"good.txt", "fine"}, {"p", "x"}, {"p/q.txt", "y"}}, "replace a folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir tmp;
        const QString target = PathJoin(tmp.path(), QStringLiteral("target"));
        // The pre-made "kept" folder is both a folder an entry must not overwrite and the whole
        // expected listing once a refusal is done.
        ASSERT_TRUE(QDir().mkpath(PathJoin(target, QStringLiteral("kept"))));
        // (The reader turns a pipe's type into a plain file's, so it cannot stand here.)
        const QByteArray zip = withEntryType(withEntryType(makeZip(c.items), "device", 0020644), "socket", 0140644);
        try {
            ExtractZipTo(zip, target);
            ADD_FAILURE() << "accepted";
        } catch (const TExtractError &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.says))) << e.Message().toStdString();
        }
        EXPECT_EQ(filesUnder(tmp.path()), QStringList({QStringLiteral("target"), QStringLiteral("target/kept")}));
    }
}

// Stored modes are ignored: folders get 0777 and files 0666, each reduced by the process umask.
// With umask 022 that is 0755 and 0644, so a stored 0 does not lock the user out, and 06777 sets
// no setuid, setgid or execute bits.
TEST(ExtractZipTo, GivesTheUsersNormalPermissions)
{
    QTemporaryDir tmp;
    const QString target = PathJoin(tmp.path(), QStringLiteral("target"));
    const QByteArray zip = makeZip({{"locked/", {}, AE_IFDIR, nullptr, 0}, {"locked/inside.txt", "in", AE_IFREG, nullptr, 0},
                                    {"wide.txt", "w", AE_IFREG, nullptr, 06777}});
    ASSERT_NO_THROW(ExtractZipTo(zip, target));
    // umask can only be read by setting it, so the second call restores the value just read.
    const mode_t mask = umask(0);
    umask(mask);
    const auto mode = [](const QString &path) {
        struct stat st {};
        // A failed stat gives 07777, which no expected value can equal because those have no bits
        // above 0777.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777u;
    };
    EXPECT_EQ(mode(PathJoin(target, QStringLiteral("locked"))), 0777u & ~mask);
    EXPECT_EQ(mode(PathJoin(target, QStringLiteral("locked/inside.txt"))), 0666u & ~mask);
    EXPECT_EQ(mode(PathJoin(target, QStringLiteral("wide.txt"))), 0666u & ~mask);
    EXPECT_EQ(readAll(PathJoin(target, QStringLiteral("locked/inside.txt"))), QByteArray("in"));
}

TEST(ExtractZipTo, NeverWritesThroughLinksInsideTheTarget)
{
    // A link where a file goes is replaced; a link where a folder goes is refused.
    QTemporaryDir tmp;
    const QString outside = PathJoin(tmp.path(), QStringLiteral("outside"));
    const QString target = PathJoin(tmp.path(), QStringLiteral("target"));
    writeFile(PathJoin(outside, QStringLiteral("victim.txt")), "untouched");
    ASSERT_TRUE(QDir().mkpath(PathJoin(target, QStringLiteral("lib"))));
    ASSERT_TRUE(QFile::link(PathJoin(outside, QStringLiteral("victim.txt")),
                            PathJoin(target, QStringLiteral("lib/file.txt"))));
    ASSERT_TRUE(QFile::link(outside, PathJoin(target, QStringLiteral("dir"))));

    // lib/file.txt already exists as a link to the outside victim. The new entry replaces the link
    // itself with a regular file, and the victim keeps its content.
    ASSERT_NO_THROW(ExtractZipTo(makeZip({{"lib/file.txt", "new"}}), target));
    EXPECT_FALSE(QFileInfo(PathJoin(target, QStringLiteral("lib/file.txt"))).isSymLink());
    EXPECT_EQ(readAll(PathJoin(target, QStringLiteral("lib/file.txt"))), QByteArray("new"));

    // dir links to the outside folder, so writing dir/victim.txt would land outside the target.
    // The call must throw, and the outside folder must still hold only the untouched victim.
    EXPECT_THROW(ExtractZipTo(makeZip({{"dir/victim.txt", "overwritten"}}), target), TExtractError);
    EXPECT_EQ(readAll(PathJoin(outside, QStringLiteral("victim.txt"))), QByteArray("untouched"));
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{QStringLiteral("victim.txt")});
}

TEST(ExtractZipTo, DamagedArchivesRaiseWithoutCrashing)
{
    // Two 5000-byte entries give the flipping loop enough room to hit headers and data alike.
    const QByteArray good = makeZip({{"a.txt", QByteArray(5000, 'a')}, {"b.txt", QByteArray(5000, 'b')}});
    QByteArray flipped = good;
    // XOR with 0x5A at every 97th byte from offset 40 damages the archive in many places while
    // keeping its size.
    for (qsizetype i = 40; i < flipped.size(); i += 97)
        flipped[i] = char(flipped[i] ^ 0x5A);
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"garbage", QByteArray(3000, '\x37')},
        {"truncated", good.left(good.size() / 2)},
        {"header only", good.left(20)},
        {"flipped bytes", flipped},
    };
    // A damaged archive may be refused or partly extracted. The test asks only that nothing
    // crashes and that nothing appears outside "t".
    for (const auto &[label, zip] : cases) {
        SCOPED_TRACE(label);
        QTemporaryDir tmp;
        try {
            ExtractZipTo(zip, PathJoin(tmp.path(), QStringLiteral("t")));
        } catch (const TExtractError &) {
            // refused: fine
        }
        for (const QString &f : filesUnder(tmp.path()))
            EXPECT_TRUE(f == QLatin1String("t") || f.startsWith(QLatin1String("t/"))) << f.toStdString();
    }
    QTemporaryDir tmp;
    // Only this case demands a refusal: 3000 bytes of filler extracted into an existing folder
    // must throw TExtractError.
    EXPECT_THROW(ExtractZipTo(QByteArray(3000, '\x37'), tmp.path()), TExtractError);
}

}  // namespace
