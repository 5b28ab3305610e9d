// The open vault: its values, its password, its file and that file's type,
// and the file as this run last saw it (its values and the hash of its
// bytes). Everything that reads or writes the vault goes through here, so
// that a save onto a file another machine changed meanwhile merges value by
// value instead of overwriting, also when the change comes while the save
// is already under way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "file_snapshot.h"
#include "safe_save.h"
#include "secure_memory.h"
#include "vault_history.h"
#include "vault_store.h"
#include "vault_types.h"

namespace kelmora {

// Which file a password is asked for.
enum class TOtherFile {
    // The vault's own file, saved meanwhile elsewhere with another password.
    ChangedOwnFile,
    // Another vault, or a sync tool's copy, to be merged in.
    OtherVault,
};

// The other machine saved with a password other than the one just set.
enum class TPasswordChoice { JustSet, FromThere };

// Why values are asked about.
enum class TConflictReason {
    // Both changed them since they last agreed, each differently.
    BothChanged,
    // Another vault: they differ, and both are filled.
    Different,
    // A copy of this vault that keeps no history in common with it (a .kel
    // file, an older .kelx): which side changed a value cannot be told, so
    // every value that differs is asked about.
    NoCommonHistory,
};

// What a session needs a person for, and how it runs long work; the
// windows answer, a test answers from a table.
class ISessionQuestions {
public:
    virtual ~ISessionQuestions() = default;
    // The file could not be read with the vault's password: the one it was
    // saved with; nothing when cancelled.
    virtual std::optional<TSecret> OtherPassword(TOtherFile file) = 0;
    // Both sides changed these values (value numbers), each differently:
    // those for which the other side's value is taken; nothing when
    // cancelled.
    virtual std::optional<std::vector<int32_t>> ChooseConflicts(const TVaultStore& here,
                                                                const TVaultStore& there,
                                                                const std::vector<int32_t>& conflicts,
                                                                TConflictReason why) = 0;
    // Which password the saved vault keeps; nothing when cancelled.
    virtual std::optional<TPasswordChoice> ChoosePassword() = 0;
    // Runs work that takes long (reading, deriving a key, writing).
    virtual void Busy(const std::function<void()>& work) { work(); }
};

enum class TSessionResult {
    Done,
    Cancelled,
    // Nothing in the other file that is missing or different here, or
    // newer.
    NothingNew,
    CannotOpen,
    CannotCreate,
    WrongPassword,
    // The other file is no readable vault (not one, or damaged).
    Unreadable,
    // Another program kept writing the file.
    Changing,
};

struct TSessionReport {
    TSessionResult result = TSessionResult::Cancelled;
    // The value numbers whose values came from the other file, in store
    // order.
    std::vector<int32_t> fromThere;
    // The file was saved with the password the other machine had set.
    bool keptTheirPassword = false;
};

class TVaultSession {
public:
    TVaultSession();
    ~TVaultSession();
    TVaultSession(const TVaultSession&) = delete;
    TVaultSession& operator=(const TVaultSession&) = delete;

    TVaultStore& Store() { return *store_; }
    const TVaultStore& Store() const { return *store_; }
    // The password of the vault as last opened or saved; empty until then.
    std::string_view Password() const { return password_.View(); }
    bool HasPassword() const { return !password_.Empty(); }
    // Exactly, byte for byte.
    bool PasswordMatches(std::string_view typed) const { return typed == password_.View(); }
    // The file last opened or saved, empty until then, and its type
    // (encrypted until then).
    const std::string& Path() const { return path_; }
    TVaultType Type() const { return type_; }
    // Whether path is the file last opened or saved: the same name, or the
    // same file under another name.
    bool IsOwnFile(const std::string& path) const;

    // Reads the file with password; on Loaded its values, password, name
    // and type become the session's, and the file is remembered as seen.
    // Every other result leaves the session as it was.
    TReadResult Open(const std::string& path, std::string_view password);

    // Merges another vault file into the values. A copy of this vault that
    // keeps the same history is merged by it: a value one side changed
    // since the two last agreed is taken from that side, and only a value
    // both changed is asked about. A copy without such history has every
    // differing value asked about; another vault gives missing values and
    // asks about differing ones. The vault's password is tried first.
    // Nothing is written. A sync tool's conflict copy of the vault that was
    // merged is remembered until the next save (TakeSavedCopies).
    TSessionReport MergeFrom(const std::string& path, ISessionQuestions& ask);

    // Writes the values as path, of type, with newPassword. Onto the
    // vault's own file, what another machine saved there since this run
    // last saw it is merged in first, value by value; and the file is
    // looked at once more immediately before the new one takes its place:
    // changed again meanwhile, it is merged again (asking only about what
    // is new) and the write repeated, with the key derived once. On Done
    // the merged values, the password written, the name and the type
    // become the session's; on every other result nothing changed.
    TSessionReport SaveAs(const std::string& path, TVaultType type, std::string_view newPassword,
                          ISessionQuestions& ask, const TFileOps& ops = PosixFileOps());

    // What value n was before, newest first (views into locked memory, valid
    // until the session changes): its text as last saved, where it was
    // changed since, then the earlier texts kept in its history.
    std::vector<std::string_view> EarlierValues(int32_t n) const;
    // Forgets the earlier values of value n, or of every value, for a vault
    // that is handed on; the next save writes the file without them.
    void ForgetHistory(int32_t n);
    void ForgetAllHistory();
    const TVaultHistory& History() const { return history_; }

    // The sync tools' conflict copies beside the vault's file that were not
    // offered yet in this run; from now on they count as offered.
    std::vector<std::string> TakeNewConflictCopies();
    // The conflict copies merged since the last save, once that save is
    // done (their values are in the file now); emptied.
    std::vector<std::string> TakeSavedCopies();
    // The merged values were dropped (New): no copy is offered any more.
    void ForgetMergedCopies();

    // For tests: runs just before a save compares the file with what it
    // merged, after the new file's bytes are made (the key derived).
    void SetBeforeWriteHookForTesting(std::function<void()> hook) { beforeWrite_ = std::move(hook); }

private:
    void RememberFile(const std::string& path, const TFileState& state);

    SecurePtr<TVaultStore> store_;
    TSecret password_;
    std::string path_;
    TVaultType type_ = TVaultType::Encrypted;
    // The values and state of the file as last seen; base_ only while known_.
    SecurePtr<TVaultStore> base_;
    // What every value was, and the texts its current versions stand for:
    // a value whose text differs from these gets a new version when saved
    // or merged.
    TVaultHistory history_;
    SecurePtr<TVaultStore> versioned_;
    TFileState seen_;
    bool known_ = false;
    std::set<std::string> offeredCopies_;
    std::vector<std::string> mergedCopies_;
    std::vector<std::string> savedCopies_;
    std::function<void()> beforeWrite_;
};

}  // namespace kelmora
