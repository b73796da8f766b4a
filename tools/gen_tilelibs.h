// The sample tile libraries that ship inside the program.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

struct TGenFile {
    QString name;  // path inside the archive, "/" separated
    QByteArray data;
};

// Every file of the four sample libraries plus "Tilelibs/info.ini", ready to be zipped.
// The output depends only on fixed seeds, so two builds give the same bytes.
std::vector<TGenFile> MakeSampleTileLibs();
