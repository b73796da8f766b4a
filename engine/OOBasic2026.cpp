/*
 * Sets up the working folder tree under the documents folder and holds the program-wide scales and
 * display options. BuildAppFolders clears the last problem, derives each folder path from the root
 * and creates it. A folder that cannot be made does not stop the others; the first failure's
 * message is kept for AppFoldersProblem. An override set through SetDocumentsFolderOverride before
 * BuildAppFolders replaces the platform documents location, which itself falls back to the home
 * folder.
 */
#include "OOBasic2026.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString RootFolder;
QString DebugFolder;
QString TileLibFolder;
QString PatternFolder;
QString ProjectsFolder;
QString WorkplanFolder;
QString ExtraTileLibFolder;

float ScreenScale = 1.0f;
float WorkScale = 2.0f;
// 0.5 is 1 / 2.0, the reciprocal of WorkScale's starting value.
float WorkScaleInv = 0.5f;

TdisplayOption DisplayOption;

namespace {
QString &documentsOverride()
{
    // A function-local static, built on first use; empty means no override is set.
    static QString s;
    return s;
}

QString &foldersProblem()
{
    static QString s;
    return s;
}

// What keeps path from being made: the nearest part of it that exists.
QString whyNotMade(const QString &path)
{
    QString blocker = QFileInfo(path).absoluteFilePath();
    // Walks up the parents until one exists; the root's absolutePath is the root itself, which
    // ends the walk.
    while (!QFileInfo::exists(blocker)) {
        const QString up = QFileInfo(blocker).absolutePath();
        if (up == blocker)
            break;
        blocker = up;
    }
    const QFileInfo b(blocker);
    if (b.exists() && !b.isDir())
        return QStringLiteral("The working folder \"%1\" cannot be made: \"%2\" is a file, not a folder.")
            .arg(path, blocker);
    if (b.exists() && !b.isWritable())
        return QStringLiteral("The working folder \"%1\" cannot be made: \"%2\" cannot be written to.")
            .arg(path, blocker);
    return QStringLiteral("The working folder \"%1\" cannot be made.").arg(path);
}

// The next folders are still tried; the first failure is kept to be reported.
void ensureFolder(const QString &path)
{
    // An existing folder needs no mkpath; mkpath also makes every missing parent.
    if (QFileInfo(path).isDir() || QDir().mkpath(path))
        return;
    if (foldersProblem().isEmpty())
        foldersProblem() = whyNotMade(path);
}
}  // namespace

QString PathJoin(const QString &a, const QString &b)
{
    // Only one separator is dropped: ("a/", "/b") gives "a/b", ("a", "b") gives "a/b", and an
    // empty a returns b as it is.
    if (a.isEmpty())
        return b;
    if (a.endsWith(QLatin1Char('/')))
        return b.startsWith(QLatin1Char('/')) ? a + b.mid(1) : a + b;
    return b.startsWith(QLatin1Char('/')) ? a + b : a + QLatin1Char('/') + b;
}

QString DocumentsFolder()
{
    if (!documentsOverride().isEmpty())
        return documentsOverride();
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath();
    return docs;
}

void SetDocumentsFolderOverride(const QString &folder) { documentsOverride() = folder; }

void InitAppFolders() { BuildAppFolders(); }

QString AppFoldersProblem() { return foldersProblem(); }

void BuildAppFolders()
{
    foldersProblem().clear();
    RootFolder = PathJoin(DocumentsFolder(), QStringLiteral("Quorvani 2026"));
    DebugFolder = PathJoin(RootFolder, QStringLiteral("debug"));
    ensureFolder(DebugFolder);  // with its parents: creates RootFolder on a first run
    TileLibFolder = PathJoin(RootFolder, QStringLiteral("Tilelibs"));
    ensureFolder(TileLibFolder);
    PatternFolder = PathJoin(RootFolder, QStringLiteral("Patterns"));
    ensureFolder(PatternFolder);
    // Projects and Workplans are made absolute; the other folders keep the form the documents
    // folder has.
    ProjectsFolder = QFileInfo(PathJoin(RootFolder, QStringLiteral("Projects"))).absoluteFilePath();
    ensureFolder(ProjectsFolder);
    WorkplanFolder = QFileInfo(PathJoin(RootFolder, QStringLiteral("Workplans"))).absoluteFilePath();
    ensureFolder(WorkplanFolder);
}

QString SizeUnitName(int32_t unit)
{
    // Unit codes 0, 1 and 2; any other value gives "Unknown".
    switch (unit) {
    case 0: return QStringLiteral("mm");
    case 1: return QStringLiteral("inch");
    case 2: return QStringLiteral("pixel");
    default: return QStringLiteral("Unknown");
    }
}

// Value-initialising brings back every default member value of TdisplayOption.
void SetDefaultDisplayOption() { DisplayOption = TdisplayOption{}; }
