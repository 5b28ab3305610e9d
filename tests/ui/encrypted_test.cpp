// The encrypted type through the window, waiting while a key is derived,
// and where a typed password may be found in memory afterwards.
#include <QLineEdit>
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
#include "input_guard.h"
#include "encrypted_vault.h"
#include "ui_fixture.h"
#include "vault_file.h"

namespace kelmora::ui::testing {
namespace {

// The test's own password is kept masked, so that the test holds no plain
// copy of it that a memory scan would find.
constexpr uint8_t kMask = 0x5A;
// A 14-character password with an "ß" in it, in Windows-1252, each byte
// XORed with kMask.
const std::string kMaskedPassword =
    "\x0B\x20\x62\x85\x0D\x37\x6E\x7B\x02\x31\x6D\x7E\x0E\x2A";

void TypeMasked(const std::string& masked) {
    for (char m : masked) {
        const auto code = static_cast<unsigned char>(m ^ kMask);
        WindowsTest::TypeText(Focus(), QString(QChar(char16_t(code))));
    }
}

// The masked text in the encodings a copy could take.
std::vector<std::pair<std::string, std::vector<uint8_t>>> MaskedEncodings(const std::string& masked) {
    std::vector<uint8_t> latin1, utf16, utf8;
    for (char m : masked) {
        const auto code = static_cast<uint8_t>(m ^ kMask);
        latin1.push_back(code ^ kMask);
        utf16.push_back(code ^ kMask);
        utf16.push_back(0 ^ kMask);
        if (code < 0x80) {
            utf8.push_back(code ^ kMask);
        } else {
            utf8.push_back(static_cast<uint8_t>(0xC0 | code >> 6) ^ kMask);
            utf8.push_back(static_cast<uint8_t>(0x80 | (code & 0x3F)) ^ kMask);
        }
    }
    return {{"Windows-1252", latin1}, {"UTF-16", utf16}, {"UTF-8", utf8}};
}

// Every place in this process's readable memory, outside locked secure
// memory, that holds the masked text in any of its encodings.
std::vector<std::string> FindInMemory(const std::string& masked) {
    const auto needles = MaskedEncodings(masked);
    std::vector<std::string> found;
    std::ifstream maps("/proc/self/maps");
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(mem, 0);
    constexpr std::size_t kChunk = 1 << 20;
    // The scanner's own buffer is secure memory, so copies it makes while
    // reading are skipped like the secrets themselves.
    auto* buffer = static_cast<uint8_t*>(SecureAllocate(kChunk + 64));
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, perms, offset, dev, inode, name;
        in >> range >> perms >> offset >> dev >> inode;
        std::getline(in, name);
        if (perms.empty() || perms[0] != 'r' || name.find("[vvar]") != std::string::npos ||
            name.find("[vsyscall]") != std::string::npos)
            continue;
        const auto dash = range.find('-');
        uintptr_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
        const uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (IsSecureMemory(reinterpret_cast<const void*>(begin))) continue;
        for (uintptr_t at = begin; at < end; at += kChunk) {
            const std::size_t want = std::min<uintptr_t>(kChunk + 63, end - at);
            const ssize_t got = pread(mem, buffer, want, static_cast<off_t>(at));
            if (got <= 0) break;
            for (const auto& [encoding, needle] : needles) {
                const uint8_t first = needle[0] ^ kMask;
                for (ssize_t i = 0; i + static_cast<ssize_t>(needle.size()) <= got &&
                                    i < static_cast<ssize_t>(kChunk);
                     ++i) {
                    if (buffer[i] != first) continue;
                    std::size_t k = 1;
                    while (k < needle.size() && buffer[i + k] == (needle[k] ^ kMask)) ++k;
                    if (k == needle.size())
                        found.push_back(encoding + " at " + name + " +" +
                                        std::to_string(at + i - begin));
                }
            }
        }
    }
    SecureWipe(buffer, kChunk + 64);
    SecureFree(buffer, kChunk + 64);
    close(mem);
    return found;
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
    EXPECT_EQ(bytes.size(), kKelxFileSize);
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

// After the dialogs have closed, the typed password is nowhere in memory
// but in locked memory: not in the fields, not in a conversion, not in the
// kept current password.
TEST_F(Encrypted, NoCopyOfATypedPasswordIsLeftInMemory) {
    ASSERT_TRUE(FindInMemory(kMaskedPassword).empty()) << "the test itself holds a copy";
    {
        // The scan finds a plain copy on the heap, in each encoding.
        QString plain;
        for (char m : kMaskedPassword) plain.append(QChar(char16_t(uint8_t(m ^ kMask))));
        const QByteArray utf8 = plain.toUtf8();
        const QByteArray latin1 = plain.toLatin1();
        const auto found = FindInMemory(kMaskedPassword);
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
    for (const char* name : {"tresor.kelx", "tresor.kel"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        if (!form->CurrentPassword().empty()) {
            // Saving again asks for the current password first.
            script.modalAnswers.push_back([](QDialog& d) {
                return ExecWithKeys(d, [] {
                    TypeMasked(kMaskedPassword);
                    Key(Qt::Key_Return);
                });
            });
        }
        SaveAs(path, [] {
            TypeMasked(kMaskedPassword);
            Key(Qt::Key_Tab);
            TypeMasked(kMaskedPassword);
            Key(Qt::Key_Return);
        });
        ASSERT_TRUE(script.messages.empty());
        auto found = FindInMemory(kMaskedPassword);
        EXPECT_TRUE(found.empty()) << "after saving: " << found.front();

        OpenFile(path, [] {
            TypeMasked(kMaskedPassword);
            Key(Qt::Key_Return);
        });
        ASSERT_TRUE(script.messages.empty());
        found = FindInMemory(kMaskedPassword);
        EXPECT_TRUE(found.empty()) << "after opening: " << found.front();
    }
}

}  // namespace
}  // namespace kelmora::ui::testing
