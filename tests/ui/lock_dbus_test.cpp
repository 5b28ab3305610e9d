// The lock from a real desktop signal: run on a private session bus of its
// own (dbus-run-session), where dbus-send plays the screen saver.
#include <QLineEdit>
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
    script.fileAnswers.push_back(dir.filePath("tresor.kel"));
    script.modalAnswers.push_back([](QDialog& d) {
        auto& f = dynamic_cast<TCodeInForm&>(d);
        f.CodeEdit1->setText(QStringLiteral("pw"));
        f.CodeEdit2->setText(QStringLiteral("pw"));
        return int(QDialog::Accepted);
    });
    form->Speichernunter1->trigger();
    ASSERT_TRUE(script.messages.empty());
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
