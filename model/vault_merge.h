// Merging two versions of a vault value by value. Every value sits at a
// fixed place (3,906 of them), so a value one side changed is taken from
// that side, and only a value both sides changed, each differently, needs
// a person's choice.
#pragma once

#include <cstdint>
#include <vector>

#include "vault_store.h"

namespace kelmora {

struct TMergeResult {
    // Value numbers where both sides changed the value, differently; the
    // merged store holds this side's value there until a person chooses.
    std::vector<int32_t> conflicts;
    // Value numbers of the merged store that came from the other side, in
    // store order.
    std::vector<int32_t> fromThere;
};

// Each value is judged before merged is written at that place, so merged
// may be any of the inputs.

// Three ways: base B (what both started from), here H, there T. H = T:
// that; H = B: T (changed there only); T = B: H (changed here only); else
// a conflict.
TMergeResult MergeVaults(const TVaultStore& base, const TVaultStore& here,
                         const TVaultStore& there, TVaultStore& merged);

// Without a common base (another vault file, a sync tool's copy): equal,
// nothing to do; empty here and filled there, taken; filled here and empty
// there, kept; both filled and different, a conflict.
TMergeResult MergeVaultsWithoutBase(const TVaultStore& here, const TVaultStore& there,
                                    TVaultStore& merged);

}  // namespace kelmora
