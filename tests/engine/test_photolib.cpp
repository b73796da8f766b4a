/*
 * Tests for building a photo library from files, saving it as a data file with a companion list
 * file, and loading it back. The library file is the raw bytes of Timagelib2026, with items
 * followed by a 4-byte count, and the list holds one photo path per line, read and written through
 * PhotoListFromBytes and PhotoListToBytes. The fixture writes three PNG photos of different shapes
 * with non-ASCII names and samples each into lib at 50 pixels. Saves are tested for a full disk
 * and for stops at each step, loads for malformed data, and sampling for equal results on one or
 * several threads.
 */
#include "FileSet.h"
#include "FileSizeLimit.h"
#include "PlatformException.h"
#include "ooImageFunc2026.h"
#include "ooPhotoLib.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <memory>
#include <gtest/gtest.h>

namespace {

QImage Gradient(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t *>(img.scanLine(y))[x] =
                MakeAlphaColor(uint8_t(seed * 40 + x), uint8_t(y * 255 / std::max(h - 1, 1)), uint8_t(seed * 90), 255);
    return img;
}

// The ASSERTs end only this helper on failure, but they still mark the test as failed.
void WriteFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString &name)
{
    QFile f(name);
    // An unreadable or missing file gives an empty array, which then fails the comparison it is
    // used in.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compares every byte of the two samples, including the unused parts of the planes, so a sample
// must be fully determined by its photo.
bool SameSample(const tSSData &a, const tSSData &b) { return std::memcmp(&a, &b, sizeof(tSSData)) == 0; }

class PhotoLibrary : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::unique_ptr<Timagelib2026> lib = std::make_unique<Timagelib2026>();
    QStringList photos;

    QString path(const QString &name) const { return QDir(tmp.path()).filePath(name); }

    // Three PNG photos of different shapes, their samples in lib.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        const QSize sizes[] = {{300, 200}, {64, 64}, {90, 160}};
        for (int i = 0; i < 3; ++i) {
            // The name holds a space and a non-ASCII letter, so paths go through the list file and
            // loaders intact.
            photos << path(QStringLiteral("photo %1 ä.png").arg(i));
            ASSERT_TRUE(Gradient(sizes[i].width(), sizes[i].height(), i).save(photos.last()));
            QString error;
            // Each photo is sampled at side 50 into the slot of the same index.
            ASSERT_TRUE(SamplePhotoFile(photos.last(), 50, lib->items[i].Sdata, &error)) << error.toStdString();
        }
        // The count is set after sampling, so only the three filled slots are in use.
        lib->ct = 3;
    }
};

}  // namespace

TEST_F(PhotoLibrary, SavedFilesHaveTheirLayout)
{
    const QString name = path(QStringLiteral("lib.dat"));
    SavePhotoLibrary(name, *lib, photos);
    const QByteArray bytes = ReadFile(name);
    // 50078032 is sizeof(Timagelib2026): 1001 samples of 50028 bytes make 50,078,028, plus the
    // 4-byte count.
    ASSERT_EQ(bytes.size(), 50078032);
    // The count is stored last, as a little-endian 32-bit integer: 3.
    EXPECT_EQ(bytes.right(4), QByteArray("\x03\x00\x00\x00", 4));
    const QByteArray list = ReadFile(name + QStringLiteral(".list"));
    // The list starts with the UTF-8 byte-order mark and ends every path, including the last, with
    // a newline.
    EXPECT_EQ(list, QByteArray("\xEF\xBB\xBF") + photos.join(u'\n').toUtf8() + "\n");
    EXPECT_EQ(list.count('\n'), 3);

    auto back = std::make_unique<Timagelib2026>();
    QStringList lines;
    LoadPhotoLibrary(name, *back, lines);
    EXPECT_EQ(back->ct, 3);
    EXPECT_EQ(lines, photos);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(SameSample(back->items[i].Sdata, lib->items[i].Sdata)) << i;
}

TEST_F(PhotoLibrary, SaveOnAFullDiskSaysWhyAndKeepsTheOldPair)
{
    const QString name = path(QStringLiteral("lib.dat"));
    // A first save of the library with only two list lines gives the old pair the failed save must
    // leave alone.
    SavePhotoLibrary(name, *lib, photos.mid(0, 2));
    const QByteArray oldLib = ReadFile(name);
    const QByteArray oldList = ReadFile(name + QStringLiteral(".list"));
    const QStringList folder = QDir(tmp.path()).entryList(QDir::Files);
    lib->ct = 3;
    QString message;
    {
        // The limit is in force only inside this block, so the reads below are not affected.
        const FileSizeLimit limit(1 << 20);  // far below the library's 50 MB
        try {
            SavePhotoLibrary(name, *lib, photos);
        } catch (const Exception &e) {
            message = e.Message();
        }
    }
    // The message must give the system's text for EFBIG, the error for a file grown past its
    // allowed size, and the library's path.
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << message.toStdString();
    EXPECT_TRUE(message.contains(name)) << message.toStdString();
    EXPECT_EQ(ReadFile(name), oldLib);
    EXPECT_EQ(ReadFile(name + QStringLiteral(".list")), oldList);
    // Compared with the listing taken before the failed save, so no temporary file may be left.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), folder);  // no temporary file stays
}

// A save stopped at each of its steps (the hook's throw stands for the program
// being killed there) and then a load: the old pair or the new pair, whole,
// and nothing else left in the folder.
TEST_F(PhotoLibrary, SaveStoppedAtAnyStepLoadsTheOldPairOrTheNew)
{
    struct Killed {};
    const QString name = path(QStringLiteral("pair.lib"));
    const QString listName = name + QStringLiteral(".list");
    lib->ct = 2;
    // The old and new library files are the raw bytes of lib with ct 2 and 3, the same bytes a
    // save writes.
    const QByteArray oldLib(reinterpret_cast<const char *>(lib.get()), PhotoLibFileSize);
    const QByteArray oldList = PhotoListToBytes(photos.mid(0, 2));
    lib->ct = 3;
    const QByteArray newLib(reinterpret_cast<const char *>(lib.get()), PhotoLibFileSize);
    // The folder before any save, plus the two files of the pair; hidden files are included so a
    // leftover temporary with a leading dot is caught.
    const QStringList folder = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden) + QStringList{
        QStringLiteral("pair.lib"), QStringLiteral("pair.lib.list")};

    bool sawOld = false, sawNew = false;
    // stop picks the step at which the hook throws; it grows until a save completes, so every step
    // is tried once.
    for (int stop = 0;; ++stop) {
        SCOPED_TRACE(stop);
        // The old pair is rewritten before each try, so each stop starts from the same files.
        WriteFile(name, oldLib);
        WriteFile(listName, oldList);
        SetFileSetStepHook([stop](int step, const QString &) {
            if (step == stop)
                throw Killed{};
        });
        bool finished = true;
        try {
            SavePhotoLibrary(name, *lib, photos);
        } catch (const Killed &) {
            finished = false;
        }
        // The hook is cleared at once, so the load below and later tests run without it.
        SetFileSetStepHook({});

        auto back = std::make_unique<Timagelib2026>();
        QStringList lines;
        // Whatever the stop, the load must succeed and give one whole pair, never a mix of old
        // library and new list.
        ASSERT_NO_THROW(LoadPhotoLibrary(name, *back, lines));
        const QByteArray loaded(reinterpret_cast<const char *>(back.get()), PhotoLibFileSize);
        const bool isOld = loaded == oldLib && lines == photos.mid(0, 2);
        const bool isNew = loaded == newLib && lines == photos;
        EXPECT_TRUE(isOld || isNew);
        EXPECT_EQ(ReadFile(name), isNew ? newLib : oldLib);
        EXPECT_EQ(ReadFile(listName), isNew ? PhotoListToBytes(photos) : oldList);
        QStringList expected = folder;
        expected.sort();
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        // Both outcomes must occur over the run: stops before the switch keep the old pair, stops
        // after it give the new one.
        sawOld |= isOld;
        sawNew |= isNew;
        if (finished) {
            EXPECT_TRUE(isNew);
            break;
        }
        // Stops the loop if saves never complete.
        ASSERT_LT(stop, 100);
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

TEST_F(PhotoLibrary, PhotoIsCutToItsCentredSquare)
{
    // The 300 x 200 photo is sampled as its middle 200 x 200.
    const QImage photo(photos[0]);
    // The 300 x 200 photo is cut at x = (300 - 200) / 2 = 50 to its middle square, then scaled to
    // 50 x 50 in place.
    QImage square = photo.copy(50, 0, 200, 200).convertToFormat(QImage::Format_ARGB32);
    CropResizeBitmap(square, square, 50, 50);
    EXPECT_TRUE(SameSample(lib->items[0].Sdata, BitmapToSSData(square)));
    const tSSData &d = lib->items[0].Sdata;
    // The sample fills its 50 x 50 box with no mask gaps.
    EXPECT_EQ((std::array{d.wd, d.Ht, d.l, d.t, d.r, d.b}), (std::array{50, 50, 0, 0, 49, 49}));
}

TEST(PhotoList, LinesAsTheListReaderSeesThem)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList lines;
    };
    const Case cases[] = {
        {"empty", QByteArray(), {}},
        {"mark only", QByteArray("\xEF\xBB\xBF"), {}},
        {"every line ended", QByteArray("\xEF\xBB\xBF/a.jpg\n/b c.png\n"), {"/a.jpg", "/b c.png"}},
        {"last line not ended", QByteArray("/a.jpg\n/b.png"), {"/a.jpg", "/b.png"}},
        {"carriage returns", QByteArray("/a.jpg\r\n/b.png\r\n"), {"/a.jpg", "/b.png"}},
        {"empty line kept in place", QByteArray("/a.jpg\n\n/c.png\n"), {"/a.jpg", "", "/c.png"}},
        {"UTF-8 names", QByteArray("\xEF\xBB\xBF/f\xC3\xB6to.jpg\n"), {QStringLiteral("/f\u00F6to.jpg")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PhotoListFromBytes(c.bytes), c.lines) << c.name;
    // Writing and reading back gives the same names, spaces included.
    EXPECT_EQ(PhotoListFromBytes(PhotoListToBytes({"/x.png", "/y z.jpg"})), (QStringList{"/x.png", "/y z.jpg"}));
    // A name with a newline cannot be written, because it would split into two lines.
    EXPECT_THROW(PhotoListToBytes({"/bad\nname.png"}), Exception);
}

TEST_F(PhotoLibrary, MalformedFilesChangeNothing)
{
    const QString name = path(QStringLiteral("lib.dat"));
    SavePhotoLibrary(name, *lib, photos);
    const QByteArray good = ReadFile(name);
    const QByteArray goodList = ReadFile(name + QStringLiteral(".list"));

    auto withCount = [&](int32_t ct) {
        QByteArray b = good;
        // 50078028 is where the 4-byte count starts, just after the 1001 samples.
        std::memcpy(b.data() + 50078028, &ct, 4);
        return b;
    };
    auto withItemSize = [&](int item, int32_t wd) {
        QByteArray b = good;
        // Each sample is 50028 bytes; the test writes its width at offset 50016 within the item's
        // sample.
        std::memcpy(b.data() + 50028 * item + 50016, &wd, 4);
        return b;
    };
    struct Case {
        const char *name;
        QByteArray lib;
        // A null array means the list file is not written at all; an empty array is not null.
        QByteArray list;  // null: no list file at all
        bool onDisk;      // through the files, else through the byte images
    };
    const Case cases[] = {
        {"truncated library", good.left(good.size() - 1), goodList, true},
        {"library one byte too long", good + 'x', goodList, false},
        {"empty library file", QByteArray(""), goodList, true},
        {"count below 0", withCount(-1), goodList, false},
        {"count above 1001", withCount(1002), goodList, false},
        {"item in use 101 pixels wide", withItemSize(2, 101), goodList, false},
        {"item in use 0 pixels wide", withItemSize(0, 0), goodList, false},
        {"list with fewer lines than the count", good, QByteArray("\xEF\xBB\xBF/a.png\n/b.png\n"), false},
        {"missing list", good, QByteArray(), true},
    };

    // What is in memory before each load: a different library and list.
    auto before = std::make_unique<Timagelib2026>();
    before->ct = 1;
    before->items[0].Sdata = lib->items[1].Sdata;
    const QStringList beforeList{QStringLiteral("/kept.png"), QStringLiteral("/also kept.png")};
    auto target = std::make_unique<Timagelib2026>();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("bad.dat"));
        *target = *before;
        QStringList list = beforeList;
        try {
            if (c.onDisk) {
                QFile::remove(file + QStringLiteral(".list"));
                WriteFile(file, c.lib);
                if (!c.list.isNull())
                    WriteFile(file + QStringLiteral(".list"), c.list);
                LoadPhotoLibrary(file, *target, list);
            } else {
                PhotoLibraryFromBytes(c.lib, c.list, file, *target, list);
            }
            // Reached only if a load accepts the bad data.
            ADD_FAILURE() << "accepted";
        } catch (const Exception &e) {
            // Each message must name the file, whether it came from disk or from the byte images.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("bad.dat"))) << e.Message().toStdString();
        }
        // A refused load must leave the target unchanged: not a byte of the library and not a line
        // of the list.
        EXPECT_EQ(std::memcmp(target.get(), before.get(), sizeof(Timagelib2026)), 0);
        EXPECT_EQ(list, beforeList);
    }

    // Unused slots and more lines than items are no fault.
    QByteArray spare = withCount(2);
    const int32_t junk = 12345;
    // Slot 700 is beyond the count of 2, so its odd width must be ignored.
    std::memcpy(spare.data() + 50028 * 700 + 50016, &junk, 4);
    QStringList list;
    // Three lines for two items are accepted; the extra line is still returned.
    PhotoLibraryFromBytes(spare, goodList, name, *before, list);
    EXPECT_EQ(before->ct, 2);
    EXPECT_EQ(list, photos);

    // A full library: 1001 pictures in use, one line each.
    QByteArray full = withCount(1001);
    // Items 1..1000 copy the good file's items 0..2 in turn, each a valid sample.
    for (int item = 1; item < 1001; ++item)
        std::memcpy(full.data() + 50028 * item, good.constData() + 50028 * (item % 3), 50028);
    QStringList fullList;
    for (int item = 0; item < 1001; ++item)
        fullList << photos[item % 3];
    PhotoLibraryFromBytes(full, PhotoListToBytes(fullList), name, *before, list);
    EXPECT_EQ(before->ct, 1001);
    EXPECT_EQ(list, fullList);
    // 1000 % 3 is 1, so the last item is a copy of item 1.
    EXPECT_TRUE(SameSample(before->items[1000].Sdata, lib->items[1].Sdata));
}

TEST_F(PhotoLibrary, ParallelSamplesEqualOneByOne)
{
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files << photos[i % 3];
    std::vector<tSSData> one, many;
    // One thread and four threads must give the same samples in the same order, and an empty error
    // string on success.
    EXPECT_TRUE(SamplePhotoFiles(files, 50, one, 1).isEmpty());
    int calls = 0, last = -1;
    // The callback reports how many files are done; the count may repeat but must never go back.
    EXPECT_TRUE(SamplePhotoFiles(files, 50, many, 4, [&](int done, const tSSData *) {
                    ++calls;
                    EXPECT_GE(done, last);
                    last = done;
                }).isEmpty());
    ASSERT_EQ(one.size(), 12u);
    ASSERT_EQ(many.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(SameSample(one[i], many[i])) << i;
        EXPECT_TRUE(SameSample(one[i], lib->items[i % 3].Sdata)) << i;
    }
    // At least a start and an end report, the last one at all 12 files.
    EXPECT_GE(calls, 2);  // the start and the end at least
    EXPECT_EQ(last, 12);
}

TEST_F(PhotoLibrary, UnreadablePhotoStopsTheBuild)
{
    const QString broken = path(QStringLiteral("broken.jpg"));
    WriteFile(broken, QByteArray("not a picture at all"));
    const QString missing = path(QStringLiteral("gone.png"));
    for (int threads : {1, 4}) {
        // Starts with two entries to show that a failed build leaves the vector empty, not half
        // filled.
        std::vector<tSSData> samples(2);
        const QString error =
            SamplePhotoFiles({photos[0], broken, photos[1], missing, photos[2]}, 50, samples, threads);
        EXPECT_TRUE(error.contains(QStringLiteral("broken.jpg"))) << error.toStdString();
        EXPECT_TRUE(samples.empty());
    }
}
