// Start-up time and peak memory of the program against two floors, each
// started as a fresh process: an empty Qt main window, and the least any Qt
// program that shows text pays (a main window with a menu bar and a label,
// the font system included). Start-up runs from the spawn until the probe
// reports its first frame drawn and its event loop idle; the time to the
// process's end is reported beside it.
//
// Each round starts the three probes one after the other, in turns, so
// that a busy moment of the machine falls on neighbours alike; the ratios
// are the medians of the rounds' own ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "idle_signal_fd.h"

extern char** environ;

namespace {

struct TLaunch {
    double shownMs;
    double exitMs;
    double peakKiB;
};

TLaunch Launch(const char* program) {
    int idlePipe[2];
    if (pipe2(idlePipe, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, idlePipe[1], kelmora::bench::kIdleSignalFd);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program), nullptr};
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(idlePipe[1]);
    char idle = 0;
    if (read(idlePipe[0], &idle, 1) != 1) std::abort();  // ended without being idle
    const auto shown = std::chrono::steady_clock::now();
    close(idlePipe[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    const auto end = std::chrono::steady_clock::now();
    using Ms = std::chrono::duration<double, std::milli>;
    return {Ms(shown - start).count(), Ms(end - start).count(), static_cast<double>(usage.ru_maxrss)};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : (n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

enum { kKelmora, kTextFloor, kEmpty, kProbes };
const char* const kPrograms[kProbes] = {KELMORA_PROBE, TEXT_FLOOR_PROBE, EMPTY_WINDOW_PROBE};

void BM_StartUp(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<TLaunch> launches[kProbes];
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < kProbes; ++k) {
            const int probe = (turn + k) % kProbes;
            launches[probe].push_back(Launch(kPrograms[probe]));
        }
        ++turn;
    }
    const auto field = [&](int probe, double TLaunch::*what) {
        std::vector<double> v;
        for (const TLaunch& l : launches[probe]) v.push_back(l.*what);
        return v;
    };
    const auto pairedRatio = [&](int subject, int baseline, double TLaunch::*what) {
        std::vector<double> v;
        for (std::size_t i = 0; i < launches[subject].size(); ++i)
            v.push_back(launches[subject][i].*what / (launches[baseline][i].*what));
        return Median(v);
    };
    state.counters["kelmora_ms"] = Median(field(kKelmora, &TLaunch::shownMs));
    state.counters["text_floor_ms"] = Median(field(kTextFloor, &TLaunch::shownMs));
    state.counters["empty_window_ms"] = Median(field(kEmpty, &TLaunch::shownMs));
    state.counters["ratio_to_text_floor"] = pairedRatio(kKelmora, kTextFloor, &TLaunch::shownMs);
    state.counters["ratio_to_empty_window"] = pairedRatio(kKelmora, kEmpty, &TLaunch::shownMs);
    state.counters["ratio_to_text_floor_until_exit"] =
        pairedRatio(kKelmora, kTextFloor, &TLaunch::exitMs);
    state.counters["kelmora_peak_kib"] = Median(field(kKelmora, &TLaunch::peakKiB));
    state.counters["text_floor_peak_kib"] = Median(field(kTextFloor, &TLaunch::peakKiB));
    state.counters["peak_kib_above_text_floor"] =
        state.counters["kelmora_peak_kib"] - state.counters["text_floor_peak_kib"];
}

BENCHMARK(BM_StartUp)->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
