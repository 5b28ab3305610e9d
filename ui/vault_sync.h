// Keeping a vault that a sync tool copies between machines whole: Kelmora
// remembers the file as this run last saw it (its values and the hash of
// its bytes), so that a save onto it that finds it changed by another
// machine merges value by value instead of overwriting; another vault, or
// a sync tool's conflict copy, can be merged in on request.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <set>
#include <string_view>

#include "file_snapshot.h"
#include "secure_memory.h"
#include "vault_store.h"

class QWidget;

namespace kelmora::ui {

class TConflictForm;

class TVaultSync : public QObject {
    Q_OBJECT
public:
    // locked tells whether a lock came while a dialog of a merge was
    // open: the command then stops as cancelled.
    TVaultSync(QWidget* window, std::function<bool()> locked);

    // After a successful Open or Save As (after AfterSave): the store as
    // the file holds it, and the file as it was read or written.
    void Remember(const QString& path, const TVaultStore& store, const TFileState& state);
    // The values merged from a conflict copy were dropped (the store was
    // emptied): the copy is no longer offered for the trash.
    void DropMergedCopy();
    // Whether path is the file last opened or saved in this run: the same
    // name, or the same file under another name.
    bool IsOwnFile(const QString& path) const;

    // Just before Save As writes onto the vault's own file: when another
    // program changed the file since, its changes are merged into store
    // (what is shown), value by value, conflicts chosen by the user. False:
    // nothing may be written (cancelled, or the file is unreadable), and
    // store is as it was.
    bool BeforeSave(const QString& path, TVaultStore& store, std::string_view password);
    // After that save was written: says how many values came from the
    // other file, and offers to move a merged conflict copy to the trash.
    void AfterSave();

    // "Zusammenführen": merges the vault file into store, without a common
    // base. The current password is tried first, then asked for. False when
    // nothing changed (cancelled, refused, or nothing to take).
    bool MergeFromFile(const QString& file, TVaultStore& store, std::string_view password);

    // After Open or Save As: a sync tool's conflict copy beside the vault
    // that was not offered yet is offered for merging, once. True when
    // store changed.
    bool OfferConflictCopies(const QString& path, TVaultStore& store, std::string_view password);

    TConflictForm& ConflictForm();

private:
    // Reads bytes of a vault with password, or the one the user types for
    // it after reason; false when refused (said) or cancelled.
    bool ReadOther(std::span<const uint8_t> bytes, std::string_view password, const QString& reason,
                   TVaultStore& there);
    // Lets the user choose "hier" or "dort" for each conflict and applies
    // the choices to merged; false when cancelled.
    bool ChooseConflicts(const TVaultStore& here, const TVaultStore& there,
                         const std::vector<int32_t>& conflicts, TVaultStore& merged, int32_t& fromThere);

    QWidget* window_;
    std::function<bool()> locked_;
    QString path_;
    SecurePtr<TVaultStore> base_;
    TFileState state_;
    bool known_ = false;
    int32_t mergedFromThere_ = 0;
    std::set<QString> offeredCopies_;
    QString mergedCopy_;
    TConflictForm* conflictForm_ = nullptr;
};

}  // namespace kelmora::ui
