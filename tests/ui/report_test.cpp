// "Paßwort-Bericht" by keys: the findings worst first, each a sentence with
// its place and never a value; Enter goes to the field; the offline list
// of known passwords.
#include <QCryptographicHash>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <fstream>

#include "report_dialog.h"
#include "ui_fixture.h"

namespace kelmora::ui::testing {
namespace {

using Report = WindowsTest;

QStringList Lines(const TReportForm& form) {
    QStringList lines;
    for (int i = 0; i < form.Findings->count(); ++i) lines << form.Findings->item(i)->text();
    return lines;
}

TEST_F(Report, FindingsByKeysAndEnterGoesToTheField) {
    ShowAndActivate();
    QTemporaryDir dir;
    // Nothing to find: said so.
    SaveWithPassword(dir.filePath("tresor.kel"), QStringLiteral("Rq8!zTm#4vWp9Lk2"));
    QStringList shown;
    script.modalAnswers.push_back([&](QDialog& d) {
        return ExecWithKeys(d, [&] {
            shown = Lines(dynamic_cast<TReportForm&>(d));
            Key(Qt::Key_Escape);
        });
    });
    form->Bericht1->trigger();
    EXPECT_EQ(shown, QStringList{"Keine Auffälligkeiten."});

    Select(1, 2);  // T-Online
    grid->SetCellText(1, 1, QStringLiteral("schmidt"));
    grid->SetCellText(1, 2, QStringLiteral("passwort1"));  // still being typed: judged too
    Select(5, 0);  // EC-Karte
    grid->SetCellText(1, 1, QStringLiteral("1234"));
    Select(0, 0);
    script.modalAnswers.push_back([&](QDialog& d) {
        return ExecWithKeys(d, [&] {
            shown = Lines(dynamic_cast<TReportForm&>(d));
            Key(Qt::Key_Return);  // the first: T-Online
        });
    });
    form->Bericht1->trigger();
    EXPECT_EQ(shown, (QStringList{"Online-Paßwörter › T-Online › Paßwort: Schwaches Paßwort: sofort erraten.",
                                  "Electronic Cash › EC-Karte › PIN-Code: Eine der häufigsten "
                                  "vierstelligen PINs."}));
    for (const QString& line : shown)
        EXPECT_FALSE(line.contains("passwort1") || line.contains("1234") || line.contains("schmidt"));
    EXPECT_EQ(form->CurrentCategory(), 1);
    EXPECT_EQ(form->CurrentEntry(), 2);
    EXPECT_EQ(grid->CurrentValueRow(), 2);
    EXPECT_EQ(tree->currentItem(), Node(1, 2));
}

// The passwords looked up in a list in the real form (SHA-1 in upper-case
// hex, ordered, lines "HASH:COUNT" ending in CR LF); a file of another form
// is refused with a clear message.
TEST_F(Report, KnownPasswordsFromAListOffline) {
    ShowAndActivate();
    QTemporaryDir dir;
    SaveWithPassword(dir.filePath("tresor.kel"), QStringLiteral("Rq8!zTm#4vWp9Lk2"));
    Select(1, 2);
    grid->SetCellText(1, 2, QStringLiteral("Lh7#w9Qz!x3VbT2p"));  // strong, but known
    Select(0, 0);
    QStringList hashes;
    for (const char* known : {"Lh7#w9Qz!x3VbT2p", "etwas anderes", "noch etwas"})
        hashes << QString::fromLatin1(QCryptographicHash::hash(known, QCryptographicHash::Sha1).toHex().toUpper());
    hashes.sort();
    const QString list = dir.filePath("pwned-passwords-sha1-ordered-by-hash.txt");
    {
        std::ofstream out(QFile::encodeName(list).toStdString(), std::ios::binary);
        for (const QString& h : hashes) out << h.toStdString() << ":" << (h.startsWith(hashes[0]) ? 3 : 9) << "\r\n";
    }
    const QString notAList = dir.filePath("liste.txt");
    std::ofstream(QFile::encodeName(notAList).toStdString()) << "passwort1\nhallo\n";
    QStringList after;
    script.fileAnswers.push_back(notAList);
    script.fileAnswers.push_back(list);
    script.modalAnswers.push_back([&](QDialog& d) {
        auto& report = dynamic_cast<TReportForm&>(d);
        return ExecWithKeys(d, [&] {
            report.KnownBtn->setFocus();
            Key(Qt::Key_Space);  // the file that is no list
            Key(Qt::Key_Space);  // the list
            after = Lines(report);
            Key(Qt::Key_Escape);
        });
    });
    form->Bericht1->trigger();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_TRUE(script.messages[0].text.startsWith("Die Datei ist keine Liste bekannter Paßwörter"));
    ASSERT_EQ(after.size(), 1);
    EXPECT_TRUE(after[0].startsWith("Online-Paßwörter › T-Online › Paßwort: Paßwort wurde "));
    EXPECT_TRUE(after[0].endsWith("-mal in Datenlecks gesehen."));
}

}  // namespace
}  // namespace kelmora::ui::testing
