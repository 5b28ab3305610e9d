// The windows of keeping a vault that a sync tool copies between machines:
// the session merges, this asks the person and says what happened. Another
// machine's password is asked for, conflicts are chosen in a dialog, the
// places taken from the other file are listed, and a sync tool's conflict
// copies are offered for merging and, once saved, for the trash.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string_view>

#include "vault_session.h"

class QWidget;

namespace kelmora::ui {

class TConflictForm;
class TMergeReportForm;

class TVaultSync : public QObject, public ISessionQuestions {
    Q_OBJECT
public:
    // locked tells whether a lock came while a dialog of a merge was
    // open: the command then stops as cancelled.
    TVaultSync(QWidget* window, TVaultSession& session, std::function<bool()> locked);

    // Save As's write: merges what another machine saved meanwhile, says
    // why a save was refused, lists what was taken, and offers the saved
    // conflict copies for the trash. CannotCreate is left to the caller;
    // every other result has been said.
    TSessionResult Save(const QString& path, TVaultType type, std::string_view newPassword);

    // "Zusammenführen": merges the vault file into the values, without a
    // common base. True when the values changed.
    bool MergeFromFile(const QString& file);

    // After Open or Save As: the sync tool's conflict copies beside the
    // vault that were not offered yet are offered for merging, once. True
    // when the values changed.
    bool OfferConflictCopies();

    TConflictForm& ConflictForm();
    TMergeReportForm& MergeReportForm();

    // What the session asks.
    std::optional<TSecret> OtherPassword(TOtherFile file) override;
    std::optional<std::vector<int32_t>> ChooseConflicts(const TVaultStore& here, const TVaultStore& there,
                                                        const std::vector<int32_t>& conflicts,
                                                        TConflictReason why) override;
    std::optional<TPasswordChoice> ChoosePassword() override;
    void Busy(const std::function<void()>& work) override;

private:
    // Says why a merge was refused (nothing for a cancel).
    void SayRefused(TSessionResult result);
    void ShowTaken(const QString& text, const std::vector<int32_t>& places);
    void OfferTrash(const std::vector<std::string>& copies);

    QWidget* window_;
    TVaultSession& session_;
    std::function<bool()> locked_;
    TConflictForm* conflictForm_ = nullptr;
    TMergeReportForm* reportForm_ = nullptr;
};

}  // namespace kelmora::ui
