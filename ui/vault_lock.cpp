#include "vault_lock.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <unistd.h>

#include "announcer.h"
#include "busy.h"
#include "prompts.h"
#include "secret_field.h"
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

TVaultLock::TVaultLock(QWidget* window, IVaultView& view, const TVaultSession& session,
                       QAction* command)
    : QObject(window), window_(window), view_(view), session_(session), command_(command) {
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
        // GNOME Shell announces its lock on an interface of its own.
        for (const char* screenSaver : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"})
            if (session.isConnected())
                session.connect(QString(), QString(), QString::fromLatin1(screenSaver),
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
    // Only this session's Lock and LockedHint: its path is asked for
    // without waiting. A program started by the desktop may run outside
    // the session's own processes (in a unit of the user's service
    // manager); logind then names the user's graphical session as "auto".
    AskForSession(QStringLiteral("GetSessionByPID"), static_cast<quint32>(::getpid()));
}

void TVaultLock::AskForSession(const QString& method, const QVariant& argument) {
    const QString login = QStringLiteral("org.freedesktop.login1");
    QDBusMessage ask = QDBusMessage::createMethodCall(login, QStringLiteral("/org/freedesktop/login1"),
                                                      QStringLiteral("org.freedesktop.login1.Manager"),
                                                      method);
    ask << argument;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, login, method](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                if (!reply.isValid()) {
                    if (method == QLatin1String("GetSessionByPID"))
                        AskForSession(QStringLiteral("GetSession"), QStringLiteral("auto"));
                    return;
                }
                QDBusConnection system = QDBusConnection::systemBus();
                const QString path = reply.value().path();
                system.connect(login, path, QStringLiteral("org.freedesktop.login1.Session"),
                               QStringLiteral("Lock"), this, SLOT(OnSessionLock()));
                // GNOME's lock screen sets the session's LockedHint.
                system.connect(login, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                               QStringLiteral("PropertiesChanged"), this,
                               SLOT(OnSessionPropertiesChanged(QString, QVariantMap, QStringList)));
            });
}

void TVaultLock::OnSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                            const QStringList&) {
    if (interface == QLatin1String("org.freedesktop.login1.Session") &&
        changed.value(QStringLiteral("LockedHint")).toBool())
        LockIfPossible();
}

bool TVaultLock::IsLocked() const { return view_.VaultHidden(); }

bool TVaultLock::CanLock() const { return session_.HasPassword(); }

void TVaultLock::UpdateCommand() {
    command_->setEnabled(CanLock() && !IsLocked());
    command_->setToolTip(CanLock() ? QString() : kWhyNot);
}

bool TVaultLock::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            // The main window's shortcut does not reach into a dialog or an
            // open menu; the lock must.
            if (static_cast<QKeyEvent*>(event)->keyCombination() == QKeyCombination(Qt::CTRL | Qt::Key_L) &&
                (QApplication::activeModalWidget() != nullptr ||
                 QApplication::activePopupWidget() != nullptr) &&
                CanLock() && !IsLocked()) {
                Lock();
                return true;
            }
            [[fallthrough]];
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
    // Only a read or write already running is waited for.
    if (IsBusy()) {
        retry_.start();
        return;
    }
    retry_.stop();
    CloseWhatIsOpen();
    LockNow();
}

void TVaultLock::CloseWhatIsOpen() {
    // Innermost first, each as if Escape had been pressed in it; the
    // commands that opened them see a cancel and a locked vault, and stop.
    for (int guard = 0; guard < 64; ++guard) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            continue;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && box->escapeButton()) {
            box->escapeButton()->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        if (QApplication::activeModalWidget() == modal) modal->hide();
    }
}

void TVaultLock::LockNow() {
    MakePanel();
    view_.HideVault(panel_);
    WipePassword(field_);
    UpdateCommand();
    field_->setFocus();
}

void TVaultLock::MakePanel() {
    if (panel_ != nullptr) return;
    panel_ = new QWidget(window_);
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
    // Read with the field, whose caption is "Kelmora ist gesperrt.", as it
    // takes the focus on locking.
    field_->setAccessibleDescription(QStringLiteral("Zum Entsperren das Paßwort des Tresors eingeben."));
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
    if (!session_.PasswordMatches(typed.View())) {
        Prompts::WrongPassword(window_);
        field_->setFocus();
        return;
    }
    view_.ShowVault(panel_);
    Announce(window_, QStringLiteral("Kelmora ist entsperrt."));
    UpdateCommand();
    idle_.start();
}

}  // namespace kelmora::ui
