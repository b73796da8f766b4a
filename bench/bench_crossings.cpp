// Crossing search of one commit: a 100-node curve across a drawing of 10000
// short paths, with the bounds prefilter and with the full search.
#include "ooGlassCrack.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>

namespace {

// The one scene both searches run on: a group holding MaxCrackPaths short paths, and one long
// curve to cross them.
struct Scene {
    std::unique_ptr<TCrackPathGroup> group = std::make_unique<TCrackPathGroup>();
    TcrackPathA curve = InitCrackPath();

    // The fixed seed gives every run the same paths. Each path starts at a random point and takes
    // 9 steps of length 8 in random directions, so it reaches at most 9 x 8 = 72 units from its
    // start.
    Scene()
    {
        // 10000 short wandering paths of 10 nodes over a 4000 x 4000 picture.
        std::mt19937 rng(2026);
        std::uniform_real_distribution<float> pos(0.0f, 4000.0f);
        std::uniform_real_distribution<float> turn(-3.14159f, 3.14159f);
        // Every slot of the group is filled, so the count is the full capacity.
        group->ct = MaxCrackPaths;
        for (int j = 0; j < MaxCrackPaths; ++j) {
            TcrackPathA &p = group->cp[j];
            p = InitCrackPath();
            // Paths get ids 0 to MaxCrackPaths - 1 and the curve gets MaxCrackPaths, so no id is
            // shared.
            p.cpid = j;
            p.ct = 10;
            p.pn[0].Pos = TPointF(pos(rng), pos(rng));
            for (int k = 1; k < 10; ++k) {
                const float a = turn(rng);
                p.pn[k].Pos = TPointF(p.pn[k - 1].Pos.X + 8.0f * std::cos(a), p.pn[k - 1].Pos.Y + 8.0f * std::sin(a));
            }
        }
        // A smooth wave across the middle, as a committed spline gives.
        curve.cpid = MaxCrackPaths;
        curve.ct = 100;
        // x runs from 100 to 100 + 38 x 99 = 3862, inside the 4000-wide picture, while y swings
        // 150 either side of 2000.
        for (int k = 0; k < 100; ++k) {
            const float x = 100.0f + 38.0f * float(k);
            curve.pn[k].Pos = TPointF(x, 2000.0f + 150.0f * std::sin(x / 300.0f));
        }
    }
};

// Built on first call, before either timed loop, and shared by both benchmarks.
Scene &TheScene()
{
    static Scene s;
    return s;
}

// Total crossings over all batches, for the counter.
size_t CrossingCount(const std::vector<TCrossingBatch> &b)
{
    size_t n = 0;
    for (const TCrossingBatch &x : b)
        n += size_t(x.R.ct);
    return n;
}

// Batches must match in order: same path index, count and overflow flag, and the first ct result
// records byte for byte. The same crossings in another batch order count as different.
bool Same(const std::vector<TCrossingBatch> &a, const std::vector<TCrossingBatch> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].PathIndex != b[k].PathIndex || a[k].R.ct != b[k].R.ct || a[k].R.TooMany != b[k].R.TooMany ||
            std::memcmp(a[k].R.icr, b[k].R.icr, sizeof(TintercheckResult) * size_t(a[k].R.ct)) != 0)
            return false;
    return true;
}

// The full search runs once untimed as the reference. If the prefiltered result differs, the
// benchmark is skipped with an error and its loop does not run.
void BM_CommitCrossings_Prefiltered(benchmark::State &state)
{
    Scene &s = TheScene();
    const auto reference = CollectCommitCrossingsExhaustive(*s.group, s.curve);
    if (!Same(CollectCommitCrossings(*s.group, s.curve), reference))
        state.SkipWithError("prefiltered search differs from the full search");
    for (auto _ : state)
        benchmark::DoNotOptimize(CollectCommitCrossings(*s.group, s.curve));
    state.counters["crossings"] = double(CrossingCount(reference));
}
BENCHMARK(BM_CommitCrossings_Prefiltered)->Unit(benchmark::kMillisecond);

void BM_CommitCrossings_Exhaustive(benchmark::State &state)
{
    Scene &s = TheScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(CollectCommitCrossingsExhaustive(*s.group, s.curve));
}
BENCHMARK(BM_CommitCrossings_Exhaustive)->Unit(benchmark::kMillisecond);

// Prints the runs as usual and keeps their times for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Adjusted real time by run name. Runs that failed are left out, so a failed check prints no
    // ratio.
    std::map<std::string, double> realTime;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (!r.error_occurred)
                realTime[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

// A hand-written main in place of BENCHMARK_MAIN, so the reporter can keep the times. The ratio is
// printed only when both runs succeeded and the prefiltered time is above zero.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto fast = reporter.realTime.find("BM_CommitCrossings_Prefiltered");
    const auto full = reporter.realTime.find("BM_CommitCrossings_Exhaustive");
    if (fast != reporter.realTime.end() && full != reporter.realTime.end() && fast->second > 0)
        std::printf("full search / prefiltered search: %.1fx\n", full->second / fast->second);
    benchmark::Shutdown();
    return 0;
}
