/*
 * Turns the session's saving and merging into dialogs and messages for the user. Save and
 * MergeFromFile pass this object into the session's SaveAs and MergeFrom along with the path
 * bytes. They then read the returned report: refusals become error messages, and taken values are
 * listed in the report form. Conflict copies are offered for merging or for the trash. The
 * question methods answer a cancel with nullopt, and they also return nullopt when locked_ reports
 * a lock after their modal dialog has closed. The conflict and report forms are created on first
 * use and kept.
 */
#include "vault_sync.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>

#include "DecodePassFUnit.h"
#include "busy.h"
#include "conflict_dialog.h"
#include "dialogs.h"
#include "merge_report.h"
#include "prompts.h"
#include "secret_field.h"
#include "text_codec.h"
#include "trash.h"

namespace kelmora::ui {
namespace {

// Subject of the report's first sentence: 1 gives "Ein Wert", 3 gives "3 Werte", and 0 gives "0
// Werte".
QString Values(std::size_t n) {
    return n == 1 ? QStringLiteral("Ein Wert") : QStringLiteral("%1 Werte").arg(n);
}

// Decodes the stored path bytes with Qt's file name decoding, the reverse of PathBytes, and keeps
// only the last path component.
QString NameOf(const std::string& path) { return QFileInfo(QFile::decodeName(path.c_str())).fileName(); }

// „a“, „b“ und „c“
QString NamesOf(const std::vector<std::string>& paths) {
    QStringList quoted;
    for (const std::string& p : paths) quoted << QStringLiteral("„%1“").arg(NameOf(p));
    // An empty list gives an empty text and one path gives just its quoted name; with three, the
    // last is taken off and the rest joined by commas, as „a“, „b“ und „c“.
    if (quoted.size() < 2) return quoted.join(QString());
    const QString last = quoted.takeLast();
    return quoted.join(QStringLiteral(", ")) + QStringLiteral(" und ") + last;
}

}  // namespace

TVaultSync::TVaultSync(QWidget* window, TVaultSession& session, std::function<bool()> locked)
    : QObject(window), window_(window), session_(session), locked_(std::move(locked)) {}

TConflictForm& TVaultSync::ConflictForm() {
    // Parented to the window, so Qt deletes it with the window; each later call reuses the same
    // form.
    if (conflictForm_ == nullptr) conflictForm_ = new TConflictForm(window_);
    return *conflictForm_;
}

TMergeReportForm& TVaultSync::MergeReportForm() {
    if (reportForm_ == nullptr) reportForm_ = new TMergeReportForm(window_);
    return *reportForm_;
}

void TVaultSync::Busy(const std::function<void()>& work) { RunBusy(work); }

std::optional<TSecret> TVaultSync::OtherPassword(TOtherFile file) {
    const QString reason =
        file == TOtherFile::ChangedOwnFile
            ? QStringLiteral("Die Datei wurde inzwischen an anderer Stelle mit einem anderen "
                             "Paßwort gespeichert; geben Sie bitte dieses Paßwort ein, damit ihre "
                             "Änderungen übernommen werden.")
            : QStringLiteral("Diese Datei hat ein anderes Paßwort als der geöffnete Tresor; geben "
                             "Sie bitte ihr Paßwort ein.");
    // The reason comes first as a separate message, so the password dialog itself stays the same
    // for every use.
    Prompts::Message(window_, QMessageBox::Information, QStringLiteral("Anderes Paßwort"), reason,
                     QMessageBox::Ok);
    // A lock may come while the message is open; the password is then not asked for, and the
    // caller sees a cancel.
    if (locked_()) return std::nullopt;
    EnsureDialogs();
    // Emptied before showing, so nothing typed earlier reappears, and emptied again after taking,
    // so the password lives on only in the returned TSecret.
    WipePassword(DecodePassForm->CodeEdit);
    const int answer = Prompts::ExecModal(*DecodePassForm);
    TSecret typed = TakePassword(DecodePassForm->CodeEdit);
    WipePassword(DecodePassForm->CodeEdit);
    // On a cancel or a lock during the dialog, the typed password is dropped when typed goes out
    // of scope.
    if (answer != QDialog::Accepted || locked_()) return std::nullopt;
    return typed;
}

std::optional<std::vector<int32_t>> TVaultSync::ChooseConflicts(const TVaultStore& here,
                                                                const TVaultStore& there,
                                                                const std::vector<int32_t>& conflicts,
                                                                TConflictReason why) {
    QString reason;
    switch (why) {
        case TConflictReason::BothChanged:
            reason = QStringLiteral("Diese Werte wurden hier und in der anderen Datei verschieden "
                                    "geändert. Wählen Sie für jeden, welcher gelten soll.");
            break;
        case TConflictReason::Different:
            reason = QStringLiteral("Diese Werte sind hier und in der anderen Datei verschieden. "
                                    "Wählen Sie für jeden, welcher gelten soll.");
            break;
        case TConflictReason::NoCommonHistory:
            reason = QStringLiteral("Die Kopie bewahrt keine früheren Werte mit diesem Tresor "
                                    "gemeinsam auf (eine .kel-Datei oder eine Datei einer älteren "
                                    "Fassung). Darum ist nicht zu erkennen, auf welcher Seite ein "
                                    "Wert zuletzt geändert wurde, und jeder abweichende Wert wird "
                                    "gefragt. Wählen Sie für jeden, welcher gelten soll.");
            break;
    }
    TConflictForm& form = ConflictForm();
    form.Start(here, there, conflicts, reason);
    const int answer = Prompts::ExecModal(form);
    // The choice is read before Forget and whatever the answer, because Forget runs in every case
    // and the form keeps nothing of the two stores afterwards.
    std::vector<int32_t> chosen = form.ChosenThere();
    form.Forget();
    if (answer != QDialog::Accepted || locked_()) return std::nullopt;
    return chosen;
}

std::optional<TPasswordChoice> TVaultSync::ChoosePassword() {
    const QMessageBox::StandardButton answer = Prompts::Message(
        window_, QMessageBox::Question, QStringLiteral("Paßwort des Tresors"),
        QStringLiteral("Der Tresor wurde an anderer Stelle mit einem anderen Paßwort gespeichert "
                       "als dem, das Sie eben festgelegt haben. Er kann nur eines behalten.\n\n"
                       "Ja: das eben festgelegte Paßwort.\n"
                       "Nein: das Paßwort, mit dem er an anderer Stelle gespeichert wurde."),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Checked before the answer is looked at, so even Yes counts as a cancel once the vault has
    // been locked.
    if (locked_()) return std::nullopt;
    switch (answer) {
        // Yes keeps the password just set, No keeps the one from the other file, and Cancel or
        // closing the box gives nullopt.
        case QMessageBox::Yes: return TPasswordChoice::JustSet;
        case QMessageBox::No: return TPasswordChoice::FromThere;
        default: return std::nullopt;
    }
}

void TVaultSync::SayRefused(TSessionResult result) {
    switch (result) {
        case TSessionResult::CannotOpen: Prompts::CannotOpenFile(window_); break;
        case TSessionResult::Changing: Prompts::FileBeingWritten(window_); break;
        case TSessionResult::WrongPassword: Prompts::WrongPassword(window_); break;
        case TSessionResult::Unreadable:
            Prompts::Error(window_, QStringLiteral("Die Datei ist kein lesbarer Kelmora-Tresor mehr. "
                                                   "Es wurde nichts übernommen."));
            break;
        // Results without a message of their own, Done among them, are passed over silently.
        default: break;
    }
}

void TVaultSync::ShowTaken(const QString& text, const std::vector<int32_t>& places) {
    TMergeReportForm& form = MergeReportForm();
    form.Start(text, places);
    // The form's answer is not used; the report only has to be seen and closed.
    Prompts::ExecModal(form);
}

void TVaultSync::OfferTrash(const std::vector<std::string>& copies) {
    // Nothing is asked when no copies are left to offer.
    if (copies.empty()) return;
    const QString question =
        copies.size() == 1
            ? QStringLiteral("Die Konfliktkopie %1 ist zusammengeführt und gespeichert. Soll sie in "
                             "den Papierkorb verschoben werden?")
            : QStringLiteral("Die Konfliktkopien %1 sind zusammengeführt und gespeichert. Sollen sie "
                             "in den Papierkorb verschoben werden?");
    if (Prompts::Message(window_, QMessageBox::Question, QStringLiteral("Konfliktkopie"),
                         question.arg(NamesOf(copies)), QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes ||
        locked_())
        return;
    std::vector<std::string> left;
    for (const std::string& copy : copies)
        if (!MoveToTrash(copy)) left.push_back(copy);
    if (!left.empty())
        Prompts::Error(window_, QStringLiteral("Konnte %1 nicht in den Papierkorb verschieben.")
                                    .arg(NamesOf(left)));
}

TSessionResult TVaultSync::Save(const QString& path, TVaultType type, std::string_view newPassword) {
    const TSessionReport report = session_.SaveAs(PathBytes(path), type, newPassword, *this);
    if (report.result != TSessionResult::Done) {
        // CannotCreate is returned without any message from here; every other refusal is reported
        // through SayRefused.
        if (report.result != TSessionResult::CannotCreate) SayRefused(report.result);
        return report.result;
    }
    // The report appears only when values were taken from the changed file; keptTheirPassword puts
    // the password sentence in front of it.
    if (!report.fromThere.empty()) {
        QString text = Values(report.fromThere.size()) +
                       QStringLiteral(" aus der inzwischen geänderten Datei übernommen und mit "
                                      "gespeichert:");
        if (report.keptTheirPassword)
            text = QStringLiteral("Der Tresor behält das Paßwort, mit dem er an anderer Stelle "
                                  "gespeichert wurde. ") +
                   text;
        ShowTaken(text, report.fromThere);
    }
    // Runs after every successful save, even when nothing was taken from there.
    OfferTrash(session_.TakeSavedCopies());
    return report.result;
}

bool TVaultSync::MergeFromFile(const QString& file) {
    const TSessionReport report = session_.MergeFrom(PathBytes(file), *this);
    const QString name = QFileInfo(file).fileName();
    // Only Done returns true; NothingNew gets an information message instead of a report, and any
    // other result is reported as a refusal.
    switch (report.result) {
        case TSessionResult::Done:
            ShowTaken(Values(report.fromThere.size()) +
                          QStringLiteral(" aus „%1“ übernommen; gespeichert wird mit „Speichern "
                                         "unter“:")
                              .arg(name),
                      report.fromThere);
            return true;
        case TSessionResult::NothingNew:
            Prompts::Message(window_, QMessageBox::Information, QStringLiteral("Zusammenführen"),
                             QStringLiteral("„%1“ enthält nichts, was hier fehlt oder anders ist.").arg(name),
                             QMessageBox::Ok);
            return false;
        default:
            SayRefused(report.result);
            return false;
    }
}

bool TVaultSync::OfferConflictCopies() {
    bool changed = false;
    // Each new copy is asked about separately; a No, or a lock noticed after the answer, skips
    // only that copy and goes on with the next.
    for (const std::string& copy : session_.TakeNewConflictCopies()) {
        if (Prompts::Message(window_, QMessageBox::Question, QStringLiteral("Konfliktkopie"),
                             QStringLiteral("Neben dem Tresor liegt „%1“, eine Kopie, die ein "
                                            "Synchronisierungsprogramm angelegt hat, als der "
                                            "Tresor auf zwei Rechnern zugleich geändert wurde. "
                                            "Soll sie jetzt mit diesem Tresor zusammengeführt "
                                            "werden?")
                                 .arg(NameOf(copy)),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes ||
            locked_())
            continue;
        // The bytes are decoded back into a QString because MergeFromFile encodes them again with
        // PathBytes; the result is true if any merge took values.
        if (MergeFromFile(QFile::decodeName(copy.c_str()))) changed = true;
    }
    return changed;
}

}  // namespace kelmora::ui
