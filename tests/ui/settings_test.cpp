// A whole run of the program, from its own start-up to a normal exit, with
// HOME and XDG_CONFIG_HOME in an empty folder: after a Save As and an Open
// through the file dialogs, that folder is still empty. Its own executable,
// since the program makes its own application object.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>

#include "CodeInUnit.h"
#include "DecodePassFUnit.h"
#include "MainUnit.h"
#include "prompts.h"
#include "startup.h"

namespace kelmora::ui {
namespace {

TPromptScript g_script;
QString g_vault;

void WorkThenQuit(QWidget*) {
    QTimer::singleShot(0, [] {
        Prompts::SetScript(&g_script);
        g_script.fileAnswers.push_back(g_vault);
        g_script.modalAnswers.push_back([](QDialog& d) {
            auto& form = dynamic_cast<TCodeInForm&>(d);
            form.CodeEdit1->setText(QStringLiteral("pw"));
            form.CodeEdit2->setText(QStringLiteral("pw"));
            return int(QDialog::Accepted);
        });
        MainForm->Speichernunter1->trigger();
        g_script.fileAnswers.push_back(g_vault);
        g_script.modalAnswers.push_back([](QDialog& d) {
            dynamic_cast<TDecodePassForm&>(d).CodeEdit->setText(QStringLiteral("pw"));
            return int(QDialog::Accepted);
        });
        MainForm->ffnen1->trigger();
        // Both dialogs have been used: their folders and histories are what
        // the toolkit would save.
        g_script.messageAnswers.push_back(QMessageBox::Ok);  // the close confirmation
        MainForm->close();
    });
}

TEST(Settings, ARunWritesNothingIntoTheHomeFolder) {
    QTemporaryDir home;
    QTemporaryDir vaults;
    ASSERT_TRUE(home.isValid() && vaults.isValid());
    setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")).constData(), 1);
    g_vault = vaults.filePath(QStringLiteral("tresor.kelx"));

    char name[] = "kelmora";
    char* argv[] = {name, nullptr};
    kelmora::app::StartupOptions options;
    options.afterShow = WorkThenQuit;
    EXPECT_EQ(kelmora::app::Run(1, argv, options), 0);
    Prompts::SetScript(nullptr);

    EXPECT_TRUE(g_script.messages.size() == 1 && g_script.messages[0].title == "Programm beenden")
        << "a step failed on the way";
    EXPECT_TRUE(QFileInfo::exists(g_vault));
    QStringList written;
    QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) written << it.next();
    EXPECT_TRUE(written.isEmpty()) << written.join(u' ').toStdString();
}

}  // namespace
}  // namespace kelmora::ui
