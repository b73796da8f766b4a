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
float WorkScaleInv = 0.5f;

TdisplayOption DisplayOption;

namespace {
QString &documentsOverride()
{
    static QString s;
    return s;
}

// A failure is ignored on purpose: later writes into the folder fail where they happen.
void ensureFolder(const QString &path)
{
    if (!QFileInfo(path).isDir())
        QDir().mkpath(path);
}
}  // namespace

QString PathJoin(const QString &a, const QString &b)
{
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

void BuildAppFolders()
{
    RootFolder = PathJoin(DocumentsFolder(), QStringLiteral("Quorvani 2026"));
    DebugFolder = PathJoin(RootFolder, QStringLiteral("debug"));
    ensureFolder(DebugFolder);  // with its parents: creates RootFolder on a first run
    TileLibFolder = PathJoin(RootFolder, QStringLiteral("Tilelibs"));
    ensureFolder(TileLibFolder);
    PatternFolder = PathJoin(RootFolder, QStringLiteral("Patterns"));
    ensureFolder(PatternFolder);
    ProjectsFolder = QFileInfo(PathJoin(RootFolder, QStringLiteral("Projects"))).absoluteFilePath();
    ensureFolder(ProjectsFolder);
    WorkplanFolder = QFileInfo(PathJoin(RootFolder, QStringLiteral("Workplans"))).absoluteFilePath();
    ensureFolder(WorkplanFolder);
}

QString SizeUnitName(int32_t unit)
{
    switch (unit) {
    case 0: return QStringLiteral("mm");
    case 1: return QStringLiteral("inch");
    case 2: return QStringLiteral("pixel");
    default: return QStringLiteral("Unknown");
    }
}

void SetDefaultDisplayOption() { DisplayOption = TdisplayOption{}; }
