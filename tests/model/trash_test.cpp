// Moving a file to the trash the way file managers expect it, wherever the
// program was started from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_fixture.h"
#include "trash.h"

namespace kelmora {
namespace {

class Trash : public TempDir {
protected:
    void SetUp() override {
        TempDir::SetUp();
        for (const char* name : {"HOME", "XDG_DATA_HOME"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
        cwd_ = cwd;
        home = dir + "/home";
        work = dir + "/arbeit";
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ASSERT_EQ(::chdir(work.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(::chdir(cwd_.c_str()), 0);
        ::unsetenv("XDG_DATA_HOME");
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
        TempDir::TearDown();
    }
    static int Mode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }
    static std::string Text(const std::string& path) {
        const Bytes b = ReadAll(path);
        return std::string(b.begin(), b.end());
    }

    std::string home, work;

private:
    std::vector<std::pair<std::string, std::string>> saved_;
    std::string cwd_;
};

// No ~/.local/share yet, the program started in another folder, the file
// named relative to it: the home trash is made, readable by its owner
// only, with an entry that names the file by its whole path; nothing lands
// in the working folder.
TEST_F(Trash, AMissingHomeTrashIsMadeAndTheWorkingFolderStaysClean) {
    const std::string name = "tresor (conflicted copy 2026-12-13 101112).kelx";
    WriteBytes(work + "/" + name, Bytes{1, 2, 3});
    const std::optional<std::string> moved = MoveToTrash(name);
    const std::string trash = home + "/.local/share/Trash";
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, trash + "/files/" + name);
    EXPECT_EQ(ReadAll(*moved), (Bytes{1, 2, 3}));
    EXPECT_TRUE(ListingOf(work).empty()) << "something was left in the working folder";
    for (const std::string& folder : {home + "/.local", home + "/.local/share", trash, trash + "/files", trash + "/info"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(Mode(folder), 0700);
    }
    const std::string entry = Text(trash + "/info/" + name + ".trashinfo");
    EXPECT_EQ(entry.rfind("[Trash Info]\nPath=" + work + "/tresor%20(conflicted%20copy%202026-12-13%20101112).kelx\n"
                          "DeletionDate=", 0),
              0u)
        << entry;

    // The same name again gets a name of its own in the trash.
    WriteBytes(work + "/" + name, Bytes{4});
    const std::optional<std::string> second = MoveToTrash(work + "/" + name);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, trash + "/files/tresor (conflicted copy 2026-12-13 101112) (1).kelx");
    EXPECT_EQ(ReadAll(*second), Bytes{4});
    EXPECT_EQ(ReadAll(*moved), (Bytes{1, 2, 3}));
}

// Where XDG_DATA_HOME points: only an absolute path counts, as the base
// directory rules say; a relative one would be the working folder.
TEST_F(Trash, XdgDataHomeIsUsedOnlyWhenItIsAbsolute) {
    struct Case {
        const char* what;
        std::optional<std::string> dataHome;
        std::string trash;
    } cases[] = {
        {"absolute", dir + "/daten", dir + "/daten/Trash"},
        {"relative", std::string("daten"), home + "/.local/share/Trash"},
        {"empty", std::string(), home + "/.local/share/Trash"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("XDG_DATA_HOME", c.dataHome->c_str(), 1);
        EXPECT_EQ(HomeTrash(), c.trash);
        const std::string file = work + "/kopie" + std::to_string(n++) + ".kel";
        WriteBytes(file, Bytes{9});
        const std::optional<std::string> moved = MoveToTrash(file);
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->rfind(c.trash + "/files/", 0), 0u) << *moved;
        EXPECT_TRUE(ListingOf(work).empty());
    }
}

TEST_F(Trash, AFileThatIsNotThereIsReportedAndNothingIsMade) {
    EXPECT_FALSE(MoveToTrash(work + "/fehlt.kel"));
    EXPECT_FALSE(MoveToTrash(""));
    EXPECT_TRUE(ListingOf(home).empty());
    EXPECT_TRUE(ListingOf(work).empty());
}

}  // namespace
}  // namespace kelmora
