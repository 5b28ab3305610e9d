#include "widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

#include "accessibility.h"
#include "dialog_frames.h"
#include "input_guard.h"
#include "secret_field.h"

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
// A proxy style costs far less at start-up than a style sheet would. It
// draws with the program's own style, so the fields look like every other
// control.
class TPasswordStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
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
        style = new TPasswordStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(qApp);
    }
    return *style;
}

}  // namespace

QLineEdit* MakePasswordEdit(QWidget* parent, const QString& objectName,
                            const QString& accessibleName) {
    FilterEventsForScreenReaders();
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(accessibleName);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyle(&PasswordStyle());
    new TInputGuard(edit);
    edit->setMaxLength(32767);
    return edit;
}

void StartPasswordEntry(std::initializer_list<QLineEdit*> fields, QPushButton* ok) {
    for (QLineEdit* field : fields) WipePassword(field);
    ok->setDefault(true);
    if (fields.size() > 0) (*fields.begin())->setFocus(Qt::OtherFocusReason);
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
    // Every button answers Enter while it has the focus (Qt's "auto
    // default"); in a field, Enter presses the dialog's default button.
    button->setAutoDefault(true);
    button->setDefault(isDefault);
    return button;
}

QPushButton* AddRowButton(QWidget* parent, QBoxLayout* row, const char* objectName,
                          const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

void CentreOnScreen(QWidget* window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

namespace {

// Waits for the window manager's frame, then gives the window its outer
// size (unless it is empty: the client size is fixed) and centres it, frame
// included.
class TOuterSizeKeeper : public QObject {
public:
    TOuterSizeKeeper(QWidget* window, QSize outer, bool centre)
        : QObject(window), window_(window), outer_(outer), centre_(centre) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        if (object != window_) return false;
        const QEvent::Type t = event->type();
        if (t != QEvent::Move && t != QEvent::Resize && t != QEvent::Show) return false;
        const QSize frame = window_->frameGeometry().size() - window_->geometry().size();
        if (!window_->isVisible() || frame.isEmpty()) return false;
        window_->removeEventFilter(this);
        deleteLater();
        if (!outer_.isEmpty()) {
            const QSize client = outer_ - frame;
            if (window_->minimumSize() == window_->maximumSize())
                window_->setFixedSize(client);
            else
                window_->resize(client);
        }
        if (centre_) CentreOnScreen(window_);
        return false;
    }

private:
    QWidget* window_;
    QSize outer_;
    bool centre_;
};

}  // namespace

namespace {

void NameDialog(QWidget* dialog, const QString& objectName, const QString& title) {
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setFont(DialogFont());
    dialog->setWindowModality(Qt::ApplicationModal);
}

}  // namespace

void SetUpDialog(QWidget* dialog, const QString& objectName, const QString& title) {
    NameDialog(dialog, objectName, title);
    FitTitle(dialog);
}

void SetUpFixedDialog(QWidget* dialog, const QString& objectName, const QString& title,
                      QSize size) {
    NameDialog(dialog, objectName, title);
    dialog->setFixedSize(size);
    GiveOwnFrame(dialog);
    CentreOnScreen(dialog);
    // Centred again once the frame is there, so the frame is centred too.
    new TOuterSizeKeeper(dialog, QSize(), true);
}

void SetOuterSize(QWidget* window, QSize outer, bool centre) {
    window->resize(outer);
    if (centre) CentreOnScreen(window);
    new TOuterSizeKeeper(window, outer, centre);
}

QFont DialogFont() {
    // The face the windows were laid out with where the system has it, else
    // the first of its stand-ins that it has. Asking for a face that is not
    // there would cost the font system a search for its fallbacks as well.
    static const QString family = [] {
        // The list of installed families, not hasFamily(): that resolves
        // each name through the font system's aliases first, which costs
        // as much as the search it is meant to avoid.
        const QString wanted = QStringLiteral("MS Sans Serif");
        const QStringList installed = QFontDatabase::families();
        const QStringList candidates = QStringList{wanted} + QFont::substitutes(wanted);
        for (const QString& candidate : candidates)
            if (installed.contains(candidate, Qt::CaseInsensitive)) return candidate;
        return wanted;
    }();
    QFont f(family);
    f.setPointSize(8);
    return f;
}

void ForgetChosenFile(QFileDialog& dialog) {
    // The file list in both its views (the side bar of places keeps its own).
    for (const char* view : {"listView", "treeView"})
        if (auto* list = dialog.findChild<QAbstractItemView*>(QString::fromLatin1(view));
            list != nullptr && list->selectionModel() != nullptr)
            list->selectionModel()->clearSelection();
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->clear();
}

}  // namespace kelmora::ui
