// Saving several files of a folder as one whole.
#include "FileSet.h"
#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using TFolder = std::map<QString, QByteArray>;

// Every file of the folder, hidden ones too.
TFolder ReadFolder(const QString &Path)
{
    TFolder out;
    const QDir dir(Path);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        out[name] = f.readAll();
    }
    return out;
}

void WriteFolder(const QString &Path, const TFolder &Files)
{
    for (const auto &[name, bytes] : Files) {
        QFile f(QDir(Path).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
}

struct StepHookGuard {
    explicit StepHookGuard(TFileSetStepHook Hook) { SetFileSetStepHook(std::move(Hook)); }
    ~StepHookGuard() { SetFileSetStepHook({}); }
};

struct Killed {};

// Old folder: a, b and c. The new set rewrites a, writes b through a writer,
// removes c and adds d; "notes.txt" belongs to the user and is never touched.
const TFolder OldFolder = {{"a.dat", "old a"}, {"b.png", QByteArray(3000, 'b')}, {"c.png", "old c"}, {"notes.txt", "mine"}};
const TFolder NewFolder = {{"a.dat", "new a, longer"}, {"b.png", QByteArray(5000, 'B')}, {"d.dat", ""}, {"notes.txt", "mine"}};

std::vector<TSetFile> NewSet()
{
    std::vector<TSetFile> set;
    set.push_back(SetFileBytes("a.dat", NewFolder.at("a.dat")));
    set.push_back(SetFileWriter("b.png", [](QIODevice &Out) {
        // Written in pieces, as an encoder does.
        for (int i = 0; i < 5; ++i)
            if (Out.write(QByteArray(1000, 'B')) != 1000)
                return QStringLiteral("short write");
        return QString();
    }));
    set.push_back(SetFileRemoved("c.png"));
    set.push_back(SetFileBytes("d.dat", QByteArray()));
    return set;
}

class FileSetTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        WriteFolder(tmp.path(), OldFolder);
    }
};

}  // namespace

TEST_F(FileSetTest, SavesTheWholeSetAndLeavesNothingElse)
{
    EXPECT_EQ(SaveFileSet(tmp.path(), NewSet()), QString());
    EXPECT_EQ(ReadFolder(tmp.path()), NewFolder);
    EXPECT_EQ(RecoverFileSet(tmp.path()), QString());
    EXPECT_EQ(ReadFolder(tmp.path()), NewFolder);
}

// A kill before each step in turn: the recovery gives the old folder until the
// journal is whole, the new one from then on, and never anything else.
TEST_F(FileSetTest, KillAtEveryStepGivesOldOrNewWhole)
{
    QStringList steps;
    {
        QTemporaryDir probe;
        WriteFolder(probe.path(), OldFolder);
        StepHookGuard hook([&](int, const QString &What) { steps.append(What); });
        ASSERT_EQ(SaveFileSet(probe.path(), NewSet()), QString());
    }
    const qsizetype firstRename = steps.indexOf(QStringLiteral("rename a.dat"));
    ASSERT_GT(firstRename, 0);
    ASSERT_TRUE(steps.contains(QStringLiteral("journal end")));

    for (int k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(QStringLiteral("killed before step %1: %2").arg(k).arg(steps[k]).toStdString());
        QTemporaryDir dir;
        WriteFolder(dir.path(), OldFolder);
        {
            StepHookGuard hook([k](int Step, const QString &) {
                if (Step == k)
                    throw Killed{};
            });
            EXPECT_THROW(SaveFileSet(dir.path(), NewSet()), Killed);
        }
        EXPECT_EQ(RecoverFileSet(dir.path()), QString());
        EXPECT_EQ(ReadFolder(dir.path()), k < firstRename ? OldFolder : NewFolder);

        // A second kill in the next save, at the same step, is recovered alike.
        const TFolder before = ReadFolder(dir.path());
        {
            StepHookGuard hook([k](int Step, const QString &) {
                if (Step == k)
                    throw Killed{};
            });
            EXPECT_THROW(SaveFileSet(dir.path(), NewSet()), Killed);
        }
        EXPECT_EQ(RecoverFileSet(dir.path()), QString());
        EXPECT_EQ(ReadFolder(dir.path()), k < firstRename ? before : NewFolder);
    }
}

// A disk that fills up while each file is written: the old folder stays, with
// no new file left, and the message names the file and the system's reason.
TEST_F(FileSetTest, FullDiskDuringEachFileKeepsTheOldFolder)
{
    for (const QString name : {"a.dat", "b.png"}) {
        SCOPED_TRACE(name.toStdString());
        std::optional<FileSizeLimit> full;
        QString failed;
        {
            StepHookGuard hook([&](int, const QString &What) {
                if (What == QStringLiteral("write ") + name)
                    full.emplace(10);
            });
            failed = SaveFileSet(tmp.path(), NewSet());
        }
        full.reset();
        EXPECT_TRUE(failed.contains(QDir(tmp.path()).filePath(name))) << failed.toStdString();
        EXPECT_TRUE(failed.contains(QStringLiteral("File too large"))) << failed.toStdString();
        EXPECT_EQ(ReadFolder(tmp.path()), OldFolder);
    }
}

TEST_F(FileSetTest, WriterFailureKeepsTheOldFolderWithItsReason)
{
    std::vector<TSetFile> set = NewSet();
    set[1].Writer = [](QIODevice &Out) {
        Out.write("partial");
        return QStringLiteral("the encoder gave up");
    };
    const QString failed = SaveFileSet(tmp.path(), set);
    EXPECT_TRUE(failed.contains(QStringLiteral("b.png"))) << failed.toStdString();
    EXPECT_TRUE(failed.contains(QStringLiteral("the encoder gave up"))) << failed.toStdString();
    EXPECT_EQ(ReadFolder(tmp.path()), OldFolder);
}

// Journals that are not whole, or not ours, are never carried out.
TEST_F(FileSetTest, JournalThatIsNotWholeIsDropped)
{
    const QByteArray head = "quorvani file set\n";
    const struct {
        const char *what;
        QByteArray journal;
    } cases[] = {
        {"torn before its end", head + "write a.dat\n"},
        {"torn inside its end", head + "write a.dat\nen"},
        {"empty", ""},
        {"garbage", QByteArray(300, '\xff')},
        {"a name outside the folder", head + "write ../a.dat\nend\n"},
        {"an unknown entry", head + "rename a.dat\nend\n"},
        {"oversized", head + QByteArray(70000, 'x') + "\nend\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFolder(tmp.path(), {{".quorvani-save.journal", c.journal}, {".a.dat.quorvani-new", "new a"}});
        EXPECT_EQ(RecoverFileSet(tmp.path()), QString());
        EXPECT_EQ(ReadFolder(tmp.path()), OldFolder);
    }
}

TEST_F(FileSetTest, LeftoversOfAnInterruptedSaveFileAreRemoved)
{
    // Only "name.XXXXXX" of a known name, six ASCII letters or digits, is a save file's.
    const char *const kept[] = {"a.dat.notes", "notes.txt.kkxZAw", "a.dat.kkx-Aw", "a.dat.kkxZAwq", "A.DAT.kkxZAw"};
    WriteFolder(tmp.path(), {{"a.dat.kkxZAw", "x"}, {".b.png.quorvani-new", "x"}, {"b.png.0a9ZzA", "x"}});
    TFolder expected = OldFolder;
    for (const char *name : kept) {
        WriteFolder(tmp.path(), {{name, "keep"}});
        expected[name] = "keep";
    }
    EXPECT_EQ(RecoverFileSet(tmp.path(), {"a.dat", "b.png"}), QString());
    EXPECT_EQ(ReadFolder(tmp.path()), expected);
}

TEST_F(FileSetTest, NamesOutsideTheFolderAreRefused)
{
    for (const QString name : {"", "..", "sub/a.dat", ".quorvani-save.journal", "x.quorvani-new"}) {
        EXPECT_FALSE(SaveFileSet(tmp.path(), {SetFileBytes(name, "x")}).isEmpty()) << name.toStdString();
        EXPECT_EQ(ReadFolder(tmp.path()), OldFolder);
    }
}
