// Working folders, scales and display options shared by the whole program.
#pragma once

#include "PlatformTypes.h"
#include <QString>

struct TdisplayOption {
    bool showlineid = false;
    bool showgrid = true;
    float CrackPathDrawSize = 2.0f;
    TAlphaColor ColorLineBasic = 0xFF000000;
    TAlphaColor ColorLineBorder = 0xFF191970;
    TAlphaColor ColorLineSelected = 0xFF00FF00;
    TAlphaColor ColorLineRegionSelected = 0xFF00FF00;
    TAlphaColor ColorLineSingleHead = 0xFFEE82EE;
};

extern QString RootFolder;
extern QString DebugFolder;
extern QString TileLibFolder;
extern QString PatternFolder;
extern QString ProjectsFolder;
extern QString WorkplanFolder;
extern QString ExtraTileLibFolder;

extern float ScreenScale;
extern float WorkScale;
extern float WorkScaleInv;

extern TdisplayOption DisplayOption;

// Joins with one separator, never doubling it.
QString PathJoin(const QString &a, const QString &b);

// The documents folder the tree lives in; tests point it elsewhere.
QString DocumentsFolder();
void SetDocumentsFolderOverride(const QString &folder);

void InitAppFolders();
void BuildAppFolders();
// Why the last BuildAppFolders left a working folder missing, naming the folder
// and what stands in its way; empty when every folder is there.
QString AppFoldersProblem();
QString SizeUnitName(int32_t unit);
void SetDefaultDisplayOption();
