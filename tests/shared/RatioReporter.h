// A console reporter that keeps each benchmark's median (or single run), wall
// and CPU, so that a program can print its ratios to the plain form after the run.
#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> realTime;
    std::map<std::string, double> cpuTime;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (!r.error_occurred && (r.aggregate_name.empty() || r.aggregate_name == "median")) {
                realTime[r.run_name.str()] = r.GetAdjustedRealTime();
                cpuTime[r.run_name.str()] = r.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // "plain / Name: a x in real time, b x in CPU time" for every run whose name starts with Prefix.
    void PrintRatios(const std::string &Plain, const std::string &Prefix)
    {
        const auto plain = realTime.find(Plain);
        if (plain == realTime.end())
            return;
        for (const auto &[name, t] : realTime)
            if (name != Plain && name.rfind(Prefix, 0) == 0 && t > 0 && cpuTime[name] > 0)
                std::printf("plain / %s: %.2fx in real time, %.2fx in CPU time of all threads\n", name.c_str(),
                            plain->second / t, cpuTime[Plain] / cpuTime[name]);
    }
};

// The machine's load averages (1, 5, 15 minutes) as /proc/loadavg gives them.
inline std::string LoadAverage()
{
    std::string s;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        char buf[128] = {};
        if (std::fgets(buf, sizeof buf, f))
            s = buf;
        std::fclose(f);
    }
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}
