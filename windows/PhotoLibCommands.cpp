/*
 * Runs the commands on the one photo library in memory, which two windows share. A file-wide flag
 * is set by the TLongPhotoCommand guard's constructor and cleared by its destructor. While it is
 * set, the commands of both photo windows are disabled and RefuseWhileLongPhotoCommand refuses a
 * second command. A second file-wide list holds the lines the library was last built from or
 * loaded with; saving is refused when the window's list box differs from it. A build samples each
 * listed file, runs pending events between photos, and writes ImageLib only after every sample has
 * succeeded.
 */
#include "PhotoLibCommands.h"

#include "DialogSeam.h"
#include "ooPhotoLib.h"
#include "ufimglib.h"
#include "ufmosaicrender.h"

#include <QCoreApplication>
#include <QListWidget>
#include <memory>

namespace {
// Set by TLongPhotoCommand's constructor and cleared by its destructor; read by
// LongPhotoCommandRunning and RefuseWhileLongPhotoCommand.
bool g_running = false;
// The list ImageLib was built or loaded with.
QStringList g_libraryList;

// Either window may not exist yet, its pointer being null; only the windows that exist are
// switched.
void SetPhotoWindowsEnabled(bool enabled)
{
    if (FormMosaicRender)
        FormMosaicRender->SetCommandsEnabled(enabled);
    if (FormImglib)
        FormImglib->SetCommandsEnabled(enabled);
}
}  // namespace

QStringList ListLines(const QListWidget *List)
{
    QStringList lines;
    lines.reserve(List->count());
    for (int i = 0; i < List->count(); ++i)
        lines.append(List->item(i)->text());
    return lines;
}

void SetListLines(QListWidget *List, const QStringList &Lines)
{
    List->clear();
    List->addItems(Lines);
}

bool LongPhotoCommandRunning() { return g_running; }

bool RefuseWhileLongPhotoCommand()
{
    if (!g_running)
        return false;
    Dialogs().ShowMessage(
        QStringLiteral("A photo render or a photo-library build is still running. Wait until it has finished."));
    return true;
}

TLongPhotoCommand::TLongPhotoCommand()
{
    g_running = true;
    SetPhotoWindowsEnabled(false);
}

TLongPhotoCommand::~TLongPhotoCommand()
{
    g_running = false;
    SetPhotoWindowsEnabled(true);
}

void PumpPendingEvents() { QCoreApplication::processEvents(); }

// Compares the texts line by line and in order, so the same names in another order, or one extra
// line, make a different list.
bool ListBelongsToLibrary(const QListWidget *List) { return ListLines(List) == g_libraryList; }

bool RefuseListNotOfLibrary(const QListWidget *List)
{
    if (ListBelongsToLibrary(List))
        return false;
    Dialogs().ShowMessage(QStringLiteral(
        "The picture list does not belong to the photo library in memory: it was changed after the library was "
        "built or loaded. Build the photo library again from this list, or load a photo library, first."));
    return true;
}

void LoadPhotoLibraryInto(QWidget *Parent, QListWidget *List)
{
    const QStringList chosen = Dialogs().OpenFiles(Parent, QStringLiteral("Load Photo Library"), QString(), QString());
    if (chosen.isEmpty())
        return;
    QStringList lines = ListLines(List);
    LoadPhotoLibrary(chosen.first(), ImageLib, lines);  // throws, and changes nothing, on a bad pair
    SetListLines(List, lines);
    // Set only after LoadPhotoLibrary has returned, so a throwing load leaves both the list box
    // and the recorded list as they were.
    g_libraryList = lines;
}

void AddPhotosInto(QWidget *Parent, QListWidget *List)
{
    // The list is emptied before the dialog opens, so a cancel leaves it empty. The recorded
    // library list is not touched, so the box differs from it from now on unless the same lines
    // come back.
    List->clear();
    const QStringList chosen = Dialogs().OpenFiles(Parent, QStringLiteral("Add Photos"), QString(), QString());
    List->addItems(chosen);
}

bool BuildPhotoLibraryFrom(QListWidget *List,
                           const std::function<void(int Done, int Total, const tSSData *Newest)> &Progress)
{
    const QStringList lines = ListLines(List);
    QStringList files = lines;
    const qsizetype listed = files.size();
    // With ImageLibCapacity + 5 lines, files keeps only the first ImageLibCapacity names, n
    // becomes that capacity, and the message after the build names both counts.
    if (listed > ImageLibCapacity)
        files = files.first(ImageLibCapacity);
    const int n = int(files.size());
    std::vector<tSSData> samples;
    const QString error =
        SamplePhotoFiles(files, PatternMarchConfig.ImgLibPatsize, samples, 0, [&](int done, const tSSData *newest) {
            if (Progress)
                Progress(done, n, newest);
            PumpPendingEvents();
        });
    if (!error.isEmpty()) {
        Dialogs().ShowMessage(QStringLiteral("The photo library was not built: %1").arg(error));
        return false;
    }
    // Nothing is written into ImageLib until every photo has been sampled, so a failed build
    // leaves the previous library whole.
    for (int i = 0; i < n; ++i)
        ImageLib.items[i].Sdata = samples[size_t(i)];
    ImageLib.ct = n;
    // Records lines, the full list as shown rather than the cut files, so the window's list box
    // still matches after a cut build.
    g_libraryList = lines;
    if (listed > ImageLibCapacity)
        Dialogs().ShowMessage(QStringLiteral("The list names %1 pictures; a photo library holds %2, so it was built "
                                             "from the first %2.")
                                  .arg(listed)
                                  .arg(ImageLibCapacity));
    return true;
}

void SavePhotoLibraryOf(QWidget *Parent, const QListWidget *List)
{
    if (RefuseListNotOfLibrary(List))
        return;
    const QString name = Dialogs().SaveFile(Parent, QStringLiteral("Save Photo Library"), QString(), QString(), QString());
    if (name.isEmpty())
        return;
    // Writes the box's current lines, which the check above has matched against the recorded list.
    SavePhotoLibrary(name, ImageLib, ListLines(List));
}
