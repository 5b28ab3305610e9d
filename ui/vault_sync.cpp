#include "vault_sync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <sys/stat.h>

#include "DecodePassFUnit.h"
#include "busy.h"
#include "conflict_dialog.h"
#include "dialogs.h"
#include "prompts.h"
#include "secret_field.h"
#include "text_codec.h"
#include "vault_file.h"
#include "vault_merge.h"

namespace kelmora::ui {
namespace {

QString Values(int32_t n) {
    return n == 1 ? QStringLiteral("Ein Wert") : QStringLiteral("%1 Werte").arg(n);
}

}  // namespace

TVaultSync::TVaultSync(QWidget* window, std::function<bool()> locked)
    : QObject(window), window_(window), locked_(std::move(locked)) {}

TConflictForm& TVaultSync::ConflictForm() {
    if (conflictForm_ == nullptr) conflictForm_ = new TConflictForm(window_);
    return *conflictForm_;
}

void TVaultSync::Remember(const QString& path, const TVaultStore& store, const TFileState& state) {
    if (!base_) base_ = MakeSecure<TVaultStore>();
    *base_ = store;
    DropMergedCopy();
    path_ = path;
    state_ = state;
    known_ = true;
}

void TVaultSync::DropMergedCopy() { mergedCopy_.clear(); }

bool TVaultSync::IsOwnFile(const QString& path) const {
    if (!known_) return false;
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(path_).absoluteFilePath()) return true;
    struct stat st {};
    return ::stat(PathBytes(path).c_str(), &st) == 0 &&
           static_cast<uint64_t>(st.st_dev) == state_.identity.device &&
           static_cast<uint64_t>(st.st_ino) == state_.identity.inode;
}

bool TVaultSync::ReadOther(std::span<const uint8_t> bytes, std::string_view password,
                           const QString& reason, TVaultStore& there) {
    TReadResult read = TReadResult::CannotOpen;
    RunBusy([&] { read = ReadAnyVaultBytes(bytes, password, there); });
    if (read == TReadResult::WrongPassword) {
        Prompts::Message(window_, QMessageBox::Information, QStringLiteral("Anderes Paßwort"), reason,
                         QMessageBox::Ok);
        if (locked_()) return false;
        EnsureDialogs();
        WipePassword(DecodePassForm->CodeEdit);
        const int answer = Prompts::ExecModal(*DecodePassForm);
        const TSecret typed = TakePassword(DecodePassForm->CodeEdit);
        WipePassword(DecodePassForm->CodeEdit);
        if (answer != QDialog::Accepted || locked_()) return false;
        RunBusy([&] { read = ReadAnyVaultBytes(bytes, typed.View(), there); });
    }
    switch (read) {
        case TReadResult::Loaded: return true;
        case TReadResult::WrongPassword: Prompts::WrongPassword(window_); return false;
        default:
            Prompts::Error(window_, QStringLiteral("Die Datei ist kein lesbarer Kelmora-Tresor mehr. Es "
                                                   "wurde nichts übernommen."));
            return false;
    }
}

bool TVaultSync::ChooseConflicts(const TVaultStore& here, const TVaultStore& there,
                                 const std::vector<int32_t>& conflicts, TVaultStore& merged,
                                 int32_t& fromThere) {
    TConflictForm& form = ConflictForm();
    form.Start(here, there, conflicts);
    const int answer = Prompts::ExecModal(form);
    const std::vector<int32_t> chosen = form.ChosenThere();
    form.Forget();
    if (answer != QDialog::Accepted || locked_()) return false;
    for (const int32_t n : chosen) merged.SetByIndex(n, there.GetByIndex(n));
    fromThere += static_cast<int32_t>(chosen.size());
    return true;
}

bool TVaultSync::BeforeSave(const QString& path, TVaultStore& store, std::string_view password) {
    mergedFromThere_ = 0;
    if (!IsOwnFile(path)) return true;
    TFileSnapshot snapshot(kMaxVaultFileSize);
    switch (snapshot.Take(PathBytes(path))) {
        case TSnapshotResult::CannotOpen: return true;  // gone: written anew
        case TSnapshotResult::KeptChanging:
            Prompts::FileBeingWritten(window_);
            return false;
        case TSnapshotResult::Taken: break;
    }
    // As this run last saw it: nothing to merge, and no key to derive.
    if (HashOfBytes(snapshot.Bytes()) == state_.hash) return true;

    auto there = MakeSecure<TVaultStore>();
    if (!ReadOther(snapshot.Bytes(), password,
                   QStringLiteral("Die Datei wurde inzwischen an anderer Stelle mit einem anderen "
                                  "Paßwort gespeichert; geben Sie bitte dieses Paßwort ein, damit "
                                  "ihre Änderungen übernommen werden."),
                   *there))
        return false;
    auto merged = MakeSecure<TVaultStore>();
    const TMergeResult result = MergeVaults(*base_, store, *there, *merged);
    int32_t fromThere = result.fromThere;
    if (!result.conflicts.empty() &&
        !ChooseConflicts(store, *there, result.conflicts, *merged, fromThere))
        return false;
    store = *merged;
    mergedFromThere_ = fromThere;
    return true;
}

void TVaultSync::AfterSave() {
    if (mergedFromThere_ > 0)
        Prompts::Message(window_, QMessageBox::Information, QStringLiteral("Zusammengeführt"),
                         Values(mergedFromThere_) +
                             QStringLiteral(" aus der inzwischen geänderten Datei "
                                            "übernommen und mit gespeichert."),
                         QMessageBox::Ok);
    mergedFromThere_ = 0;
    if (mergedCopy_.isEmpty()) return;
    const QString copy = mergedCopy_;
    mergedCopy_.clear();
    if (Prompts::Message(window_, QMessageBox::Question, QStringLiteral("Konfliktkopie"),
                         QStringLiteral("Die Konfliktkopie „%1“ ist zusammengeführt und "
                                        "gespeichert. Soll sie in den Papierkorb verschoben werden?")
                             .arg(QFileInfo(copy).fileName()),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!QFile::moveToTrash(copy))
        Prompts::Error(window_,
                       QStringLiteral("Konnte die Konfliktkopie nicht in den Papierkorb verschieben."));
}

bool TVaultSync::MergeFromFile(const QString& file, TVaultStore& store, std::string_view password) {
    TFileSnapshot snapshot(kMaxVaultFileSize);
    switch (snapshot.Take(PathBytes(file))) {
        case TSnapshotResult::CannotOpen:
            Prompts::CannotOpenFile(window_);
            return false;
        case TSnapshotResult::KeptChanging:
            Prompts::FileBeingWritten(window_);
            return false;
        case TSnapshotResult::Taken: break;
    }
    auto there = MakeSecure<TVaultStore>();
    if (!ReadOther(snapshot.Bytes(), password,
                   QStringLiteral("Diese Datei hat ein anderes Paßwort als der geöffnete Tresor; "
                                  "geben Sie bitte ihr Paßwort ein."),
                   *there))
        return false;
    auto merged = MakeSecure<TVaultStore>();
    const TMergeResult result = MergeVaultsWithoutBase(store, *there, *merged);
    int32_t fromThere = result.fromThere;
    if (!result.conflicts.empty() &&
        !ChooseConflicts(store, *there, result.conflicts, *merged, fromThere))
        return false;
    const QString name = QFileInfo(file).fileName();
    if (fromThere == 0) {
        Prompts::Message(window_, QMessageBox::Information, QStringLiteral("Zusammenführen"),
                         QStringLiteral("„%1“ enthält nichts, was hier fehlt oder anders ist.").arg(name),
                         QMessageBox::Ok);
        return false;
    }
    store = *merged;
    Prompts::Message(window_, QMessageBox::Information, QStringLiteral("Zusammenführen"),
                     Values(fromThere) +
                         QStringLiteral(" aus „%1“ übernommen; gespeichert wird mit „Speichern "
                                        "unter“.")
                             .arg(name),
                     QMessageBox::Ok);
    return true;
}

bool TVaultSync::OfferConflictCopies(const QString& path, TVaultStore& store,
                                     std::string_view password) {
    const QFileInfo vault(path);
    const std::string vaultName = PathBytes(vault.fileName());
    bool changed = false;
    // Names only: nothing of the folder is opened but a copy the user
    // chose to merge.
    const QStringList names = vault.dir().entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (!IsConflictCopyName(PathBytes(name), vaultName)) continue;
        const QString copy = vault.dir().filePath(name);
        if (!offeredCopies_.insert(copy).second) continue;
        if (Prompts::Message(window_, QMessageBox::Question, QStringLiteral("Konfliktkopie"),
                             QStringLiteral("Neben dem Tresor liegt „%1“, eine Kopie, die ein "
                                            "Synchronisierungsprogramm angelegt hat, als der "
                                            "Tresor auf zwei Rechnern zugleich geändert wurde. "
                                            "Soll sie jetzt mit diesem Tresor zusammengeführt "
                                            "werden?")
                                 .arg(name),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes ||
            locked_())
            continue;
        if (MergeFromFile(copy, store, password)) {
            mergedCopy_ = copy;
            changed = true;
        }
    }
    return changed;
}

}  // namespace kelmora::ui
