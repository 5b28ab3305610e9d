/*
 * Merges two vault stores value by value. One loop walks every value number, asks a decision
 * whether to keep here, take there or mark a conflict, copies that side's value into merged and
 * lists the number. With a base, a side still equal to the base yields to the other; without one,
 * an empty value yields to a filled one.
 */
#include "vault_merge.h"

namespace kelmora {
namespace {

enum class Take { Here, There, Conflict };

// Decided from the three values before anything is written at place n;
// writing n changes no other place.
template <class Decide>
TMergeResult Merge(const TVaultStore& here, const TVaultStore& there, TVaultStore& merged,
                   Decide decide) {
    TMergeResult result;
    for (int32_t n = 0; n < kValueCount; ++n) {
        const Take take = decide(n);
        const TVaultStore& from = take == Take::There ? there : here;
        // When merged is the source store itself, the write is skipped.
        if (&merged != &from) merged.SetByIndex(n, from.GetByIndex(n));
        if (take == Take::There) result.fromThere.push_back(n);
        if (take == Take::Conflict) result.conflicts.push_back(n);
    }
    return result;
}

}  // namespace

TMergeResult MergeVaults(const TVaultStore& base, const TVaultStore& here,
                         const TVaultStore& there, TVaultStore& merged) {
    return Merge(here, there, merged, [&](int32_t n) {
        const std::string_view b = base.GetByIndex(n);
        const std::string_view h = here.GetByIndex(n);
        const std::string_view t = there.GetByIndex(n);
        // Example: base "a", here "b", there "a" keeps "b"; base "a", here "a", there "c" takes
        // "c".
        if (h == t || t == b) return Take::Here;
        if (h == b) return Take::There;
        return Take::Conflict;
    });
}

TMergeResult MergeVaultsWithoutBase(const TVaultStore& here, const TVaultStore& there,
                                    TVaultStore& merged) {
    return Merge(here, there, merged, [&](int32_t n) {
        const std::string_view h = here.GetByIndex(n);
        const std::string_view t = there.GetByIndex(n);
        if (h.empty() && !t.empty()) return Take::There;
        if (h != t && !t.empty()) return Take::Conflict;
        return Take::Here;
    });
}

}  // namespace kelmora
