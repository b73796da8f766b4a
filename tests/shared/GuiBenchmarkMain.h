// main() of a benchmark program that needs the platform's picture plug-ins and
// fonts: a GUI application object (offscreen unless a platform is named).
#pragma once

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <functional>

// Runs the program's benchmarks through Reporter (the console's when null),
// then After while the application object still lives.
inline int RunGuiBenchmarks(int argc, char **argv, benchmark::BenchmarkReporter *Reporter = nullptr,
                            const std::function<void()> &After = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (Reporter)
        benchmark::RunSpecifiedBenchmarks(Reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    if (After)
        After();
    benchmark::Shutdown();
    return 0;
}
