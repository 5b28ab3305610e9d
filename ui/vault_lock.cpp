#include "vault_lock.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <unistd.h>

#include "MainUnit.h"
#include "busy.h"
#include "clipboard_copy.h"
#include "prompts.h"
#include "secret_field.h"
#include "string_grid.h"
#include "widgets.h"

namespace kelmora::ui {
namespace {

const QString kWhyNot = QStringLiteral(
    "Sperren geht erst, wenn ein Tresor in dieser Sitzung geöffnet oder gespeichert wurde: "
    "zum Entsperren braucht es sein Paßwort.");

// Asking Qt for a bus that is not there still starts its D-Bus thread and
// tries to reach (or even launch) one; where there is plainly none, the
// desktop's signals are simply not listened to.
bool HasSessionBus() {
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
           (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") &&
            QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus")));
}

bool HasSystemBus() {
    return !qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS") ||
           QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")) ||
           QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket"));
}

}  // namespace

TVaultLock::TVaultLock(TMainForm* form) : QObject(form), form_(form) {
    idle_.setSingleShot(true);
    idle_.setInterval(kIdleMs);
    connect(&idle_, &QTimer::timeout, this, &TVaultLock::LockIfPossible);
    // A lock asked for while a file is read or written, or a dialog is
    // open, waits for it.
    retry_.setInterval(250);
    connect(&retry_, &QTimer::timeout, this, &TVaultLock::Lock);
    UpdateCommand();
}

void TVaultLock::WatchDesktop() {
    qApp->installEventFilter(this);
    idle_.start();
    if (HasSessionBus()) {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (session.isConnected())
            session.connect(QString(), QString(), QStringLiteral("org.freedesktop.ScreenSaver"),
                        QStringLiteral("ActiveChanged"), this,
                        SLOT(OnScreenSaverActiveChanged(bool)));
    }
    if (!HasSystemBus()) return;
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected()) return;
    const QString login = QStringLiteral("org.freedesktop.login1");
    system.connect(login, QStringLiteral("/org/freedesktop/login1"),
                   QStringLiteral("org.freedesktop.login1.Manager"),
                   QStringLiteral("PrepareForSleep"), this, SLOT(OnPrepareForSleep(bool)));
    // Only this session's Lock: its path is asked for without waiting.
    QDBusMessage ask = QDBusMessage::createMethodCall(login, QStringLiteral("/org/freedesktop/login1"),
                                                      QStringLiteral("org.freedesktop.login1.Manager"),
                                                      QStringLiteral("GetSessionByPID"));
    ask << static_cast<quint32>(::getpid());
    auto* watcher = new QDBusPendingCallWatcher(system.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, login](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                if (reply.isValid())
                    QDBusConnection::systemBus().connect(
                        login, reply.value().path(), QStringLiteral("org.freedesktop.login1.Session"),
                        QStringLiteral("Lock"), this, SLOT(OnSessionLock()));
                w->deleteLater();
            });
}

bool TVaultLock::IsLocked() const { return form_->VaultHidden(); }

bool TVaultLock::CanLock() const { return !form_->CurrentPassword().empty(); }

void TVaultLock::UpdateCommand() {
    form_->Sperren1->setEnabled(CanLock() && !IsLocked());
    form_->Sperren1->setToolTip(CanLock() ? QString() : kWhyNot);
}

bool TVaultLock::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            idle_.start();  // five minutes from the last input
            break;
        default:
            break;
    }
    return false;
}

void TVaultLock::LockIfPossible() {
    if (CanLock()) Lock();
}

void TVaultLock::Lock() {
    if (IsLocked() || !CanLock()) {
        retry_.stop();
        return;
    }
    if (IsBusy() || QApplication::activeModalWidget() != nullptr ||
        QApplication::activePopupWidget() != nullptr) {
        retry_.start();
        return;
    }
    retry_.stop();
    LockNow();
}

void TVaultLock::LockNow() {
    // Nothing typed is lost, and nothing copied stays behind.
    form_->ReadInGridData();
    form_->Clipboard().ForgetIfStillOurs();
    row_ = std::max(form_->StringGrid1->CurrentValueRow(), 1);
    MakePanel();
    form_->SetVaultHidden(true, panel_);
    WipePassword(field_);
    UpdateCommand();
    field_->setFocus();
}

void TVaultLock::MakePanel() {
    if (panel_ != nullptr) return;
    panel_ = new QWidget(form_);
    panel_->setObjectName(QStringLiteral("LockPanel"));
    auto* column = new QVBoxLayout(panel_);
    column->addStretch(1);
    auto* text = new QLabel(QStringLiteral("Kelmora ist gesperrt."), panel_);
    text->setObjectName(QStringLiteral("LockText"));
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    field_ = MakePasswordEdit(panel_, QStringLiteral("LockPassword"),
                              QStringLiteral("Paßwort zum Entsperren"));
    field_->setFixedWidth(225);
    column->addWidget(field_, 0, Qt::AlignHCenter);
    auto* button = new QPushButton(QStringLiteral("Entsperren"), panel_);
    button->setObjectName(QStringLiteral("UnlockBtn"));
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(2);
    text->setBuddy(field_);
    connect(field_, &QLineEdit::returnPressed, this, &TVaultLock::Unlock);
    connect(button, &QPushButton::clicked, this, &TVaultLock::Unlock);
    // Outside a dialog a focused button answers only Space; Enter presses
    // it too, as on every button of the dialogs.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), button);
        enter->setContext(Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, button, &QPushButton::click);
    }
}

void TVaultLock::Unlock() {
    if (!IsLocked()) return;
    TSecret typed = TakePassword(field_);
    WipePassword(field_);
    // Compared exactly as the save guard compares.
    if (!(typed.View() == form_->CurrentPassword())) {
        Prompts::WrongPassword(form_);
        field_->setFocus();
        return;
    }
    form_->SetVaultHidden(false, panel_);
    form_->ShowField(form_->CurrentCategory(), form_->CurrentEntry(), row_);
    UpdateCommand();
    idle_.start();
}

}  // namespace kelmora::ui
