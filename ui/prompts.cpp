/*
 * Routes every message box, file dialog, modal dialog and link through one point. That point
 * either shows them or, while a test script is set in the file's global pointer, records what was
 * asked and answers from the script's queues in order. An empty queue counts as an unexpected
 * prompt and yields a cancel-like answer. For real file dialogs it also attaches a guard to each
 * completion list, so that a list opening after the dialog has closed is hidden again.
 */
#include "prompts.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>

#include "dialog_frames.h"

namespace kelmora::ui {
namespace {
// Set and cleared only through SetScript; null means real windows.
TPromptScript* g_script = nullptr;

// The guard's object name, by which a completer that is already guarded is recognised.
const char* const kGuardName = "CompletionListGuard";

// A file dialog's completion list belongs to the dialog. Qt lists a typed
// folder in the background and opens the list once the listing arrives,
// also when the dialog has closed meanwhile: it then stood over the window
// below and took its next click. Such a list stays closed.
class TCompletionListGuard : public QObject {
public:
    // A child of its completer, so it is deleted along with it.
    explicit TCompletionListGuard(QCompleter* completer) : QObject(completer), completer_(completer) {
        setObjectName(QString::fromLatin1(kGuardName));
        completer->popup()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object == completer_->popup() &&
            (completer_->widget() == nullptr || !completer_->widget()->isVisible()))
            QMetaObject::invokeMethod(completer_->popup(), &QWidget::hide, Qt::QueuedConnection);
        return false;
    }

private:
    QCompleter* completer_;
};

void KeepCompletionListsWithin(QFileDialog& dialog) {
    // Runs each time a dialog is shown; the name check keeps a reused dialog at one guard per
    // completer.
    for (QCompleter* completer : dialog.findChildren<QCompleter*>())
        if (completer->findChild<QObject*>(QString::fromLatin1(kGuardName), Qt::FindDirectChildrenOnly) == nullptr)
            new TCompletionListGuard(completer);
}

void CloseCompletionLists(QFileDialog& dialog) {
    // Hides any list still open once the dialog has returned.
    for (QCompleter* completer : dialog.findChildren<QCompleter*>()) completer->popup()->hide();
}

}  // namespace

void Prompts::SetScript(TPromptScript* script) { g_script = script; }

QMessageBox::StandardButton Prompts::Message(QWidget* parent, QMessageBox::Icon icon,
                                             const QString& title, const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
    if (g_script != nullptr) {
        // Each box is recorded before its answer is decided.
        g_script->messages.push_back({title, text, icon, buttons});
        // A box with a single OK button has only one answer.
        if (buttons == QMessageBox::Ok && g_script->messageAnswers.empty()) return QMessageBox::Ok;
        // Any other box with no answer left counts as unexpected and is taken as Cancel. An
        // OK-only box still takes a prepared answer when one is queued.
        if (g_script->messageAnswers.empty()) {
            ++g_script->unexpected;
            return QMessageBox::Cancel;
        }
        const auto answer = g_script->messageAnswers.front();
        g_script->messageAnswers.pop_front();
        return answer;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    GiveOwnFrame(&box);
    BelongToMainWindow(&box);
    // OK is the default whenever it is among the buttons; defaultButton applies only otherwise.
    box.setDefaultButton(buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void Prompts::Error(QWidget* parent, const QString& title, const QString& text) {
    Message(parent, QMessageBox::Critical, title, text, QMessageBox::Ok);
}

void Prompts::Error(QWidget* parent, const QString& text) {
    Error(parent, QStringLiteral("Fehler"), text);
}

void Prompts::WrongPassword(QWidget* parent) {
    Error(parent, QStringLiteral("Das Paßwort ist falsch eingegeben wurden. Zugriff verweigert."));
}

void Prompts::CannotOpenFile(QWidget* parent) {
    Error(parent, QStringLiteral("Konnte Datei nicht öffnen."));
}

void Prompts::FileBeingWritten(QWidget* parent) {
    Error(parent, QStringLiteral("Die Datei wird gerade von einem anderen Programm geschrieben. "
                                 "Bitte versuchen Sie es gleich noch einmal."));
}

QString Prompts::ExecFileDialog(QFileDialog& dialog) {
    if (g_script != nullptr) {
        g_script->fileDialogs.push_back(dialog.windowTitle());
        // value(0) gives an empty string when nothing is selected.
        g_script->fileProposals.emplace_back(dialog.selectedNameFilter(),
                                             dialog.selectedFiles().value(0));
        if (!g_script->filterAnswers.empty()) {
            // The type is changed before the file is answered, as a person would pick it first.
            if (!g_script->filterAnswers.front().isEmpty())
                dialog.selectNameFilter(g_script->filterAnswers.front());
            g_script->filterAnswers.pop_front();
        }
        if (g_script->fileAnswers.empty()) {
            ++g_script->unexpected;
            return {};
        }
        const QString answer = g_script->fileAnswers.front();
        g_script->fileAnswers.pop_front();
        return answer;
    }
    FitTitle(&dialog);
    KeepCompletionListsWithin(dialog);
    const int result = dialog.exec();
    CloseCompletionLists(dialog);
    if (result != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

int Prompts::ExecModal(QDialog& dialog) {
    if (g_script != nullptr) {
        g_script->modalDialogs.push_back(dialog.objectName());
        if (g_script->modalAnswers.empty()) {
            ++g_script->unexpected;
            return QDialog::Rejected;
        }
        // Moved out of the queue before it is popped; the function gets the dialog itself, so it
        // can fill it in and return a result code.
        const auto answer = std::move(g_script->modalAnswers.front());
        g_script->modalAnswers.pop_front();
        return answer(dialog);
    }
    BelongToMainWindow(&dialog);
    return dialog.exec();
}

void Prompts::OpenUrl(const QUrl& url) {
    if (g_script != nullptr) {
        g_script->openedUrls.push_back(url);
        return;
    }
    (void)QDesktopServices::openUrl(url);
}

}  // namespace kelmora::ui
