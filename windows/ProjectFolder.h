// A project folder read and checked whole, before it replaces the open project.
#pragma once

#include "FileSet.h"
#include "OODrawing.h"
#include "PictureFile.h"
#include "uTileMosaic2026.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

inline const QString PrjcfgFile = QStringLiteral("Prjcfg.dat");
inline const QString OrgPictureFile = QStringLiteral("mainsource_org.png");
inline const QString ReadyPictureFile = QStringLiteral("mainsource_Ready.png");
inline const QString VectorFile = QStringLiteral("vector.VLdata");
inline const QString CellPlanFile = QStringLiteral("cellplan.Celldata");
// The five files of a project, in the order they are read.
inline const QStringList ProjectFileNames = {PrjcfgFile, OrgPictureFile, ReadyPictureFile, VectorFile, CellPlanFile};

struct TProjectFolder {
    Tprjcfg Cfg;
    QImage Org;    // empty when the folder has none
    QImage Ready;  // empty when the folder has none; else of the configuration's size
    QImage Edge;   // the edges of Ready, in the plain form only (OneAtATime)
    TFileStamp OrgFile, ReadyFile;         // the files they came from
    std::optional<QByteArray> Drawing;     // checked "vector.VLdata" bytes; none: the fresh drawing
    std::vector<TSimpleCell> Cells;        // checked; none when the plan is missing
    QStringList Missing;                   // a sentence for each file missing or unusable
};

// "The project in "<Folder>" was not loaded. <why>", the message of a refused folder.
[[noreturn]] void RefuseProjectFolder(const QString &Folder, const QString &Why);

// Finishes or undoes an interrupted save of Folder, then reads and checks
// every file there; nothing of the open project is touched. A missing drawing
// or cell plan, and a missing or unusable picture, are left out and named in
// Missing. A folder that cannot be loaded throws the Exception of
// RefuseProjectFolder. The two pictures are read side by side, and the drawing
// and the cell plan beside them; OneAtATime: one file after the other, and
// the edges of the cropped picture made as well (the plain form).
TProjectFolder ReadProjectFolder(const QString &Folder, bool OneAtATime = false);
