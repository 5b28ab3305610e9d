#include "vault_session.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "conflict_copies.h"
#include "vault_history.h"
#include "vault_file.h"
#include "vault_io.h"
#include "vault_merge.h"

namespace kelmora {
namespace {

// A sync tool that rewrites the file again and again while a save waits
// for it is met with "being written" after this many merges.
constexpr int kMaxSaveRounds = 5;

// A command that ended without being done: nothing taken, nothing kept.
TSessionReport Ended(TSessionResult result) { return {result, {}, false}; }

TSessionResult ResultOfRead(TReadResult read) {
    switch (read) {
        case TReadResult::Loaded: return TSessionResult::Done;
        case TReadResult::CannotOpen: return TSessionResult::CannotOpen;
        case TReadResult::WrongPassword: return TSessionResult::WrongPassword;
        case TReadResult::Changing: return TSessionResult::Changing;
        case TReadResult::NotAVaultFile:
        case TReadResult::Damaged: break;
    }
    return TSessionResult::Unreadable;
}

// Reads the bytes of a vault into there: with each known password in turn,
// then with the one a person types for it. opened receives the password
// that opened it.
TSessionResult ReadWithPasswords(std::span<const uint8_t> bytes, std::vector<std::string_view> tries,
                                 TOtherFile which, ISessionQuestions& ask, TVaultStore& there,
                                 TVaultHistory& history, TSecret& opened) {
    TReadResult read = TReadResult::WrongPassword;
    for (const std::string_view password : tries) {
        // Every save has a password: an empty one would only cost a key.
        if (password.empty()) continue;
        ask.Busy([&] { read = ReadAnyVaultBytes(bytes, password, there, &history); });
        if (read != TReadResult::WrongPassword) {
            if (read == TReadResult::Loaded) opened.Assign(password);
            return ResultOfRead(read);
        }
    }
    std::optional<TSecret> typed = ask.OtherPassword(which);
    if (!typed) return TSessionResult::Cancelled;
    ask.Busy([&] { read = ReadAnyVaultBytes(bytes, typed->View(), there, &history); });
    if (read == TReadResult::Loaded) opened = std::move(*typed);
    return ResultOfRead(read);
}

// Lets a person choose each conflict; applies the choices to merged and
// adds them to fromThere. False when cancelled.
bool Settle(const std::vector<int32_t>& conflicts, const TVaultStore& there, TVaultStore& merged,
            std::vector<int32_t>& fromThere, ISessionQuestions& ask, TConflictReason why) {
    if (conflicts.empty()) return true;
    const std::optional<std::vector<int32_t>> chosen = ask.ChooseConflicts(merged, there, conflicts, why);
    if (!chosen) return false;
    for (const int32_t n : *chosen) {
        merged.SetByIndex(n, there.GetByIndex(n));
        fromThere.push_back(n);
    }
    return true;
}

// Merges there into merged by the two histories (which share their key):
// only values both changed are asked about. False when cancelled.
bool MergeByHistory(TVaultStore& merged, TVaultHistory& history, const TVaultStore& there,
                    const TVaultHistory& thereHistory, std::vector<int32_t>& fromThere,
                    ISessionQuestions& ask, bool* asked = nullptr) {
    THistoryMerge merge = DecideByHistory(merged, history, there, thereHistory);
    if (asked != nullptr) *asked = !merge.conflicts.empty();
    std::vector<int32_t> chosen;
    if (!merge.conflicts.empty()) {
        std::optional<std::vector<int32_t>> answer =
            ask.ChooseConflicts(merged, there, merge.conflicts, TConflictReason::BothChanged);
        if (!answer) return false;
        chosen = std::move(*answer);
        std::sort(chosen.begin(), chosen.end());
    }
    ApplyHistoryMerge(merged, history, there, thereHistory, merge, chosen);
    fromThere = std::move(merge.fromThere);
    fromThere.insert(fromThere.end(), chosen.begin(), chosen.end());
    std::sort(fromThere.begin(), fromThere.end());
    return true;
}

void AddPlaces(std::vector<int32_t>& all, const std::vector<int32_t>& more) {
    all.insert(all.end(), more.begin(), more.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
}

}  // namespace

TVaultSession::TVaultSession()
    : store_(MakeSecure<TVaultStore>()), base_(MakeSecure<TVaultStore>()), versioned_(MakeSecure<TVaultStore>()) {}

TVaultSession::~TVaultSession() = default;

bool TVaultSession::IsOwnFile(const std::string& path) const {
    if (!known_) return false;
    if (path == path_) return true;
    const std::optional<TFileIdentity> there = IdentityOfPath(path);
    return there && there->device == seen_.identity.device && there->inode == seen_.identity.inode;
}

void TVaultSession::RememberFile(const std::string& path, const TFileState& state) {
    *base_ = *store_;
    path_ = path;
    seen_ = state;
    known_ = true;
}

TReadResult TVaultSession::Open(const std::string& path, std::string_view password) {
    auto read = MakeSecure<TVaultStore>();
    TVaultType type = TVaultType::Encrypted;
    TFileState state;
    TVaultHistory history;
    const TReadResult result = ReadVaultFile(path, password, *read, &type, &state, &history);
    if (result != TReadResult::Loaded) return result;
    *store_ = *read;
    *versioned_ = *read;
    history_ = std::move(history);
    password_.Assign(password);
    type_ = type;
    // The copies merged into the values just replaced are not in them any more.
    mergedCopies_.clear();
    savedCopies_.clear();
    RememberFile(path, state);
    return result;
}

TSessionReport TVaultSession::MergeFrom(const std::string& path, ISessionQuestions& ask) {
    TSessionReport report;
    TFileSnapshot snapshot(kMaxAnyVaultFileSize);
    TSnapshotResult taken = TSnapshotResult::CannotOpen;
    ask.Busy([&] { taken = snapshot.Take(path); });
    switch (taken) {
        case TSnapshotResult::CannotOpen: report.result = TSessionResult::CannotOpen; return report;
        case TSnapshotResult::KeptChanging: report.result = TSessionResult::Changing; return report;
        case TSnapshotResult::Taken: break;
    }
    auto there = MakeSecure<TVaultStore>();
    TVaultHistory thereHistory;
    TSecret opened;
    report.result = ReadWithPasswords(snapshot.Bytes(), {password_.View()}, TOtherFile::OtherVault,
                                      ask, *there, thereHistory, opened);
    if (report.result != TSessionResult::Done) return report;

    // What was typed since the last save counts as changed here.
    TVaultHistory history;
    history.CopyFrom(history_);
    RecordChanges(history, *versioned_, *store_);
    auto merged = MakeSecure<TVaultStore>();
    *merged = *store_;
    const bool copy = !path_.empty() &&
                      IsConflictCopyName(path.substr(path.rfind('/') + 1), path_.substr(path_.rfind('/') + 1));
    bool asked = false;
    if (thereHistory.SharesKeyWith(history)) {
        if (!MergeByHistory(*merged, history, *there, thereHistory, report.fromThere, ask, &asked)) {
            return Ended(TSessionResult::Cancelled);
        }
        *versioned_ = *merged;
    } else {
        // No history in common: a copy of this vault has every differing
        // value asked about; another vault only what both have filled.
        TMergeResult merge = MergeVaultsWithoutBase(*store_, *there, *merged);
        TConflictReason why = TConflictReason::Different;
        if (copy) {
            merge.fromThere.clear();
            merge.conflicts.clear();
            *merged = *store_;
            for (int32_t n = 0; n < kValueCount; ++n)
                if (store_->GetByIndex(n) != there->GetByIndex(n)) merge.conflicts.push_back(n);
            why = TConflictReason::NoCommonHistory;
        }
        report.fromThere = std::move(merge.fromThere);
        if (!Settle(merge.conflicts, *there, *merged, report.fromThere, ask, why)) {
            return Ended(TSessionResult::Cancelled);
        }
        asked = !merge.conflicts.empty();
        // What came from there is a change here, recorded when saved.
        *versioned_ = *store_;
    }
    std::sort(report.fromThere.begin(), report.fromThere.end());
    history_ = std::move(history);
    *store_ = *merged;
    if (report.fromThere.empty() && !asked) {
        report.result = TSessionResult::NothingNew;
        return report;
    }
    if (copy && std::find(mergedCopies_.begin(), mergedCopies_.end(), path) == mergedCopies_.end())
        mergedCopies_.push_back(path);
    return report;
}

TSessionReport TVaultSession::SaveAs(const std::string& path, TVaultType type,
                                     std::string_view newPassword, ISessionQuestions& ask,
                                     const TFileOps& ops) {
    TSessionReport report;
    const bool own = IsOwnFile(path);
    auto merged = MakeSecure<TVaultStore>();
    *merged = *store_;
    // Every value changed since it was last saved gets a new version.
    TVaultHistory history;
    history.CopyFrom(history_);
    RecordChanges(history, *versioned_, *merged);
    // What the values on disk were when last merged: first as this run last
    // saw the file, then as the save found it.
    auto base = MakeSecure<TVaultStore>();
    *base = *base_;
    auto mergedHash = seen_.hash;
    // The password the file on disk has, where it is not the vault's.
    TSecret theirs;
    std::optional<TPasswordChoice> choice;
    std::unique_ptr<TVaultEncoder> encoder;
    TSecret writtenWith;
    TSecret bytes;

    for (int round = 0; round < kMaxSaveRounds; ++round) {
        // Which file the new one may replace: none, or the one merged.
        std::optional<TFileIdentity> expected;
        if (own) {
            TFileSnapshot snapshot(kMaxAnyVaultFileSize);
            TSnapshotResult taken = TSnapshotResult::CannotOpen;
            ask.Busy([&] { taken = snapshot.Take(path); });
            if (taken == TSnapshotResult::KeptChanging) {
                report.result = TSessionResult::Changing;
                return report;
            }
            if (taken == TSnapshotResult::Taken) {
                expected = snapshot.Identity();
                const auto hash = HashOfBytes(snapshot.Bytes());
                // Changed since it was last merged (or seen): its changes
                // come first. Unchanged, no key is derived to read it.
                if (hash != mergedHash) {
                    auto there = MakeSecure<TVaultStore>();
                    TVaultHistory thereHistory;
                    TSecret opened;
                    std::vector<std::string_view> tries;
                    if (!theirs.Empty()) tries.push_back(theirs.View());
                    tries.push_back(password_.View());
                    report.result = ReadWithPasswords(snapshot.Bytes(), tries, TOtherFile::ChangedOwnFile,
                                                      ask, *there, thereHistory, opened);
                    if (report.result != TSessionResult::Done) {
                        report.fromThere.clear();
                        return report;
                    }
                    std::vector<int32_t> taken;
                    if (thereHistory.SharesKeyWith(history)) {
                        if (!MergeByHistory(*merged, history, *there, thereHistory, taken, ask)) {
                            return Ended(TSessionResult::Cancelled);
                        }
                    } else {
                        // A file without this vault's history (a .kel file):
                        // three ways, from the values as last merged.
                        auto before = MakeSecure<TVaultStore>();
                        *before = *merged;
                        TMergeResult merge = MergeVaults(*base, *merged, *there, *merged);
                        if (!Settle(merge.conflicts, *there, *merged, merge.fromThere, ask,
                                    TConflictReason::BothChanged)) {
                            return Ended(TSessionResult::Cancelled);
                        }
                        RecordChanges(history, *before, *merged);
                        taken = std::move(merge.fromThere);
                    }
                    AddPlaces(report.fromThere, taken);
                    *base = *there;
                    mergedHash = hash;
                    if (!(opened == password_)) theirs = std::move(opened);
                }
            }
        }
        // Saved elsewhere with another password: the saved vault keeps one
        // of the two, and a person says which.
        std::string_view password = newPassword;
        if (!theirs.Empty() && theirs.View() != newPassword) {
            if (!choice) choice = ask.ChoosePassword();
            if (!choice) {
                return Ended(TSessionResult::Cancelled);
            }
            if (*choice == TPasswordChoice::FromThere) password = theirs.View();
        }
        report.keptTheirPassword = password != newPassword;
        if (!encoder || writtenWith.View() != password) {
            encoder = std::make_unique<TVaultEncoder>(type, password);
            writtenWith.Assign(password);
        }

        bool encoded = false;
        TSaveOutcome outcome = TSaveOutcome::Failed;
        TFileIdentity identity;
        ask.Busy([&] {
            encoded = encoder->Encode(*merged, &history, bytes);
            if (!encoded) return;
            if (beforeWrite_) beforeWrite_();
            // Only the file merged, or none where there was none, may be
            // replaced: whatever came since would be lost unseen.
            const auto unchanged = [&](const std::string& target) {
                if (!own) return true;
                const std::optional<TFileIdentity> now = IdentityOfPath(target);
                if (!now) return !expected && errno == ENOENT;
                return expected && *now == *expected;
            };
            outcome = SaveFileAtomicallyIf(path, BytesOf(bytes), unchanged, ops, &identity);
        });
        if (!encoded || outcome == TSaveOutcome::Failed) {
            return Ended(TSessionResult::CannotCreate);
        }
        if (outcome == TSaveOutcome::TargetChanged) continue;

        *store_ = *merged;
        *versioned_ = *merged;
        history_ = std::move(history);
        password_.Assign(password);
        type_ = type;
        RememberFile(path, {identity, HashOfBytes(BytesOf(bytes))});
        savedCopies_ = std::move(mergedCopies_);
        mergedCopies_.clear();
        report.result = TSessionResult::Done;
        return report;
    }
    return Ended(TSessionResult::Changing);
}

std::vector<std::string_view> TVaultSession::EarlierValues(int32_t n) const {
    std::vector<std::string_view> earlier;
    const std::string_view saved = versioned_->GetByIndex(n);
    if (!saved.empty() && saved != store_->GetByIndex(n)) earlier.push_back(saved);
    if (const auto v = history_.Find(n))
        for (std::size_t i = 0; i < v->KeptCount(); ++i)
            if (std::find(earlier.begin(), earlier.end(), v->Kept(i)) == earlier.end())
                earlier.push_back(v->Kept(i));
    return earlier;
}

void TVaultSession::ForgetHistory(int32_t n) {
    history_.Forget(n);
    // The text now shown is where the value starts anew.
    versioned_->SetByIndex(n, store_->GetByIndex(n));
}

void TVaultSession::ForgetAllHistory() {
    history_.ForgetAll();
    *versioned_ = *store_;
}

std::vector<std::string> TVaultSession::TakeNewConflictCopies() {
    std::vector<std::string> copies;
    if (path_.empty()) return copies;
    for (std::string& copy : ConflictCopiesOf(path_))
        if (offeredCopies_.insert(copy).second) copies.push_back(std::move(copy));
    return copies;
}

std::vector<std::string> TVaultSession::TakeSavedCopies() {
    std::vector<std::string> copies = std::move(savedCopies_);
    savedCopies_.clear();
    return copies;
}

void TVaultSession::ForgetMergedCopies() {
    mergedCopies_.clear();
    savedCopies_.clear();
}

}  // namespace kelmora
