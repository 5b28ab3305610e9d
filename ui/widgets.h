// Small widgets shared by the dialogs.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <initializer_list>

class QBoxLayout;
class QFileDialog;

namespace kelmora::ui {

// A caption with a one-pixel shadow in the button-highlight colour, up and
// to the left of the text: the engraved look of the password dialogs.
class TRxLabel : public QLabel {
    Q_OBJECT
public:
    explicit TRxLabel(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A single-line field that shows every character as "*" and lets in only
// characters that Windows-1252 can store, on one line.
QLineEdit* MakePasswordEdit(QWidget* parent, const QString& objectName,
                            const QString& accessibleName);

// Every showing of a password dialog starts afresh, however the last one
// ended: all fields empty, the cursor in the first, OK the default button.
void StartPasswordEntry(std::initializer_list<QLineEdit*> fields, QPushButton* ok);

// A file dialog shown again starts without the file chosen in it before.
// Qt's dialog keeps that name in its field and that file selected in its
// list; a name typed over it from the keyboard was then joined with the old
// one, or Enter emptied the field, and nothing was opened.
void ForgetChosenFile(QFileDialog& dialog);

// A caption at a fixed place that names the field below it.
TRxLabel* MakeCaption(QWidget* parent, const QString& objectName, const QString& text,
                      QPoint at, QWidget* buddy);

// A button with a picture at a fixed place; the default button answers Enter.
QPushButton* MakeBitBtn(QWidget* parent, const QString& objectName, QStyle::StandardPixmap picture,
                        const QString& text, const QRect& geometry, bool isDefault);

// A named button added to a row of them. Enter does not press it while it
// has the focus (no "auto default"): Enter answers the dialog's default
// button; Space presses the button that has the focus.
QPushButton* AddRowButton(QWidget* parent, QBoxLayout* row, const char* objectName,
                          const QString& text);

// Window flags of a dialog with a fixed frame: a title and a close button,
// no resizing.
inline constexpr Qt::WindowFlags kFixedDialogFlags = Qt::Dialog |
                                                     Qt::MSWindowsFixedSizeDialogHint |
                                                     Qt::WindowTitleHint |
                                                     Qt::WindowCloseButtonHint;

// Name, caption, font and (application-wide) modality of a dialog, wide
// enough for its caption in any frame.
void SetUpDialog(QWidget* dialog, const QString& objectName, const QString& title);

// The same for a dialog with a fixed client size, which then stands centred
// on the screen, in a frame without minimise and maximise buttons.
void SetUpFixedDialog(QWidget* dialog, const QString& objectName, const QString& title,
                      QSize size);

// Centres the window, its frame included, on the screen.
void CentreOnScreen(QWidget* window);

// A window whose outer size (frame included) is fixed: until a window
// manager has framed it, and where none does, the client area takes that
// size; once the frame is known, the client area shrinks by it.
void SetOuterSize(QWidget* window, QSize outer, bool centre);

// The program's fixed font; start-up names the system's stand-ins for it,
// since the face the windows were laid out with is rarely installed.
QFont DialogFont();  // "MS Sans Serif", 8 point

}  // namespace kelmora::ui
