#include "disk_files.h"
#include "guard.h"

#include <gridkern/gridkern.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

#if defined(_WIN32)
#  include <io.h>
#  include <windows.h>
#else
#  include <dirent.h>
#  include <unistd.h>
#endif

namespace gridkern {

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
int OpenNew(const std::string& path)
{
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long WriteSome(int fd, const char* data, std::size_t size)
{
    const unsigned int chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(size);
    return _write(fd, data, chunk);
}
bool SyncAndClose(int fd)
{
    bool synced = _commit(fd) == 0;
    return _close(fd) == 0 && synced;
}
bool ReplaceWith(const std::string& temp, const std::string& path)
{
    return MoveFileExA(temp.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
#else
int OpenNew(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
long WriteSome(int fd, const char* data, std::size_t size)
{
    return static_cast<long>(::write(fd, data, size));
}
bool SyncAndClose(int fd)
{
    bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}
bool ReplaceWith(const std::string& temp, const std::string& path)
{
    return std::rename(temp.c_str(), path.c_str()) == 0;
}
#endif

bool WriteAll(int fd, std::string_view bytes)
{
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        long written = WriteSome(fd, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false; // a full disk answers ENOSPC, or 0 bytes taken
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// A new, empty file beside `path` that no one else can have opened: its name is
// taken with O_EXCL. -1 when the folder takes no new file.
int CreateTemporary(const std::string& path, std::string& temp)
{
    fs::path target(path);
    std::random_device seed;
    std::mt19937_64 random(static_cast<uint64_t>(seed()) << 32 ^ seed());
    for (int attempt = 0; attempt < 16; ++attempt) {
        char tag[20];
        std::snprintf(tag, sizeof tag, "%012llx",
                      static_cast<unsigned long long>(random() & 0xffffffffffffull));
        // Hidden, and ending in the target's extension, for tools that look at it.
        fs::path name = target.parent_path() /
                        ("." + target.stem().string() + ".part-" + tag + target.extension().string());
        temp = name.string();
        int fd = OpenNew(temp);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The permissions of the file being replaced go to its replacement.
void KeepPermissions(const std::string& from, const std::string& to)
{
    std::error_code error;
    fs::file_status old = fs::status(from, error);
    if (!error && fs::is_regular_file(old))
        fs::permissions(to, old.permissions(), fs::perm_options::replace, error);
}

#if defined(_WIN32)
// Windows keeps its pipes and devices out of the folders a reader opens files in.
bool HasSpecialCompanion(const fs::path&)
{
    return false;
}
#else
// A reader opening `path` may open the files beside it that share its stem. The
// folder is read with opendir: std::filesystem's non-throwing iterator ends the
// process when memory runs out.
bool HasSpecialCompanion(const fs::path& path)
{
    const std::string stem = path.stem().string();
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir)
        return false; // the reader then fails on its own
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string_view name(entry->d_name);
        if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0 ||
            (name[stem.size()] != '.' && name[stem.size()] != '-'))
            continue;
        // The folder's own word for a file or folder needs no look of its own.
        if (entry->d_type == DT_REG || entry->d_type == DT_DIR)
            continue;
        struct stat info;
        std::string companion = folder + "/" + entry->d_name;
        if (::stat(companion.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
            return true;
    }
    return false;
}
#endif

} // namespace

bool IsReadableRegularFile(const std::string& path)
{
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    return !error && fs::is_regular_file(status) && !HasSpecialCompanion(fs::path(path));
}

std::string LandingPath(const std::string& path)
{
    std::error_code error; // a path that does not exist yet is no error here
    fs::path target(path);
    if (fs::is_symlink(fs::symlink_status(target, error))) {
        target = fs::weakly_canonical(target, error);
        if (error || target.empty())
            return {};
    }
    fs::file_status status = fs::status(target, error);
    if (fs::exists(status) && !fs::is_regular_file(status))
        return {};
    return target.string();
}

bool FolderTakesNewFile(const std::string& path)
{
    std::string probe;
    int fd = CreateTemporary(path, probe);
    if (fd < 0)
        return false;
    SyncAndClose(fd);
    std::remove(probe.c_str());
    return true;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes)
{
    std::string temp;
    int fd = CreateTemporary(path, temp);
    if (fd < 0)
        return false;
    bool written = WriteAll(fd, bytes);
    bool closed = SyncAndClose(fd); // closed whatever the writes did
    if (written && closed) {
        KeepPermissions(path, temp);
        if (ReplaceWith(temp, path))
            return true;
    }
    std::remove(temp.c_str());
    return false;
}

} // namespace gridkern

extern "C" GRIDKERN_API int16_t GridkernWriteFile(const char* path, const void* data, size_t size)
{
    using namespace gridkern;
    return Guarded<int16_t>(0, [&]() -> int16_t {
        if (path == nullptr || *path == '\0' || (data == nullptr && size > 0))
            return 0;
        std::string landing = LandingPath(path);
        if (landing.empty())
            return 0;
        std::string_view bytes(size > 0 ? static_cast<const char*>(data) : "", size);
        return WriteWholeFile(landing, bytes) ? 1 : 0;
    });
}
