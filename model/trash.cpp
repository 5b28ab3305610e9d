#include "trash.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {
namespace {

// Makes every missing folder of path, each readable by its owner only.
bool MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder of the user's own that no one else can put things into.
bool IsOwnFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

std::string Escaped(const std::string& path) {
    static const char* const kKeep =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.!~*'()/";
    std::string out;
    for (const char c : path) {
        if (c != '\0' && std::string_view(kKeep).find(c) != std::string_view::npos) {
            out += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", static_cast<unsigned char>(c));
            out += hex;
        }
    }
    return out;
}

std::string Candidate(const std::string& name, int n) {
    if (n == 0) return name;
    const std::size_t dot = name.rfind('.');
    const std::string suffix = " (" + std::to_string(n) + ")";
    if (dot == std::string::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file into trash, with original as the entry's Path.
std::optional<std::string> MoveInto(const std::string& trash, const std::string& path,
                                    const std::string& original) {
    const std::string files = trash + "/files";
    const std::string info = trash + "/info";
    if (!MakeFolders(files) || !MakeFolders(info)) return std::nullopt;
    const std::string name = path.substr(path.rfind('/') + 1);
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
    const std::string entry =
        "[Trash Info]\nPath=" + Escaped(original) + "\nDeletionDate=" + date + "\n";
    for (int n = 0; n < 1000; ++n) {
        const std::string candidate = Candidate(name, n);
        // The info entry is made first, exclusively: it claims the name.
        const std::string infoFile = info + "/" + candidate + ".trashinfo";
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        const bool written = WriteAll(fd, entry) && ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        const std::string target = files + "/" + candidate;
        struct stat st {};
        const bool taken = ::lstat(target.c_str(), &st) == 0;
        if (written && closed && !taken && ::rename(path.c_str(), target.c_str()) == 0) return target;
        ::unlink(infoFile.c_str());
        // A file left in files/ without its entry keeps its name; only then
        // is the next name tried.
        if (!taken) return std::nullopt;
    }
    return std::nullopt;
}

// The top folder of the file system path lies on.
std::string TopFolder(const std::string& path, dev_t device) {
    std::string top = path.substr(0, path.rfind('/'));
    while (!top.empty()) {
        const std::string up = top.substr(0, top.rfind('/'));
        struct stat st {};
        if (::stat(up.empty() ? "/" : up.c_str(), &st) != 0 || st.st_dev != device) break;
        top = up;
    }
    return top.empty() ? "/" : top;
}

}  // namespace

std::optional<std::string> HomeTrash() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return std::string(data) + "/Trash";
    std::string home;
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr &&
                                                         pw->pw_dir[0] == '/') {
        home = pw->pw_dir;
    } else {
        return std::nullopt;
    }
    return home + "/.local/share/Trash";
}

std::optional<std::string> MoveToTrash(const std::string& requested) {
    // The entry names the file by its whole path, whatever the working folder.
    char* real = ::realpath(requested.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    const std::string path = real;
    std::free(real);
    struct stat file {};
    if (::lstat(path.c_str(), &file) != 0) return std::nullopt;

    if (const std::optional<std::string> home = HomeTrash()) {
        // Made before its device is known: a missing trash is made here.
        struct stat st {};
        const std::string parent = home->substr(0, home->rfind('/'));
        if (MakeFolders(parent) && ::stat(parent.c_str(), &st) == 0 && st.st_dev == file.st_dev)
            return MoveInto(*home, path, path);
    }
    // On another file system a move would be a copy: that file system's
    // own trash, whose entries name the file from its top folder.
    const std::string top = TopFolder(path, file.st_dev);
    const std::string uid = std::to_string(::getuid());
    const std::string relative = path.substr(top == "/" ? 1 : top.size() + 1);
    const std::string shared = (top == "/" ? "" : top) + "/.Trash";
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        const std::string mine = shared + "/" + uid;
        if ((::mkdir(mine.c_str(), 0700) == 0 || errno == EEXIST) && IsOwnFolder(mine))
            if (auto moved = MoveInto(mine, path, relative)) return moved;
    }
    const std::string own = (top == "/" ? "" : top) + "/.Trash-" + uid;
    if ((::mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && IsOwnFolder(own))
        return MoveInto(own, path, relative);
    return std::nullopt;
}

}  // namespace kelmora
