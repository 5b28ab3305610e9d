// Start-up time and peak memory of the program against two floors, each
// started as a fresh process: an empty Qt main window, and the least any Qt
// program that shows text pays (a main window with a menu bar and a label,
// the font system included).
#include <benchmark/benchmark.h>

#include <vector>

#include <chrono>
#include <cstdlib>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "ratio_reporter.h"

extern char** environ;

namespace {

void Launch(benchmark::State& state, const char* program) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    double peakKiB = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        char* argv[] = {const_cast<char*>(program), nullptr};
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) std::abort();
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::abort();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        peakKiB += static_cast<double>(usage.ru_maxrss);
    }
    state.counters["peak_rss_kib"] = peakKiB / static_cast<double>(state.iterations());
}

void BM_StartKelmora(benchmark::State& state) { Launch(state, KELMORA_PROBE); }
void BM_StartEmptyMainWindow(benchmark::State& state) { Launch(state, EMPTY_WINDOW_PROBE); }
void BM_StartTextFloor(benchmark::State& state) { Launch(state, TEXT_FLOOR_PROBE); }

BENCHMARK(BM_StartEmptyMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_StartTextFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_StartKelmora)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    // Repetitions of the subjects and their baselines take turns, so that a
    // busy moment of the machine falls on all of them alike.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    kelmora::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"BM_StartKelmora", "BM_StartTextFloor"},
                          {"BM_StartKelmora", "BM_StartEmptyMainWindow"}});
    reporter.PrintRatios({{"BM_StartKelmora", "BM_StartTextFloor"},
                          {"BM_StartKelmora", "BM_StartEmptyMainWindow"}},
                         "peak_rss_kib");
    reporter.PrintDifference("BM_StartKelmora", "BM_StartTextFloor", "peak_rss_kib");
    benchmark::Shutdown();
    return 0;
}
