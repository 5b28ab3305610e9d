// Writing and reading a full vault against writing and reading the same
// bytes raw: written with the same durability steps, read with read().
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ratio_reporter.h"
#include "scratch_folder.h"
#include "secure_memory.h"
#include "vault_file.h"
#include "vault_io.h"

using namespace kelmora;

namespace {

const std::string kPassword = "16 Zeichen lang!";


TVaultStore& FullStore() {
    static auto store = [] {
        auto s = MakeSecure<TVaultStore>();
        std::string v(255, ' ');
        for (int32_t n = 0; n < kValueCount; ++n) {
            for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<char>(32 + (n + i) % 200);
            s->SetByIndex(n, v);
        }
        return s;
    }();
    return *store;
}

const std::vector<uint8_t>& RawBytes() {
    static const std::vector<uint8_t> bytes = EncodeVault(FullStore(), kPassword);
    return bytes;
}

// The same bytes with exactly the steps the vault writer takes (unnamed
// temporary file, write, sync, name, rename, sync the folder, and the look
// for leftovers of crashed saves): what remains is the cost of scrambling.
void WriteRaw(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!SaveFileAtomically(path, bytes)) std::abort();
}

std::size_t ReadRaw(const std::string& path, std::vector<uint8_t>& buffer) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) std::abort();
    std::size_t got = 0;
    for (ssize_t n; (n = read(fd, buffer.data() + got, buffer.size() - got)) > 0;) got += n;
    close(fd);
    return got;
}

void BM_WriteVault(benchmark::State& state) {
    const std::string path = bench::ScratchFolder() + "/vault.kel";
    for (auto _ : state)
        if (WriteVaultFile(path, FullStore(), kPassword) != TWriteResult::Created) std::abort();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(RawBytes().size()));
}

void BM_WriteRaw(benchmark::State& state) {
    const std::string path = bench::ScratchFolder() + "/raw.bin";
    for (auto _ : state) WriteRaw(path, RawBytes());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(RawBytes().size()));
}

void BM_ReadVault(benchmark::State& state) {
    const std::string path = bench::ScratchFolder() + "/vault-read.kel";
    WriteRaw(path, RawBytes());
    auto store = MakeSecure<TVaultStore>();
    for (auto _ : state)
        if (ReadVaultFile(path, kPassword, *store) != TReadResult::Loaded) std::abort();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(RawBytes().size()));
}

void BM_ReadRaw(benchmark::State& state) {
    const std::string path = bench::ScratchFolder() + "/raw-read.bin";
    WriteRaw(path, RawBytes());
    std::vector<uint8_t> buffer(kMaxVaultFileSize);
    for (auto _ : state) benchmark::DoNotOptimize(ReadRaw(path, buffer));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(RawBytes().size()));
}

// Fifteen repetitions each, taking turns: on a shared machine a busy moment
// spoils a few of them, and the medians leave those out.
BENCHMARK(BM_WriteVault)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly();
BENCHMARK(BM_WriteRaw)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly();
BENCHMARK(BM_ReadVault)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly();
BENCHMARK(BM_ReadRaw)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    kelmora::bench::RunInTurns(argc, argv,
                               {{"BM_WriteVault", "BM_WriteRaw"}, {"BM_ReadVault", "BM_ReadRaw"}});
    kelmora::bench::RemoveScratchFolder();
    return 0;
}
