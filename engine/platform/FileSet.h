// Saving several files of one folder as one whole: after a kill or a failure at
// any moment, the folder holds either all the old files or all the new ones.
//
//   std::vector<TSetFile> set;
//   set.push_back(SetFileBytes("Prjcfg.dat", bytes));           // ready bytes
//   set.push_back(SetFileWriter("picture.png", [&](QIODevice &Out) {
//       return WriteMyPicture(Out);                             // "" or a reason
//   }));
//   set.push_back(SetFileRemoved("old.png"));                   // must be gone after
//   const QString failed = SaveFileSet(folder, set);            // "" when saved
//
//   const QString failed = RecoverFileSet(folder);              // before a Load
//
// An empty set only recovers the folder: nothing is written, no journal.
//
// SaveFileSet: 1. recovers the folder as RecoverFileSet does; 2. writes each new
// file as "." + name + ".quorvani-new" in the folder and flushes it to the disk;
// 3. writes and flushes the journal ".quorvani-save.journal" naming every file
// of the set (the save's point of no return); 4. renames each new file over its
// target and removes the files to be removed; 5. removes the journal.
// A failure before 3 removes what it wrote and leaves the old files; a failure
// in 4 leaves the journal, so the next Save or Load finishes the set.
//
// RecoverFileSet: a complete journal is carried out to its end (the new set);
// a torn one (no "end" line) is dropped with the new files (the old set), since
// no rename starts before the journal is whole. Then every ".quorvani-new" file
// is removed, and so are files that an interrupted QSaveFile left beside any of
// KnownNames ("name.XXXXXX").
//
// Messages name the file and give the system's reason ("No space left on
// device"). SetFileSetStepHook lets a test stop a save at any step.
#pragma once

#include "Digest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QIODevice;

// Writes a file's content into Out; returns an empty text, or why it could not.
using TSetFileWriter = std::function<QString(QIODevice &Out)>;

struct TSetFile {
    QString Name;           // a plain file name inside the folder
    QByteArray Bytes;       // the content, when there is no Writer
    TSetFileWriter Writer;  // writes the content straight into the new file
    bool Removed = false;   // the file must not exist after the save
};

TSetFile SetFileBytes(const QString &Name, QByteArray Bytes);
TSetFile SetFileWriter(const QString &Name, TSetFileWriter Writer);
TSetFile SetFileRemoved(const QString &Name);

// Saves Files into Folder as one set; returns an empty text, or a message naming
// the file that failed and why.
QString SaveFileSet(const QString &Folder, const std::vector<TSetFile> &Files,
                    const QStringList &KnownNames = {});

// Finishes or undoes a save of Folder that was interrupted, and removes the
// program's temporary files there; returns an empty text, or why it could not
// (the folder should then not be loaded).
QString RecoverFileSet(const QString &Folder, const QStringList &KnownNames = {});

// A file as the system describes it: which file it is (device, inode), its
// size, and when its content and its description last changed. A file written
// in any way gets a new change time, even when its modification time is set
// back afterwards.
struct TFileStamp {
    quint64 Device = 0, Inode = 0;
    qint64 Size = -1;  // -1: no such file
    qint64 ModifiedNs = 0, ChangedNs = 0;

    static TFileStamp Of(const QString &Path);  // follows a link; not a plain file gives none
    bool Exists() const { return Size >= 0; }
    bool operator==(const TFileStamp &) const = default;
};

// A file of a set as this program last left it, and what it held then: a
// digest of the bytes written, or anything else that names the content (a
// picture's key). A later save of the same content may leave the file alone
// while it is still that file, untouched.
struct TKnownFile {
    QString Path;
    TFileStamp File;
    TDigest Content;

    // Path's file as it is now, holding Content; empty when there is no such file.
    static TKnownFile Of(const QString &Path, TDigest Content);
    // True when Path's file is still the one stamped, and Content is what it held.
    bool Holds(const QString &Path, TDigest Content) const;
};

// For tests: called with a growing step number (0, 1, ...) and what comes next,
// before every step of SaveFileSet that changes the disk. A hook that throws
// stands for the program being killed there: nothing is cleaned up.
using TFileSetStepHook = std::function<void(int Step, const QString &What)>;
void SetFileSetStepHook(TFileSetStepHook Hook);
