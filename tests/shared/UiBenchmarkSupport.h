// Shared by the benchmarks that drive the program's windows (offscreen): a
// documents folder in a temporary place, dialogs answered from queues, and
// the program started with its main window shown.
#pragma once

#include "AppHandler.h"
#include "DialogSeam.h"
#include "OOBasic2026.h"
#include "Random.h"
#include "Startup.h"
#include "Unit1.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

inline QTemporaryDir &Temp()
{
    static QTemporaryDir dir;
    return dir;
}

inline TScriptedDialogs &Answers()
{
    static TScriptedDialogs d;
    return d;
}

[[noreturn]] inline void Fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The machine's load over the last minute, for the report beside the times.
inline double LoadAverage()
{
    double one = -1.0;
    if (std::FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &one) != 1)
            one = -1.0;
        std::fclose(f);
    }
    return one;
}

// The repaint that the command asked for.
inline void Settle() { QCoreApplication::processEvents(); }

// main() of such a benchmark program.
inline int RunUiBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    if (!Temp().isValid())
        Fail("no temporary folder");
    SetDocumentsFolderOverride(Temp().path());
    SetDialogs(&Answers());
    CreateAllWindows();
    Form1->show();
    Settle();
    platform::Randomize(7);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
