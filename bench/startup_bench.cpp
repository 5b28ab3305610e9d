// Start-up time and peak memory of the program against an empty Qt main
// window, each started as a fresh process.
#include <benchmark/benchmark.h>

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

BENCHMARK(BM_StartEmptyMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_StartKelmora)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelmora::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"BM_StartKelmora", "BM_StartEmptyMainWindow"}});
    reporter.PrintRatios({{"BM_StartKelmora", "BM_StartEmptyMainWindow"}}, "peak_rss_kib");
    benchmark::Shutdown();
    return 0;
}
