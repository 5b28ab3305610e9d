#include "dialog_frames.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWindow>
#include <algorithm>

namespace kelmora::ui {
namespace {

bool g_forced = false;

bool OnWayland() {
    return g_forced || QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

const char* const kFrameName = "OwnFrame";
constexpr int kBorder = 1;
constexpr int kPadding = 8;

// Qt's own frame on Wayland centres the title over the whole width and
// shows it only between the program's picture (left) and its three
// buttons (right): the title needs that much room on either side.
constexpr int kQtFrameRoom = 2 * 80;
// The size it draws the title in, whatever the program's font.
constexpr int kQtFrameTitlePixels = 14;

// The face a message box measures its title with: its own width takes it
// into account, so the program's title bar draws the title in it too.
QFont TitleFont() { return QApplication::font("QMdiSubWindowTitleBar"); }

class TOwnFrame : public QWidget {
public:
    explicit TOwnFrame(QWidget* window) : QWidget(window), window_(window) {
        setObjectName(QString::fromLatin1(kFrameName));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        window->installEventFilter(this);
    }

    int BarHeight() const { return std::max(22, QFontMetrics(TitleFont()).height() + 8); }

    // What the bar needs to show the whole title beside its close button.
    int NeededWidth() const {
        return 2 * kBorder + kPadding + QFontMetrics(TitleFont()).horizontalAdvance(window_->windowTitle()) +
               kPadding + BarHeight();
    }

    QRect Bar() const { return QRect(kBorder, kBorder, width() - 2 * kBorder, BarHeight()); }
    QRect CloseBox() const {
        const QRect bar = Bar();
        return QRect(bar.right() - bar.height() + 1, bar.top(), bar.height(), bar.height());
    }
    QRect TitleRect() const { return Bar().adjusted(kPadding, 0, -(kPadding + Bar().height()), 0); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object != window_) return false;
        switch (event->type()) {
            case QEvent::Show:
                Adopt();
                setGeometry(window_->rect());
                raise();
                break;
            case QEvent::Resize:
                setGeometry(window_->rect());
                break;
            case QEvent::WindowTitleChange:
            case QEvent::ActivationChange:
                update();
                break;
            default:
                break;
        }
        return false;
    }

    void resizeEvent(QResizeEvent*) override {
        QRegion frame(rect());
        frame -= QRegion(rect().adjusted(kBorder, kBorder + BarHeight(), -kBorder, -kBorder));
        setMask(frame);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const bool active = window_->isActiveWindow();
        const QPalette& pal = window_->palette();
        p.setPen(pal.color(QPalette::Shadow));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.fillRect(Bar(), active ? pal.color(QPalette::Active, QPalette::Highlight)
                                 : pal.color(QPalette::Inactive, QPalette::Mid));
        const QColor ink = active ? pal.color(QPalette::Active, QPalette::HighlightedText)
                                  : pal.color(QPalette::Inactive, QPalette::WindowText);
        p.setPen(ink);
        p.setFont(TitleFont());
        p.drawText(TitleRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   window_->windowTitle());
        const QRect box = CloseBox();
        if (hoverClose_ || pressedClose_) p.fillRect(box.adjusted(2, 2, -2, -2), ink.lighter(pressedClose_ ? 60 : 80));
        const QRect cross = box.adjusted(box.width() / 3, box.height() / 3, -box.width() / 3, -box.height() / 3);
        p.setPen(QPen(ink, 2));
        p.setRenderHint(QPainter::Antialiasing);
        p.drawLine(cross.topLeft(), cross.bottomRight());
        p.drawLine(cross.topRight(), cross.bottomLeft());
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        if (CloseBox().contains(event->position().toPoint())) {
            pressedClose_ = true;
            update();
            return;
        }
        // The compositor moves the window: a program cannot place itself.
        if (Bar().contains(event->position().toPoint()) && window_->windowHandle() != nullptr)
            window_->windowHandle()->startSystemMove();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const bool over = CloseBox().contains(event->position().toPoint());
        if (over != hoverClose_) {
            hoverClose_ = over;
            update();
        }
    }

    void leaveEvent(QEvent*) override {
        hoverClose_ = false;
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool close = pressedClose_ && CloseBox().contains(event->position().toPoint());
        pressedClose_ = false;
        update();
        // As the close button of any frame: a dialog is cancelled, a
        // message box answered with its Escape button.
        if (close) window_->close();
    }

private:
    // Makes room for the bar and the border, once: a laid-out window by its
    // margins, one whose controls stand at fixed places by moving them and
    // growing by as much, so what it shows keeps its size.
    void Adopt() {
        if (adopted_) return;
        adopted_ = true;
        const QMargins room(kBorder, kBorder + BarHeight(), kBorder, kBorder);
        if (window_->layout() != nullptr) {
            window_->setContentsMargins(window_->contentsMargins() + room);
        } else {
            for (QWidget* child : window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (child != this && !child->isWindow()) child->move(child->pos() + QPoint(room.left(), room.top()));
            const QSize grown = window_->size() + QSize(room.left() + room.right(), room.top() + room.bottom());
            if (window_->minimumSize() == window_->maximumSize())
                window_->setFixedSize(grown);
            else
                window_->resize(grown);
        }
        // A message box measures its title itself, in the same face.
        if (qobject_cast<QMessageBox*>(window_) == nullptr && window_->width() < NeededWidth()) {
            if (window_->minimumWidth() == window_->maximumWidth())
                window_->setFixedWidth(NeededWidth());
            else
                window_->setMinimumWidth(NeededWidth());
        }
    }

    QWidget* window_;
    bool adopted_ = false;
    bool hoverClose_ = false;
    bool pressedClose_ = false;
};

// The frame is no part of what a screen reader presents: the window's name
// is its title already, and Escape does what the close button does.
class TFrameAccessible : public QAccessibleWidget {
public:
    explicit TFrameAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Border) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

QAccessibleInterface* FrameFactory(const QString&, QObject* object) {
    if (object != nullptr && object->objectName() == QLatin1String(kFrameName))
        if (auto* frame = dynamic_cast<TOwnFrame*>(object)) return new TFrameAccessible(frame);
    return nullptr;
}

// Qt's own message boxes (a file dialog's question before replacing a
// file) are framed as the program's are.
class TMessageBoxWatch : public QObject {
protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Polish)
            if (auto* box = qobject_cast<QMessageBox*>(object)) GiveOwnFrame(box);
        return false;
    }
};

}  // namespace

void FrameQtMessageBoxes() {
    if (!OnWayland()) return;
    static auto* watch = new TMessageBoxWatch();
    qApp->installEventFilter(watch);
}

void SetWaylandFramesForTesting(bool on) { g_forced = on; }

int OwnTitleBarHeight(const QWidget* window) {
    const auto* frame = dynamic_cast<const TOwnFrame*>(
        window->findChild<QWidget*>(QString::fromLatin1(kFrameName), Qt::FindDirectChildrenOnly));
    return frame != nullptr ? frame->BarHeight() : 0;
}

void GiveOwnFrame(QWidget* window) {
    if (!OnWayland() || OwnTitleBarHeight(window) > 0) return;
    static const bool installed = [] {
        QAccessible::installFactory(FrameFactory);
        return true;
    }();
    (void)installed;
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    new TOwnFrame(window);
}

void FitTitle(QWidget* window) {
    if (!OnWayland()) return;
    QFont drawn = QApplication::font();
    drawn.setPixelSize(kQtFrameTitlePixels);
    const QString title = window->windowTitle();
    const int text = std::max(QFontMetrics(QApplication::font()).horizontalAdvance(title),
                              QFontMetrics(drawn).horizontalAdvance(title));
    window->setMinimumWidth(std::max(window->minimumWidth(), text + kQtFrameRoom));
}

void BelongToMainWindow(QWidget* dialog) {
    if (dialog->parentWidget() != nullptr) return;
    QWidget* main = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(top) != nullptr && top->isVisible() && top != dialog) main = top;
    // The parent is a property of the window the system makes for it.
    (void)dialog->winId();
    if (QWindow* handle = dialog->windowHandle())
        handle->setTransientParent(main != nullptr ? main->windowHandle() : nullptr);
}

}  // namespace kelmora::ui
