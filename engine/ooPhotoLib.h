// The photo library's two files and its build from photos. The library file is
// the byte image of the whole Timagelib2026 record; beside it, the picture list
// (the library's name with ".list" appended): UTF-8 with a byte-order mark, one
// picture path per line, every line ended by a line feed. Line i names the
// photo of item i.
#pragma once

#include "ooPatternMatching2026.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

constexpr qint64 PhotoLibFileSize = qint64(sizeof(Timagelib2026));
// A list longer than this is no list of this program's (1001 paths of 4096 bytes fit 4 MB).
constexpr qint64 MaxPhotoListBytes = qint64(64) * 1024 * 1024;

QString PhotoListFileName(const QString &LibFileName);

// Lines of a list file: a leading byte-order mark is skipped, a line feed ends
// a line, a carriage return before it is dropped.
QStringList PhotoListFromBytes(const QByteArray &Data);
// Throws Exception when a line holds a line break (it could not be read back).
QByteArray PhotoListToBytes(const QStringList &Lines);

// Checks a library read from a file against its list; throws Exception naming
// FileName and the fault: a count outside 0..1001, an item in use whose
// picture size is outside 1..100, or a list with fewer lines than the count.
void CheckPhotoLibrary(const Timagelib2026 &Lib, const QStringList &List, const QString &FileName);

// Both byte images at once, as read from disk. Lib and List change only when
// both are accepted; throws Exception otherwise.
void PhotoLibraryFromBytes(const QByteArray &LibBytes, const QByteArray &ListBytes, const QString &FileName,
                           Timagelib2026 &Lib, QStringList &List);
// Reads FileName and its list; all or nothing, as above. An interrupted save
// of the pair is first finished or undone.
void LoadPhotoLibrary(const QString &FileName, Timagelib2026 &Lib, QStringList &List);
// Writes both files as one set: stopped at any moment, the folder holds the old
// pair or the new one, whole. Throws Exception naming the file and the
// system's reason, with the old pair kept.
void SavePhotoLibrary(const QString &FileName, const Timagelib2026 &Lib, const QStringList &List);

// The sample of one photo: read upright, its centred square scaled to
// PatSize x PatSize. False with *Error set when the photo cannot be read.
bool SamplePhotoFile(const QString &FileName, int32_t PatSize, tSSData &Sample, QString *Error);

// Samples of every file of Files, read and scaled on Threads cores (0: all);
// the samples are those of SamplePhotoFile one by one. Progress runs on the
// calling thread while the others work, with the number done and the newest
// sample (nullptr at the start). When a photo cannot be read the build stops,
// Samples is left empty and the result is the message naming that photo
// (the first in list order among those tried); an empty text otherwise.
QString SamplePhotoFiles(const QStringList &Files, int32_t PatSize, std::vector<tSSData> &Samples, int Threads = 0,
                         const std::function<void(int Done, const tSSData *Newest)> &Progress = {});
