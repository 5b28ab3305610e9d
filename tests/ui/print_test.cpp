// The paper copy for the family, through the real dialog by keys, read
// back from the PDF it makes with pdftotext, as a person would read the
// printed page.
#include <QComboBox>
#include <QDirIterator>
#include <QPrintPreviewWidget>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "memory_scan.h"
#include "print_dialog.h"
#include "ui_fixture.h"
#include "vault_catalogue.h"

namespace kelmora::ui::testing {
namespace {

using Printing = WindowsTest;

const char* const kVaultPassword = "Sesam-Öffne-dich";
const char* const kSecretPassword = "Grüße€ß-ÄÖÜ";  // Online-Paßwörter › first entry › Paßwort
const char* const kPin = "9073";
// Wraps over several lines; none of it may be cut.
const QString kLongAddress = QStringLiteral(
    "Versicherungsbüro Müller & Söhne, Hauptstraße 123, Hinterhaus, 3. Stock links, 12345 "
    "Musterstadt an der Oberweser, Öffnungszeiten Montag bis Freitag 8–18 Uhr, Ansprechpartnerin "
    "Frau Dr. Zöllner-Weiß, Durchwahl 0815-4711, Kundennummer ÄÖÜ-2024-€");

QString Text(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                                QStringLiteral("-")});
    if (!process.waitForFinished(30000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString WithoutSpace(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

void Fill(TVaultStore& store) {
    const auto set = [&](int c, int e, int f, const QString& text) { store.Set(c, e, f, ToWindows1252Lossy(text).c_str()); };
    set(1, 0, 0, QStringLiteral("anna.müller"));
    set(1, 0, 1, QString::fromUtf8(kSecretPassword));
    set(5, 0, 0, QString::fromUtf8(kPin));
    set(5, 0, 1, QStringLiteral("12/29"));
    set(9, 0, 0, QStringLiteral("VS-Ä123"));
    set(9, 0, 1, kLongAddress);
    set(12, 0, 0, QStringLiteral("0800-NOTRUF"));
}

// Prints through the dialog by keys: the last entry (the emergency
// numbers) unchosen with Space, secrets masked or in full, then "Als PDF
// speichern" with its warning answered.
TEST_F(Printing, ThePdfHoldsWhatWasChosenAsOnScreenAndNeverTheVaultsPassword) {
    ShowAndActivate();
    QTemporaryDir dir;
    SaveWithPassword(dir.filePath(QStringLiteral("tresor.kelx")), QString::fromUtf8(kVaultPassword));
    Fill(form->Store());
    const struct {
        const char* name;
        bool full;
    } cases[] = {{"verdeckt", false}, {"vollständig", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = dir.filePath(QStringLiteral("notfall-%1.pdf").arg(c.full));
        script.messageAnswers.push_back(QMessageBox::Yes);
        script.fileAnswers.push_back(pdf);
        script.modalAnswers.push_back([&](QDialog& d) {
            auto& print = dynamic_cast<TPrintForm&>(d);
            return ExecWithKeys(d, [&] {
                EXPECT_EQ(Focus(), print.ChoiceTree);
                EXPECT_EQ(print.ChoiceTree->topLevelItemCount(), 4) << "only categories with filled entries";
                Key(Qt::Key_End);
                Key(Qt::Key_Space);
                EXPECT_EQ(print.Chosen().size(), 3u);
                // Said with its choice, and so is its category.
                const QTreeWidgetItem* last = print.ChoiceTree->currentItem();
                EXPECT_EQ(last->data(0, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("nicht gewählt"));
                EXPECT_EQ(last->parent()->data(0, Qt::AccessibleDescriptionRole).toString(),
                          QStringLiteral("nicht gewählt"));
                // Tab to the choice of secrets; Down chooses "in full".
                for (int i = 0; i < 3 && Focus() != print.MaskedBtn; ++i) Key(Qt::Key_Tab);
                ASSERT_EQ(Focus(), print.MaskedBtn);
                if (c.full) Key(Qt::Key_Down);
                EXPECT_EQ(print.FullBtn->isChecked(), c.full);
                for (int i = 0; i < 8 && Focus() != print.PdfBtn; ++i) Key(Qt::Key_Tab);
                ASSERT_EQ(Focus(), print.PdfBtn);
                Key(Qt::Key_Space);
            });
        });
        form->Drucken1->trigger();
        ASSERT_FALSE(script.messages.empty());
        EXPECT_EQ(script.messages.back().title, QStringLiteral("Als PDF speichern")) << "no warning first";
        script.messages.clear();

        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(pdf).constData(), &st), 0) << "no PDF written";
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const QString text = Text(pdf);
        ASSERT_FALSE(text.isEmpty()) << "pdftotext read nothing";
        for (const char* shown : {"Notfallblatt", "Online-Paßwörter", "Benutzername", "anna.müller", "Paßwort",
                                  "Electronic Cash", "PIN-Code", "Ablaufdatum", "12/29", "Versicherungen",
                                  "Scheinnumer", "VS-Ä123", "Anschrift", "Seite 1 von", "tresor.kelx"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
        EXPECT_TRUE(WithoutSpace(text).contains(WithoutSpace(kLongAddress))) << "the long value is cut";
        for (const char* hidden : {"Wichtige Telefonnummern 1", "0800-NOTRUF", "Tel. Nr."})
            EXPECT_FALSE(text.contains(QString::fromUtf8(hidden))) << "unchosen: " << hidden;
        EXPECT_FALSE(text.contains(QString::fromUtf8(kVaultPassword)));
        EXPECT_EQ(text.contains(QString::fromUtf8(kSecretPassword)), c.full);
        EXPECT_EQ(text.contains(QString::fromUtf8(kPin)), c.full);
        EXPECT_EQ(text.contains(QStringLiteral("••••")), !c.full);
    }
}

// The real printing system: a cupsd of the test's own with the cups-pdf
// printer (tests/desktop/with_cups.py starts it and names its output
// folder). Chosen and printed by keys through the program's dialog and
// Qt's print dialog; what the printer made is read back.
TEST_F(Printing, ARealPrinterGetsTheChosenPagesThroughItsDialogByKeys) {
    const QString out = QString::fromLocal8Bit(qgetenv("KELMORA_CUPS_PDF_OUT"));
    if (out.isEmpty()) GTEST_SKIP() << "runs with a printing system of its own (with_cups.py)";
    ShowAndActivate();
    QTemporaryDir dir;
    SaveWithPassword(dir.filePath(QStringLiteral("tresor.kelx")), QString::fromUtf8(kVaultPassword));
    Fill(form->Store());
    const QStringList before = QDir(out).entryList(QDir::Files);
    QString printer;
    script.modalAnswers.push_back([&](QDialog& d) {
        auto& print = dynamic_cast<TPrintForm&>(d);
        return ExecWithKeys(d, [&] {
            Key(Qt::Key_End);
            Key(Qt::Key_Space);
            for (int i = 0; i < 8 && Focus() != print.PrintBtn; ++i) Key(Qt::Key_Tab);
            ASSERT_EQ(Focus(), print.PrintBtn);
            Key(Qt::Key_Space);
        });
    });
    script.modalAnswers.push_back([&](QDialog& d) {
        return ExecWithKeys(d, [&] {
            if (auto* printers = d.findChild<QComboBox*>(QStringLiteral("printers"))) printer = printers->currentText();
            Key(Qt::Key_Return);
        });
    });
    form->Drucken1->trigger();
    EXPECT_EQ(printer, QStringLiteral("KelmoraPDF"));
    EXPECT_TRUE(script.messages.empty()) << script.messages.front().text.toStdString();
    // The printer's file, once it is whole (cups-pdf writes it at the end).
    QString printed;
    ASSERT_TRUE(WaitUntil([&] {
        for (const QString& name : QDir(out).entryList(QDir::Files))
            if (!before.contains(name) && name.endsWith(QLatin1String(".pdf"))) printed = QDir(out).filePath(name);
        return !printed.isEmpty() && !Text(printed).isEmpty();
    }, 120000)) << "nothing came out of the printer";
    const QString text = Text(printed);
    for (const char* shown : {"Notfallblatt", "Online-Paßwörter", "anna.müller", "Electronic Cash", "PIN-Code",
                              "12/29", "VS-Ä123", "Seite 1 von"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
    EXPECT_TRUE(WithoutSpace(text).contains(WithoutSpace(kLongAddress))) << "the long value is cut";
    EXPECT_FALSE(text.contains(QStringLiteral("0800-NOTRUF"))) << "unchosen";
    EXPECT_FALSE(text.contains(QString::fromUtf8(kVaultPassword)));
    EXPECT_FALSE(text.contains(QString::fromUtf8(kSecretPassword)));
    EXPECT_TRUE(text.contains(QStringLiteral("••••")));
}

// What the print preview leaves in memory once it is closed. Of a secret
// printed masked (it is never read) no six characters in a row, in any
// encoding, anywhere outside locked memory. Of one printed in full, none
// in the vault's own encoding or in UTF-8: what the toolkit keeps while it
// lays text out (UTF-16) is freed unwiped and stays until reused, which
// the user guide says.
TEST_F(Printing, APreviewLeavesNoPieceOfASecretOutsideWhatTheToolkitFreed) {
    ShowAndActivate();
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "vollständig" : "verdeckt");
        const std::string masked = MaskedPasswordOfLength(24, full ? 7 : 5);
        std::string plain;
        plain.reserve(masked.size());
        for (char m : masked) plain.push_back(static_cast<char>(m ^ kMask));
        // Into the store directly: the grid never shows it.
        form->Store().Set(16, 2, 1, plain);
        form->Store().Set(16, 2, 0, "Notfallzugang");
        SecureWipe(plain.data(), plain.size());
        plain.clear();
        bool previewed = false;
        script.modalAnswers.push_back([&](QDialog& d) {
            auto& print = dynamic_cast<TPrintForm&>(d);
            return ExecWithKeys(d, [&] {
                print.FullBtn->setChecked(full);
                print.PreviewBtn->click();
                print.reject();
            });
        });
        script.modalAnswers.push_back([&](QDialog& d) {
            return ExecWithKeys(d, [&] {
                previewed = d.findChild<QPrintPreviewWidget*>() != nullptr &&
                            d.findChild<QPrintPreviewWidget*>()->pageCount() > 0;
                d.reject();
            });
        });
        form->Drucken1->trigger();
        EXPECT_TRUE(previewed);
        ScrubDeadStack();
        const auto found = FindPiecesInMemory(masked);
        for (const std::string& piece : found) {
            EXPECT_TRUE(full) << "a masked secret was read: " << piece;
            EXPECT_EQ(piece.rfind("UTF-16", 0), 0u) << piece;
        }
    }
}

// Enter in the warning before a PDF answers "Nein": nothing is asked
// further and nothing is written.
TEST_F(Printing, EnterInThePdfWarningSavesNothing) {
    ShowAndActivate();
    Fill(form->Store());
    TPrintForm& print = form->PrintForm();
    print.Start(form->Store(), QString());
    print.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&print));
    Prompts::SetScript(nullptr);
    const auto back = qScopeGuard([&] { Prompts::SetScript(&script); });
    QString warned;
    bool fileDialog = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (qobject_cast<QFileDialog*>(modal) != nullptr) {
            fileDialog = true;
            static_cast<QDialog*>(modal)->reject();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && Focus() != nullptr) {
            warned = box->windowTitle();
            Key(Qt::Key_Return);
        }
    });
    answer.start(20);
    print.PdfBtn->click();
    answer.stop();
    EXPECT_EQ(warned, QStringLiteral("Als PDF speichern"));
    EXPECT_FALSE(fileDialog) << "Enter went on to save";
    EXPECT_TRUE(print.isVisible());
    print.reject();
}

// A save that fails leaves nothing behind, and nowhere on the way is there
// a file with a value in it: not beside the PDF, not in the folder for
// temporary files.
TEST_F(Printing, AFailedPdfLeavesNoFileAndNoneWithAValueIsLeftAnywhere) {
    ShowAndActivate();
    QTemporaryDir dir;
    // The PDF goes beside the vault, in the vault's own folder.
    SaveWithPassword(dir.filePath(QStringLiteral("tresor.kelx")), QString::fromUtf8(kVaultPassword));
    Fill(form->Store());
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    const QString missing = dir.filePath(QStringLiteral("fehlt/notfall.pdf"));
    const QString saved = dir.filePath(QStringLiteral("notfall.pdf"));
    for (const QString& target : {missing, saved}) {
        script.messageAnswers.push_back(QMessageBox::Yes);
        script.fileAnswers.push_back(target);
        script.modalAnswers.push_back([&](QDialog& d) {
            auto& print = dynamic_cast<TPrintForm&>(d);
            return ExecWithKeys(d, [&] {
                print.FullBtn->setChecked(true);
                print.PdfBtn->click();
                if (print.isVisible()) print.reject();
            });
        });
        form->Drucken1->trigger();
    }
    ASSERT_GE(script.messages.size(), 2u);
    EXPECT_EQ(script.messages[1].text, QStringLiteral("Konnte Datei nicht erstellen."));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(QFileInfo::exists(saved));
    const QByteArray secret = QByteArray(kSecretPassword);
    const QByteArray forms[] = {secret, QString::fromUtf8(secret).toLatin1(),
                                QByteArray(reinterpret_cast<const char*>(QString::fromUtf8(secret).utf16()),
                                           QString::fromUtf8(secret).size() * 2)};
    for (const QString& folder : {dir.path(), QDir::tempPath()}) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            if (file.lastModified() < start || file.size() > (64 << 20)) continue;
            QFile f(file.filePath());
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QByteArray bytes = f.readAll();
            for (const QByteArray& form : forms)
                EXPECT_FALSE(bytes.contains(form)) << "a value in " << file.filePath().toStdString();
        }
    }
}

}  // namespace
}  // namespace kelmora::ui::testing
