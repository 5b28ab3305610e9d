#include "widgets.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>

#include "text_codec.h"

namespace kelmora::ui {

TRxLabel::TRxLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QSize TRxLabel::sizeHint() const { return QLabel::sizeHint() + QSize(1, 1); }

void TRxLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const QRect r = contentsRect().adjusted(1, 1, 0, 0);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
    p.setPen(palette().color(QPalette::Light));
    p.drawText(r.translated(-1, -1), flags, text());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, flags, text());
}

namespace {

// Whatever the platform's own mask character, every typed one shows as "*".
// A proxy style costs far less at start-up than a style sheet would.
class TPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

QStyle& PasswordStyle() {
    // Owned by the application, so it outlives every dialog.
    static QPointer<TPasswordStyle> style;
    if (style.isNull()) {
        style = new TPasswordStyle();
        style->setParent(qApp);
    }
    return *style;
}

}  // namespace

QLineEdit* MakePasswordEdit(QWidget* parent, const QString& objectName,
                            const QString& accessibleName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(accessibleName);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyle(&PasswordStyle());
    edit->setValidator(new Windows1252Validator(0, edit));
    edit->setMaxLength(32767);
    return edit;
}

TRxLabel* MakeCaption(QWidget* parent, const QString& objectName, const QString& text,
                      QPoint at, QWidget* buddy) {
    auto* label = new TRxLabel(text, parent);
    label->setObjectName(objectName);
    label->move(at);
    label->adjustSize();
    label->setBuddy(buddy);
    return label;
}

QPushButton* MakeBitBtn(QWidget* parent, const QString& objectName, QStyle::StandardPixmap picture,
                        const QString& text, const QRect& geometry, bool isDefault) {
    auto* button = new QPushButton(parent->style()->standardIcon(picture), text, parent);
    button->setObjectName(objectName);
    button->setGeometry(geometry);
    button->setDefault(isDefault);
    button->setAutoDefault(isDefault);
    return button;
}

void SetUpFixedDialog(QWidget* dialog, const QString& objectName, const QString& title,
                      QSize size) {
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setFont(DialogFont());
    dialog->setFixedSize(size);
    dialog->setWindowModality(Qt::ApplicationModal);
    CentreOnScreen(dialog);
}

void CentreOnScreen(QWidget* window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

QFont DialogFont() {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    return f;
}

}  // namespace kelmora::ui
