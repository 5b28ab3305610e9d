// Prints each benchmark as usual, then the ratios of named pairs measured
// in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kelmora::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration && r.aggregate_name != "median") continue;
            auto& s = stats_[BaseName(r.benchmark_name())];
            s.time = r.GetAdjustedRealTime();
            for (const auto& [name, counter] : r.counters) s.counters[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints value(subject) / value(baseline) for the pairs; "time" or a
    // counter's name selects what is compared.
    void PrintRatios(const std::vector<std::pair<std::string, std::string>>& pairs,
                     const std::string& what = "time") const {
        for (const auto& [subject, baseline] : pairs) {
            const double a = Value(subject, what);
            const double b = Value(baseline, what);
            if (a <= 0 || b <= 0) continue;
            std::printf("ratio %-8s %-28s / %-28s = %.3f\n", what.c_str(), subject.c_str(),
                        baseline.c_str(), a / b);
        }
    }

private:
    struct Stats {
        double time = 0;
        std::map<std::string, double> counters;
    };

    static std::string BaseName(const std::string& name) { return name.substr(0, name.find('/')); }

    double Value(const std::string& name, const std::string& what) const {
        const auto it = stats_.find(name);
        if (it == stats_.end()) return 0;
        if (what == "time") return it->second.time;
        const auto c = it->second.counters.find(what);
        return c == it->second.counters.end() ? 0 : c->second;
    }

    std::map<std::string, Stats> stats_;
};

// Runs the benchmarks with the command line's options and prints the
// ratios of the pairs. Repetitions of the subjects and their baselines take
// turns, so that a busy moment of the machine falls on all of them alike.
inline void RunInTurns(int argc, char** argv,
                       const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(pairs);
    benchmark::Shutdown();
}

}  // namespace kelmora::bench
