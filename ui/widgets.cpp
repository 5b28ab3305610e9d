#include "widgets.h"

#include <QPainter>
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

QLineEdit* MakePasswordEdit(QWidget* parent, const QString& objectName,
                            const QString& accessibleName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(accessibleName);
    edit->setEchoMode(QLineEdit::Password);
    // Whatever the style's own mask character, every typed one shows as "*".
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    edit->setValidator(new Windows1252Validator(0, edit));
    edit->setMaxLength(32767);
    return edit;
}

QFont DialogFont() {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    return f;
}

}  // namespace kelmora::ui
