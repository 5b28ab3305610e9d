// A folder of the benchmark's own for the files it writes: under
// $KELMORA_BENCH_DIR, else the working folder, made on first use.
#pragma once

#include <cstdlib>
#include <string>

namespace kelmora::bench {

inline std::string ScratchFolder() {
    static const std::string dir = [] {
        const char* base = std::getenv("KELMORA_BENCH_DIR");
        std::string tmpl = std::string(base != nullptr ? base : ".") + "/kelmora-bench-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        return tmpl;
    }();
    return dir;
}

// Removes it with everything in it.
inline void RemoveScratchFolder() { std::system(("rm -rf '" + ScratchFolder() + "'").c_str()); }

}  // namespace kelmora::bench
