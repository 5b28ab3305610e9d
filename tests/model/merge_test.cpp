/*
 * Checks the value-by-value merges of two vault copies and the names used around them. Each merge
 * test writes its table of cases into one set of stores at indices spread far apart, runs a single
 * merge over all of them, then checks every merged text and the lists of conflicting and
 * taken-over indices. The same merge is then repeated with the target being one of its own inputs,
 * which must not change the outcome. The last two tests check the place name given to an index and
 * which file names count as a sync tool's copy of a vault.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conflict_copies.h"
#include "secure_memory.h"
#include "vault_merge.h"

namespace kelmora {
namespace {

// One value at a time at a place of its own, the rest of the vault equal on
// all sides: base, here, there, and what the merge gives.
struct Case {
    // The base text is never read by the test without a base, whose cases all leave it empty.
    const char* what;
    const char *base, *here, *there;
    const char* merged;
    // Whether this case's index must appear in the result's conflicts list and in its list of
    // values taken from there.
    bool conflict;
    bool fromThere;
};

TEST(Merge, ThreeWaysValueByValue) {
    const Case cases[] = {
        {"nobody changed it", "1234", "1234", "1234", "1234", false, false},
        {"changed here only", "1234", "4321", "1234", "4321", false, false},
        {"changed there only", "1234", "1234", "9999", "9999", false, true},
        {"both made the same change", "1234", "5555", "5555", "5555", false, false},
        {"both changed it differently", "1234", "5555", "6666", "5555", true, false},
        {"emptied there only", "1234", "1234", "", "", false, true},
        {"emptied here only", "1234", "", "1234", "", false, false},
        {"emptied here, changed there", "1234", "", "6666", "", true, false},
        {"new here only", "", "neu", "", "neu", false, false},
        {"new there only", "", "", "neu", "neu", false, true},
        {"new on both, differently", "", "hier", "dort", "hier", true, false},
        {"letter case differs", "pw", "PW", "Pw", "PW", true, false},
    };
    // The merged store starts empty, so every text checked in it was written by the merge.
    auto base = MakeSecure<TVaultStore>();
    auto here = MakeSecure<TVaultStore>();
    auto there = MakeSecure<TVaultStore>();
    auto merged = MakeSecure<TVaultStore>();
    // Values elsewhere that stay as they are.
    for (auto* s : {base.get(), here.get(), there.get()}) s->Set(8, 7, 0, "unbenutzt");
    std::vector<int32_t> conflicts;
    std::vector<int32_t> fromThere;
    int32_t n = 0;
    for (const Case& c : cases) {
        base->SetByIndex(n, c.base);
        here->SetByIndex(n, c.here);
        there->SetByIndex(n, c.there);
        // Indices are pushed in ascending order, so the whole-vector comparisons below also
        // require the merge to report its indices in that order and nothing else.
        if (c.conflict) conflicts.push_back(n);
        if (c.fromThere) fromThere.push_back(n);
        // Twelve cases at steps of 97 use indices 0 to 1067, one each, so no case overwrites
        // another.
        n += 97;  // spread over categories and fields
    }
    const TMergeResult result = MergeVaults(*base, *here, *there, *merged);
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(merged->GetByIndex(n), c.merged);
        n += 97;
    }
    // A conflict keeps the text from here, as the cases show, so only the lists tell a conflict
    // apart from a plain change made here.
    EXPECT_EQ(result.conflicts, conflicts);
    EXPECT_EQ(result.fromThere, fromThere);
    EXPECT_EQ(merged->Get(8, 7, 0), "unbenutzt");

    // Merged into any of the inputs itself: the same result.
    for (const char* into : {"base", "here", "there"}) {
        SCOPED_TRACE(into);
        auto b = MakeSecure<TVaultStore>(), h = MakeSecure<TVaultStore>(), t = MakeSecure<TVaultStore>();
        *b = *base, *h = *here, *t = *there;
        // The target is the very store being read as one input, so the merge must give the same
        // texts and lists even while it overwrites that input.
        TVaultStore& target = std::string(into) == "base" ? *b : std::string(into) == "here" ? *h : *t;
        const TMergeResult again = MergeVaults(*b, *h, *t, target);
        EXPECT_TRUE(target == *merged);
        EXPECT_EQ(again.conflicts, conflicts);
        EXPECT_EQ(again.fromThere, fromThere);
    }
}

TEST(Merge, WithoutABaseEmptyGivesWayAndDifferencesAreAsked) {
    const Case cases[] = {
        {"equal", "", "1234", "1234", "1234", false, false},
        {"both empty", "", "", "", "", false, false},
        {"empty here, filled there", "", "", "dort", "dort", false, true},
        {"filled here, empty there", "", "hier", "", "hier", false, false},
        {"different", "", "hier", "dort", "hier", true, false},
    };
    auto here = MakeSecure<TVaultStore>();
    auto there = MakeSecure<TVaultStore>();
    auto merged = MakeSecure<TVaultStore>();
    std::vector<int32_t> conflicts;
    std::vector<int32_t> fromThere;
    // Five cases at 5, 306, 607, 908 and 1209; every other index is empty in both stores, so it
    // counts as equal and stays out of both lists.
    int32_t n = 5;
    for (const Case& c : cases) {
        here->SetByIndex(n, c.here);
        there->SetByIndex(n, c.there);
        if (c.conflict) conflicts.push_back(n);
        if (c.fromThere) fromThere.push_back(n);
        n += 301;
    }
    // Without a base, an empty text gives way to a filled one, and two different filled texts keep
    // the one from here and are listed as a conflict.
    const TMergeResult result = MergeVaultsWithoutBase(*here, *there, *merged);
    n = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(merged->GetByIndex(n), c.merged);
        n += 301;
    }
    EXPECT_EQ(result.conflicts, conflicts);
    EXPECT_EQ(result.fromThere, fromThere);

    // Into there itself, as a caller keeping the other file's store would:
    // every conflict is still found (once lost, as here was written over
    // there before the two were compared).
    for (const bool intoHere : {false, true}) {
        SCOPED_TRACE(intoHere ? "into here" : "into there");
        auto h = MakeSecure<TVaultStore>(), t = MakeSecure<TVaultStore>();
        *h = *here, *t = *there;
        const TMergeResult again = MergeVaultsWithoutBase(*h, *t, intoHere ? *h : *t);
        // The copy that served as target is compared, since the other input is left as it was.
        EXPECT_TRUE((intoHere ? *h : *t) == *merged);
        EXPECT_EQ(again.conflicts, conflicts);
        EXPECT_EQ(again.fromThere, fromThere);
    }
}

TEST(Merge, PlacesAreNamedAsTheSearchNamesThem) {
    // The expected names are compared byte for byte, so each part and the separator between them
    // must match exactly.
    EXPECT_EQ(PlaceOfValue((1 * 31 + 2) * 7 + 1), "Online-Pa\xDFw\xF6rter \x9B T-Online \x9B Pa\xDF" "wort");
    // A slot the catalogue does not show is still told apart.
    EXPECT_EQ(PlaceOfValue((8 * 31 + 7) * 7 + 0), "Handy \x9B Eintrag 8 \x9B Pin1");
}

// Sync tools' copies of tresor.kelx (and of a name without extension), and
// names that only look like them.
TEST(ConflictCopies, TheFormsEachToolWritesAndNearMisses) {
    // The near misses show the rules: the device ID must be upper case, the date must have eight
    // digits, the extension must be the vault's own, and the dot in "tres.r" matches only a dot.
    struct Name {
        const char* name;
        const char* vault;
        bool copy;
    } names[] = {
        {"tresor.sync-conflict-20261213-094512-D4LGQYW.kelx", "tresor.kelx", true},
        {"tresor.sync-conflict-20160322-102930.kelx", "tresor.kelx", true},  // before device IDs
        {"tresor (conflicted copy 2026-12-13 094512).kelx", "tresor.kelx", true},
        {"tresor (conflicted copy anna 2026-12-13 094512).kelx", "tresor.kelx", true},
        {"tresor (Anna's conflicted copy 2026-12-13).kelx", "tresor.kelx", true},
        {"tresor (Anna's conflicted copy 2026-12-13 (1)).kelx", "tresor.kelx", true},
        {"tresor.sync-conflict-20261213-094512-D4LGQYW", "tresor", true},
        {"mein tresor (conflicted copy 2026-12-13 094512).kel", "mein tresor.kel", true},
        // Near misses.
        {"tresor.kelx", "tresor.kelx", false},
        {"tresor.sync-conflict-20261213-094512-D4LGQYW.kel", "tresor.kelx", false},
        {"tresor.sync-conflict-2026121-094512-D4LGQYW.kelx", "tresor.kelx", false},
        {"tresor.sync-conflict-20261213-094512-d4lgqyw.kelx", "tresor.kelx", false},
        {"tresor2.sync-conflict-20261213-094512-D4LGQYW.kelx", "tresor.kelx", false},
        {"tresor (conflicted copy 2026-12-13).kelx", "tresor.kelx", false},
        {"tresor (Konfliktkopie 2026-12-13 094512).kelx", "tresor.kelx", false},
        {"tresor (conflicted copy 2026-12-13 094512).kelx.bak", "tresor.kelx", false},
        {"tresorX(conflicted copy 2026-12-13 094512).kelx", "tresor.kelx", false},
        {"tres.r (conflicted copy 2026-12-13 094512).kelx", "tres.r.kelx", true},
        {"tresXr (conflicted copy 2026-12-13 094512).kelx", "tres.r.kelx", false},
        {"tresor (conflicted copy 2026-12-13 094512).kelx", "tres.r.kelx", false},
    };
    // Each name is judged on its own against its vault's name, with no other files in play.
    for (const Name& n : names) {
        SCOPED_TRACE(std::string(n.name) + " of " + n.vault);
        EXPECT_EQ(IsConflictCopyName(n.name, n.vault), n.copy);
    }
}

}  // namespace
}  // namespace kelmora
