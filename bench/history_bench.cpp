// Values with history (.kelx version 3) against the same values without
// (version 2): opening a vault in which every value changed ten times,
// merging two such copies, and the file's size per change. The key is
// derived with the smallest cost, so that what is compared is the content.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>

#include "encrypted_vault.h"
#include "ratio_reporter.h"
#include "scratch_folder.h"
#include "secure_memory.h"
#include "vault_history.h"
#include "vault_io.h"

using namespace kelmora;

namespace {

constexpr int kChanges = 10;
const std::string kPassword = "16 Zeichen lang!";


std::string Value(int32_t n, int round, std::size_t length) {
    std::string v(length, ' ');
    for (std::size_t i = 0; i < length; ++i) v[i] = static_cast<char>(33 + (n * 7 + round * 13 + i) % 90);
    return v;
}

// A copy of a vault with every value filled, each changed kChanges times
// (saved after each round).
struct TCopy {
    SecurePtr<TVaultStore> texts = MakeSecure<TVaultStore>();
    TVaultHistory history;
};

void Fill(TCopy& copy, std::size_t length, int rounds, int firstRound = 0) {
    auto before = MakeSecure<TVaultStore>();
    *before = *copy.texts;
    for (int r = firstRound; r < firstRound + rounds; ++r) {
        for (int32_t n = 0; n < kValueCount; ++n) copy.texts->SetByIndex(n, Value(n, r, length));
        RecordChanges(copy.history, *before, *copy.texts);
        *before = *copy.texts;
    }
}

struct TFiles {
    std::string v2, v3;
    TCopy here, there;
};

// Values of 255 characters (the most a value holds) and of 16 (a usual
// password).
const TFiles& Files(std::size_t length) {
    static std::map<std::size_t, TFiles> made;
    auto [it, fresh] = made.try_emplace(length);
    TFiles& f = it->second;
    if (!fresh) return f;
    SetKdfParamsForTesting(TKdfParams{1, kKdfMinMemKiB});
    Fill(f.here, length, kChanges);
    f.v2 = bench::ScratchFolder() + "/v2-" + std::to_string(length) + ".kelx";
    f.v3 = bench::ScratchFolder() + "/v3-" + std::to_string(length) + ".kelx";
    const TKelxSealer sealer(kPassword, SaveKdfParams());
    if (!SaveFileAtomically(f.v2, sealer.Seal(*f.here.texts, nullptr, 2)) ||
        !SaveFileAtomically(f.v3, sealer.Seal(*f.here.texts, &f.here.history, 3)))
        std::abort();
    // The other copy changed every value once more.
    *f.there.texts = *f.here.texts;
    f.there.history.CopyFrom(f.here.history);
    Fill(f.there, length, 1, kChanges);
    return f;
}

off_t SizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

void Open(benchmark::State& state, bool withHistory, std::size_t length) {
    const TFiles& f = Files(length);
    const std::string& path = withHistory ? f.v3 : f.v2;
    auto store = MakeSecure<TVaultStore>();
    for (auto _ : state) {
        TVaultHistory history;
        if (ReadVaultFile(path, kPassword, *store, nullptr, nullptr, &history) != TReadResult::Loaded)
            std::abort();
        benchmark::DoNotOptimize(history);
    }
    state.counters["bytes"] = static_cast<double>(SizeOf(path));
    if (withHistory)
        state.counters["bytes_per_change"] =
            static_cast<double>(SizeOf(f.v3) - SizeOf(f.v2)) / (double{kValueCount} * kChanges);
}

void BM_OpenV2Long(benchmark::State& s) { Open(s, false, 255); }
void BM_OpenV3Long(benchmark::State& s) { Open(s, true, 255); }
void BM_OpenV2Short(benchmark::State& s) { Open(s, false, 16); }
void BM_OpenV3Short(benchmark::State& s) { Open(s, true, 16); }

// The decisions and their writing, as a save onto a changed file or a
// conflict copy does them: every value newer on the other side.
void Merge(benchmark::State& state, std::size_t length) {
    const TFiles& f = Files(length);
    TCopy mine;
    for (auto _ : state) {
        state.PauseTiming();
        *mine.texts = *f.here.texts;
        mine.history.CopyFrom(f.here.history);
        state.ResumeTiming();
        const THistoryMerge m = DecideByHistory(*mine.texts, mine.history, *f.there.texts, f.there.history);
        ApplyHistoryMerge(*mine.texts, mine.history, *f.there.texts, f.there.history, m, {});
        if (m.fromThere.size() != static_cast<std::size_t>(kValueCount)) std::abort();
    }
}

void BM_MergeLong(benchmark::State& s) { Merge(s, 255); }
void BM_MergeShort(benchmark::State& s) { Merge(s, 16); }

BENCHMARK(BM_OpenV2Long)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_OpenV3Long)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_OpenV2Short)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_OpenV3Short)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_MergeLong)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_MergeShort)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    kelmora::bench::RunInTurns(argc, argv,
                               {{"BM_OpenV3Long", "BM_OpenV2Long"}, {"BM_OpenV3Short", "BM_OpenV2Short"}});
    kelmora::bench::RemoveScratchFolder();
    return 0;
}
