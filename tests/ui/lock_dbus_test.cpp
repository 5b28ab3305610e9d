// The lock from a real desktop signal: run on a private session bus of its
// own (dbus-run-session), where dbus-send plays the screen saver.
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>

#include "ui_fixture.h"
#include "vault_lock.h"

namespace kelmora::ui::testing {
namespace {

using LockFromTheDesktop = WindowsTest;

TEST_F(LockFromTheDesktop, TheScreenSaverStartingLocksTheVault) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "not on a session bus";
    QTemporaryDir dir;
    SaveWithPassword(dir.filePath("tresor.kel"), QStringLiteral("pw"));
    form->StartWatchingDesktop();
    QCoreApplication::processEvents();
    const auto send = [](const char* active) {
        return QProcess::execute(QStringLiteral("dbus-send"),
                                 {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                                  QStringLiteral("/org/freedesktop/ScreenSaver"),
                                  QStringLiteral("org.freedesktop.ScreenSaver.ActiveChanged"),
                                  QString::fromLatin1(active)});
    };
    ASSERT_EQ(send("boolean:false"), 0);
    QTest::qWait(300);
    EXPECT_FALSE(form->Lock().IsLocked()) << "locked when the screen saver stopped";
    ASSERT_EQ(send("boolean:true"), 0);
    EXPECT_TRUE(WaitUntil([&] { return form->Lock().IsLocked(); }, 5000));
}

}  // namespace
}  // namespace kelmora::ui::testing
