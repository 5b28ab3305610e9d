// The lock from real desktop signals: run on a private session bus of its
// own (dbus-run-session), where dbus-send plays the screen savers, and on a
// private system bus the test starts, where it plays logind.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>

#include "ui_fixture.h"
#include "vault_lock.h"

namespace kelmora::ui::testing {
namespace {

using LockFromTheDesktop = WindowsTest;

const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_3test");

// logind as far as the program asks it: the session of a process.
class TFakeLogin : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kSessionPath); }
};

// A bus of the test's own standing in for the system bus, and logind on it:
// the signals come from the owner of logind's name, as the program expects.
class TPrivateSystemBus {
public:
    TPrivateSystemBus() {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForReadyRead(10000)) return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
        login_ = QDBusConnection::connectToBus(address_, QStringLiteral("logind"));
        login_.registerObject(QStringLiteral("/org/freedesktop/login1"), &fake_,
                              QDBusConnection::ExportAllSlots);
        login_.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    ~TPrivateSystemBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
        daemon_.kill();
        daemon_.waitForFinished();
    }
    bool Up() const { return login_.isConnected(); }
    void Emit(const QString& path, const QString& interface, const QString& name,
              const QVariantList& args) {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(args);
        login_.send(signal);
    }

private:
    QProcess daemon_;
    QString address_;
    QDBusConnection login_{QString()};
    TFakeLogin fake_;
};

// Every desktop's way of saying the session locks or sleeps locks the vault;
// the same signals saying the opposite do not.
TEST_F(LockFromTheDesktop, EveryDesktopsLockSignalLocksTheVault) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "not on a session bus";
    TPrivateSystemBus system;
    ASSERT_TRUE(system.Up()) << "no private system bus";
    QTemporaryDir dir;
    SaveWithPassword(dir.filePath("tresor.kel"), QStringLiteral("pw"));
    form->StartWatchingDesktop();
    const auto sessionSignal = [](const char* path, const char* member, const char* arg) {
        return [=] {
            ASSERT_EQ(QProcess::execute(QStringLiteral("dbus-send"),
                                        {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                                         QString::fromLatin1(path), QString::fromLatin1(member),
                                         QString::fromLatin1(arg)}),
                      0);
        };
    };
    const auto lockedHint = [&](bool locked) {
        return [&system, locked] {
            system.Emit(kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                        QStringLiteral("PropertiesChanged"),
                        {QStringLiteral("org.freedesktop.login1.Session"),
                         QVariantMap{{QStringLiteral("LockedHint"), locked}}, QStringList()});
        };
    };
    struct Case {
        const char* what;
        std::function<void()> send;
        bool locks;
    } cases[] = {
        {"GNOME's screen saver stops",
         sessionSignal("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver.ActiveChanged", "boolean:false"),
         false},
        {"GNOME's screen saver starts",
         sessionSignal("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver.ActiveChanged", "boolean:true"),
         true},
        {"the freedesktop screen saver stops",
         sessionSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver.ActiveChanged",
                       "boolean:false"),
         false},
        {"the freedesktop screen saver starts",
         sessionSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver.ActiveChanged",
                       "boolean:true"),
         true},
        {"logind's LockedHint goes false", lockedHint(false), false},
        {"logind's LockedHint goes true", lockedHint(true), true},
        {"logind locks the session",
         [&] { system.Emit(kSessionPath, QStringLiteral("org.freedesktop.login1.Session"),
                           QStringLiteral("Lock"), {}); },
         true},
        {"the machine is about to sleep",
         [&] { system.Emit(QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"),
                           QStringLiteral("PrepareForSleep"), {true}); },
         true},
    };
    // The program asked logind for its session and listens on its path.
    QTest::qWait(500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(form->Lock().IsLocked());
        c.send();
        if (c.locks) {
            EXPECT_TRUE(WaitUntil([&] { return form->Lock().IsLocked(); }, 5000));
            form->Lock().PasswordField()->setText(QStringLiteral("pw"));
            form->Lock().Unlock();
        } else {
            QTest::qWait(300);
            EXPECT_FALSE(form->Lock().IsLocked());
        }
    }
}

}  // namespace
}  // namespace kelmora::ui::testing

#include "lock_dbus_test.moc"
