/*
 * Draws a button as one of two pictures and routes its input. Mouse presses, moves and releases go
 * straight to the owner's handlers, with their positions. Qt's own pressed, released and clicked
 * signals come only from the keyboard and screen readers, and reach the same handlers at position
 * 0,0. The handlers call ShowNormal or ShowPressed, which only set the flag and repaint. Each
 * state's pixmap is made on the first paint that needs it.
 */
#include "image_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "pictures.h"

namespace kelmora::ui {

TImageButton::TImageButton(QWidget* parent, const QString& normalPicture,
                           const QString& pressedPicture, QSize size, Handlers handlers)
    : QAbstractButton(parent),
      normalName_(normalPicture),
      pressedName_(pressedPicture),
      size_(size),
      handlers_(std::move(handlers)) {
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Keyboard and screen readers press the button through Qt's own
    // mechanism; these show the pictures as the mouse handlers do.
    connect(this, &QAbstractButton::pressed, this, [this] { handlers_.down(0, 0); });
    connect(this, &QAbstractButton::released, this, [this] { handlers_.up(0, 0); });
    connect(this, &QAbstractButton::clicked, this, [this] { handlers_.click(); });
}

void TImageButton::ShowNormal() {
    showsPressed_ = false;
    update();
}

void TImageButton::ShowPressed() {
    showsPressed_ = true;
    update();
}

const QPixmap& TImageButton::Shown() {
    // A reference to the member, so the pixmap made here is kept and reused. It is made at the
    // pixel ratio of that first paint and not remade afterwards.
    QPixmap& picture = showsPressed_ ? pressed_ : normal_;
    if (picture.isNull())
        picture = PictureIcon(showsPressed_ ? pressedName_ : normalName_)
                      .pixmap(size_, devicePixelRatioF());
    return picture;
}

void TImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(rect(), Shown());
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // Inset by 3 on each side so the frame lies on the picture: a 100x40 button gets a 94x34
        // frame at (3,3).
        option.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

// The mouse goes to the handlers, not to Qt's press tracking: they decide
// which picture shows while the button is held and dragged.
void TImageButton::mousePressEvent(QMouseEvent* event) {
    // The base handler is never called, so Qt never sets the button down from the mouse.
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    handlers_.down(at.x(), at.y());
}

void TImageButton::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    handlers_.move(at.x(), at.y());
}

void TImageButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    // A click counts only when released inside the button, and it is reported before up.
    if (rect().contains(at)) handlers_.click();
    handlers_.up(at.x(), at.y());
}

void TImageButton::keyPressEvent(QKeyEvent* event) {
    // Enter and Return go through animateClick, which presses the button visibly and clicks
    // through the same signals Space uses. Auto-repeats are ignored, so holding the key clicks
    // once.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace kelmora::ui
