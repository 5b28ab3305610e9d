// A push button drawn as one of two pictures of the same size, a normal and
// a pressed one. Which one shows is up to the owner's handlers (the pictures
// swap while the mouse button is held); the mouse is reported to those
// handlers, and the keyboard (Space, Enter) and screen readers press the
// button as they press any other.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <functional>

namespace kelmora::ui {

class TImageButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(int x, int y)> down, move, up;
        std::function<void()> click;
    };
    TImageButton(QWidget* parent, const QString& normalPicture, const QString& pressedPicture,
                 QSize size, Handlers handlers);

    void ShowNormal();
    void ShowPressed();
    bool ShowsPressed() const { return showsPressed_; }
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const QPixmap& Shown();

    // Each pixmap is made when its picture is first shown: the pressed one
    // may never be.
    QString normalName_, pressedName_;
    QPixmap normal_;
    QPixmap pressed_;
    QSize size_;
    Handlers handlers_;
    bool showsPressed_ = false;
};

}  // namespace kelmora::ui
