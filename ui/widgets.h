// Small widgets shared by the dialogs.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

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
// characters that Windows-1252 can store.
QLineEdit* MakePasswordEdit(QWidget* parent, const QString& objectName,
                            const QString& accessibleName);

// A caption at a fixed place that names the field below it.
TRxLabel* MakeCaption(QWidget* parent, const QString& objectName, const QString& text,
                      QPoint at, QWidget* buddy);

// A button with a picture at a fixed place; the default button answers Enter.
QPushButton* MakeBitBtn(QWidget* parent, const QString& objectName, QStyle::StandardPixmap picture,
                        const QString& text, const QRect& geometry, bool isDefault);

// Window flags of a dialog with a fixed frame: a title and a close button,
// no resizing.
inline constexpr Qt::WindowFlags kFixedDialogFlags = Qt::Dialog |
                                                     Qt::MSWindowsFixedSizeDialogHint |
                                                     Qt::WindowTitleHint |
                                                     Qt::WindowCloseButtonHint;

// Name, caption, font, fixed client size and modality of such a dialog,
// which then stands centred on the screen.
void SetUpFixedDialog(QWidget* dialog, const QString& objectName, const QString& title,
                      QSize size);

void CentreOnScreen(QWidget* window);

// The program's fixed fonts, with stand-ins from the system where the
// original faces are missing.
QFont DialogFont();  // "MS Sans Serif", 8 point

}  // namespace kelmora::ui
