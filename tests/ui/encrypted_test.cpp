// The encrypted type through the window, waiting while a key is derived,
// and where a typed password may be found in memory afterwards.
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "busy.h"
#include "clipboard_copy.h"
#include "input_guard.h"
#include "encrypted_vault.h"
#include "generator_dialog.h"
#include "memory_scan.h"
#include "report_dialog.h"
#include "ui_fixture.h"
#include "vault_file.h"

namespace kelmora::ui::testing {
namespace {

// The test's own password is kept masked (memory_scan.h), so that the test
// holds no plain copy of it that a memory scan would find.
void TypeMasked(const std::string& masked) {
    for (char m : masked) {
        const auto code = static_cast<unsigned char>(m ^ kMask);
        WindowsTest::TypeText(Focus(), QString(QChar(char16_t(code))));
    }
}

class Encrypted : public WindowsTest {
protected:
    ScopedKdfParamsForTesting smallKdf{TKdfParams{1, 64}};

    void SaveAs(const QString& path, const std::function<void()>& typePasswords) {
        script.fileAnswers.push_back(path);
        script.modalAnswers.push_back(
            [typePasswords](QDialog& d) { return ExecWithKeys(d, typePasswords); });
        form->Speichernunter1->trigger();
    }
    void OpenFile(const QString& path, const std::function<void()>& typePassword) {
        script.fileAnswers.push_back(path);
        script.modalAnswers.push_back(
            [typePassword](QDialog& d) { return ExecWithKeys(d, typePassword); });
        form->ffnen1->trigger();
    }

    QTemporaryDir dir;
};

TEST_F(Encrypted, SavedThroughTheWindowReopensOnlyWithItsPassword) {
    Select(1, 2);
    grid->SetCellText(1, 1, QStringLiteral("kunde-4711"));
    grid->SetCellText(1, 2, QStringLiteral("Geheimnis-äöü"));
    const QString path = dir.filePath("tresor.kelx");
    SaveAs(path, [] {
        Type(QStringLiteral("Sesam"));
        Key(Qt::Key_Tab);
        Type(QStringLiteral("Sesam"));
        Key(Qt::Key_Return);
    });
    ASSERT_TRUE(script.messages.empty());
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.size(), kKelxSmallFileSize);
    EXPECT_EQ(bytes.substr(0, 4), "KELX");
    for (const QString& secret : {QStringLiteral("kunde-4711"), QStringLiteral("Geheimnis-äöü"),
                                  QStringLiteral("Sesam")}) {
        for (const QByteArray& encoded :
             {secret.toLatin1(), secret.toUtf8(),
              QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)})
            EXPECT_EQ(bytes.find(encoded.toStdString()), std::string::npos)
                << secret.toStdString();
    }

    script.messageAnswers.push_back(QMessageBox::Ok);
    form->Neu1->trigger();
    ASSERT_EQ(form->Store().Get(1, 2, 0), "");
    script.messages.clear();

    OpenFile(path, [] {
        Type(QStringLiteral("sesam"));
        Key(Qt::Key_Return);
    });
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].text, "Das Paßwort ist falsch eingegeben wurden. Zugriff verweigert.");
    EXPECT_EQ(form->Store().Get(1, 2, 0), "");
    script.messages.clear();

    OpenFile(path, [] {
        Type(QStringLiteral("Sesam"));
        Key(Qt::Key_Return);
    });
    EXPECT_TRUE(script.messages.empty());
    EXPECT_EQ(form->Store().Get(1, 2, 0), "kunde-4711");
    EXPECT_EQ(form->CurrentPassword(), "Sesam");
}

TEST_F(Encrypted, WhileAKeyIsDerivedTheWindowWaitsAndIgnoresInput) {
    ShowAndActivate();
    grid->setFocus();
    bool painted = false;
    bool waitCursor = false;
    QTimer::singleShot(30, [&] {
        painted = true;  // the event loop runs: the window keeps painting
        waitCursor = QApplication::overrideCursor() != nullptr &&
                     QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        QTest::keyClick(Focus(), Qt::Key_X);
        QTest::mouseClick(form->ToolButton1, Qt::LeftButton);
    });
    RunBusy([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    EXPECT_TRUE(painted);
    EXPECT_TRUE(waitCursor);
    EXPECT_FALSE(grid->IsEditing()) << "a key went through";
    EXPECT_TRUE(script.messages.empty()) << "a click went through";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Types the masked password key by key as a person does, with slips put
// right: now and then a wrong character and Backspace, or a step back with
// the arrow keys, a character typed there and taken back again.
void TypeMaskedWithSlips(const std::string& masked) {
    for (std::size_t i = 0; i < masked.size(); ++i) {
        TypeMasked(masked.substr(i, 1));
        if (i % 7 == 3) {
            WindowsTest::TypeText(Focus(), QStringLiteral("x"));
            Key(Qt::Key_Backspace);
        }
        if (i % 11 == 5) {
            Key(Qt::Key_Left);
            Key(Qt::Key_Left);
            WindowsTest::TypeText(Focus(), QStringLiteral("y"));
            Key(Qt::Key_Backspace);
            Key(Qt::Key_End);
        }
    }
}


// After the dialogs have closed, no six characters in a row of a typed
// password are anywhere in memory but in locked memory: not in the fields,
// not in a buffer the field outgrew, not in a conversion, not in the kept
// current password; whatever its length and however it was typed.
TEST_F(Encrypted, NoPieceOfATypedPasswordIsLeftInMemory) {
    {
        // The scan finds a planted piece on the heap, in each encoding.
        const std::string masked = MaskedPasswordOfLength(40, 99);
        QString plain;
        for (char m : masked.substr(10, 8)) plain.append(QChar(char16_t(uint8_t(m ^ kMask))));
        const QByteArray utf8 = plain.toUtf8();
        const QByteArray latin1 = plain.toLatin1();
        const auto found = FindPiecesInMemory(masked);
        WipeText(plain);
        SecureWipe(const_cast<char*>(utf8.constData()), static_cast<std::size_t>(utf8.size()));
        SecureWipe(const_cast<char*>(latin1.constData()), static_cast<std::size_t>(latin1.size()));
        int kinds = 0;
        for (const char* encoding : {"Windows-1252", "UTF-16", "UTF-8"})
            kinds += std::any_of(found.begin(), found.end(), [&](const std::string& f) {
                return f.rfind(encoding, 0) == 0;
            });
        ASSERT_EQ(kinds, 3) << "the scan does not see the heap";
    }
    std::string current;
    for (const std::size_t length : {1u, 24u, 32u, 120u, 300u}) {
        SCOPED_TRACE(length);
        const std::string masked = MaskedPasswordOfLength(length, static_cast<unsigned>(length));
        ASSERT_TRUE(FindPiecesInMemory(masked).empty()) << "the test itself holds a copy";
        const QString path =
            dir.filePath(length % 2 ? QStringLiteral("tresor.kel") : QStringLiteral("tresor.kelx"));
        if (!current.empty()) {
            // Saving again asks for the current password first.
            script.modalAnswers.push_back([current](QDialog& d) {
                return ExecWithKeys(d, [current] {
                    TypeMasked(current);
                    Key(Qt::Key_Return);
                });
            });
        }
        SaveAs(path, [masked] {
            TypeMaskedWithSlips(masked);
            Key(Qt::Key_Tab);
            TypeMaskedWithSlips(masked);
            Key(Qt::Key_Return);
        });
        ASSERT_TRUE(script.messages.empty());
        current = masked;
        auto found = FindPiecesInMemory(masked);
        EXPECT_TRUE(found.empty()) << "after saving: " << found.size() << ", first " << found.front();

        OpenFile(path, [masked] {
            TypeMaskedWithSlips(masked);
            Key(Qt::Key_Return);
        });
        ASSERT_TRUE(script.messages.empty());
        found = FindPiecesInMemory(masked);
        EXPECT_TRUE(found.empty()) << "after opening: " << found.size() << ", first " << found.front();
    }
}


// A proposal of the password generator that is shown and then dropped
// ("Neu" draws another, "Schließen" closes) leaves no six characters in a
// row outside locked memory; its field's own layout copy included.
TEST_F(Encrypted, NoPieceOfADroppedProposalIsLeftInMemory) {
    ShowAndActivate();
    std::vector<std::string> proposals;  // masked, never in the clear
    const auto keep = [&proposals](const TPasswordGenForm& gen) {
        std::string masked;
        // Read in place: iterating a string that is not const copies it.
        const QString proposal = gen.Proposal();
        for (QChar ch : proposal) masked.push_back(static_cast<char>(ch.unicode() ^ kMask));
        proposals.push_back(masked);
    };
    script.modalAnswers.push_back([&](QDialog& d) {
        auto& gen = dynamic_cast<TPasswordGenForm&>(d);
        return ExecWithKeys(d, [&] {
            keep(gen);
            gen.NewBtn->setFocus();
            Key(Qt::Key_Space);
            keep(gen);
            gen.LengthBox->setFocus();
            Key(Qt::Key_Up);
            keep(gen);
            Key(Qt::Key_Escape);
        });
    });
    form->Passworterzeugen1->trigger();
    ScrubDeadStack();
    ASSERT_EQ(proposals.size(), 3u);
    for (const std::string& masked : proposals) {
        ASSERT_GE(masked.size(), 20u);
        const auto found = FindPiecesInMemory(masked);
        EXPECT_TRUE(found.empty()) << found.size() << ", first " << found.front();
    }
}

// The password report judges every password and looks each up in a list
// of known passwords: afterwards no six characters in a row of any of them,
// in any encoding, and no SHA-1 of them (in hex) are left outside locked
// memory.
TEST_F(Encrypted, NoPieceOfAJudgedPasswordIsLeftInMemory) {
    ShowAndActivate();
    const std::string masked = MaskedPasswordOfLength(24, 31);
    // On the heap from the start: a string that grows out of its own
    // small buffer leaves the first characters there.
    std::string plain;
    plain.reserve(masked.size());
    for (char m : masked) plain.push_back(static_cast<char>(m ^ kMask));
    // Into the store directly: the grid never shows it.
    form->Store().Set(15, 3, 1, plain);
    form->Store().Set(15, 4, 1, plain);  // used twice
    form->Store().Set(1, 5, 1, std::string_view(plain).substr(0, 8));  // weak
    const QString list = dir.filePath("liste.txt");
    {
        std::ofstream out(QFile::encodeName(list).toStdString(), std::ios::binary);
        out << "0000000000000000000000000000000000000001:5\r\nFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF:5\r\n";
    }
    SecureWipe(plain.data(), plain.size());
    plain.clear();
    script.fileAnswers.push_back(list);
    script.modalAnswers.push_back([&](QDialog& d) {
        auto& report = dynamic_cast<TReportForm&>(d);
        return ExecWithKeys(d, [&] {
            EXPECT_GE(report.Findings->count(), 3);
            report.KnownBtn->setFocus();
            Key(Qt::Key_Space);
            Key(Qt::Key_Escape);
        });
    });
    form->Bericht1->trigger();
    EXPECT_TRUE(script.messages.empty());
    ScrubDeadStack();
    auto found = FindPiecesInMemory(masked);
    EXPECT_TRUE(found.empty()) << found.size() << ", first " << found.front();
}

// A value copied through the protected clipboard and taken back after its
// time (a clock of the test's own) leaves no copy of itself behind.
TEST(ClipboardMemory, NoCopyOfACopiedValueStaysOnceTakenBack) {
    std::vector<std::function<void()>> due;
    {
        TClipboardCopy copy(nullptr, [&due](int, std::function<void()> f) { due.push_back(f); });
        const std::string masked = MaskedPasswordOfLength(40, 7);
        // Built in place: a string that grows leaves its shorter copies behind.
        QString value;
        value.reserve(64);
        for (char m : masked) value.append(QChar(char16_t(uint8_t(m ^ kMask))));
        copy.Copy(value);
        ASSERT_TRUE(copy.HoldsOurs());
        // Asked for by a program as text and as bytes meanwhile.
        EXPECT_EQ(QApplication::clipboard()->text().size(), 40);
        EXPECT_FALSE(QApplication::clipboard()->mimeData()->data("text/plain").isEmpty());
        for (auto& f : due) f();
        EXPECT_FALSE(copy.HoldsOurs());
        EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
        // The value's own place (a cell, say) is wiped by its owner.
        WipeText(value);
        value.clear();
        ScrubDeadStack();
        const auto found = FindPiecesInMemory(masked);
        EXPECT_TRUE(found.empty()) << found.size() << ", first " << found.front();
    }
}

}  // namespace
}  // namespace kelmora::ui::testing
