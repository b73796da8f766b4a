// The photo library's commands, shared by the photo-mosaic window and the
// library builder: both work on the one library in memory (ImageLib), each
// with its own picture list box.
#pragma once

#include "ooPatternMatching2026.h"

#include <QStringList>
#include <functional>

class QListWidget;
class QWidget;

QStringList ListLines(const QListWidget *List);
void SetListLines(QListWidget *List, const QStringList &Lines);

// A render of several regions or a library build: they hand control to
// pending events between items, so while one runs a second is refused and
// the commands of both photo windows are disabled.
bool LongPhotoCommandRunning();
// True (after a message saying why) while a long command runs.
bool RefuseWhileLongPhotoCommand();
class TLongPhotoCommand {
public:
    TLongPhotoCommand();
    ~TLongPhotoCommand();
    TLongPhotoCommand(const TLongPhotoCommand &) = delete;
    TLongPhotoCommand &operator=(const TLongPhotoCommand &) = delete;
};
// Lets pending user-interface events run.
void PumpPendingEvents();

// The list ImageLib was last built or loaded with. A window's list that is not
// this one (another length, or other names) does not name the library's photos.
bool ListBelongsToLibrary(const QListWidget *List);
// True (after one message saying to build or load the library again) when
// List is not the library's.
bool RefuseListNotOfLibrary(const QListWidget *List);

// "Load Photo Lib": a library file and its list, all or nothing.
void LoadPhotoLibraryInto(QWidget *Parent, QListWidget *List);
// "Add Photo": the list replaced by the chosen files (empty on cancel).
void AddPhotosInto(QWidget *Parent, QListWidget *List);
// Builds ImageLib from the list's first 1001 lines, all or nothing. Progress
// runs between photos with the number done, the number to do and the newest
// sample. False (after one message) when a photo cannot be read.
bool BuildPhotoLibraryFrom(QListWidget *List, const std::function<void(int Done, int Total, const tSSData *Newest)>
                                                   &Progress);
// Writes ImageLib and the list to a chosen file and its ".list"; nothing on
// cancel, and nothing (after a message) when the list is not the library's.
void SavePhotoLibraryOf(QWidget *Parent, const QListWidget *List);
