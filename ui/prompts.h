// Every message box, file dialog, modal dialog and web link of the program
// goes through here. A test can give the next answers and read back what
// would have been shown, without any window appearing.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <vector>

class QDialog;
class QFileDialog;
class QWidget;

namespace kelmora::ui {

struct TShownMessage {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// The answers a test gives in advance, and the record of what was asked.
struct TPromptScript {
    std::deque<QMessageBox::StandardButton> messageAnswers;
    std::deque<QString> fileAnswers;  // empty string: the dialog was cancelled
    // The type a person picks in a file dialog's box before answering; an
    // empty string, or none left, leaves the box as proposed.
    std::deque<QString> filterAnswers;
    std::deque<std::function<int(QDialog&)>> modalAnswers;

    std::vector<TShownMessage> messages;
    std::vector<QString> fileDialogs;   // titles of the file dialogs shown
    // What each file dialog proposed when it was shown: the type in its box
    // and the file it had selected (folder and name).
    std::vector<std::pair<QString, QString>> fileProposals;
    std::vector<QString> modalDialogs;  // object names of the dialogs shown
    std::vector<QUrl> openedUrls;
    // Prompts that came without a prepared answer (an OK-only box needs none).
    int unexpected = 0;
};

class Prompts {
public:
    // Enter answers with OK where there is one, else with defaultButton.
    static QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon,
                                               const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    // The error box of the program: error icon and a single OK.
    static void Error(QWidget* parent, const QString& title, const QString& text);
    // The same with the usual caption, "Fehler".
    static void Error(QWidget* parent, const QString& text);
    // The error boxes for a file that cannot be opened, and for one that
    // another program keeps writing while it is read.
    static void CannotOpenFile(QWidget* parent);
    static void FileBeingWritten(QWidget* parent);
    // The error box for a password that does not match.
    static void WrongPassword(QWidget* parent);
    // The chosen file, or an empty string when the dialog was cancelled.
    static QString ExecFileDialog(QFileDialog& dialog);
    // The dialog's result code (QDialog::Accepted or Rejected).
    static int ExecModal(QDialog& dialog);
    // Hands the address to the desktop; a failure is not reported.
    static void OpenUrl(const QUrl& url);

    // While a script is set, nothing is shown: answers come from it.
    static void SetScript(TPromptScript* script);
};

// Sets a script for the life of a test and removes it afterwards.
class ScopedPromptScript {
public:
    ScopedPromptScript() { Prompts::SetScript(&script); }
    ~ScopedPromptScript() { Prompts::SetScript(nullptr); }
    TPromptScript script;
};

}  // namespace kelmora::ui
