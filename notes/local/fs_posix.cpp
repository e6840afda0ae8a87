/*
 * fs_posix.cpp: the local runtime's file operations on POSIX systems.
 *
 * Everything created here is for its owner only: files 0600, folders 0700,
 * set with fchmod/chmod after creation so that the process's umask does not
 * matter. notes.ini is replaced through a temporary file that is written,
 * fsync'd and renamed over the old one, so a crash leaves the old or the new
 * content whole; the new file takes the old one's permission bits.
 */
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "notes/local/internal.h"

const char FsSeparator = '/';
const size_t FsMaxPathLength = 4095;

LocalFsResult FsReadFile(const char* path, uint32_t maxBytes, std::string& data) {
    LocalFsRewrite* held = nullptr;
    LocalFsResult result = FsBeginRewrite(path, maxBytes, data, &held);
    if (held) FsCancelRewrite(held);
    return result;
}

/* Writes all `size` bytes of `data` to `fd`; 1 on success. */
static int FsWriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t put = write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        data += put;
        size -= (size_t)put;
    }
    return 1;
}

/* The folder part of `path` ("." when it has none). */
static std::string FsFolderOf(const char* path) {
    const char* slash = strrchr(path, '/');
    if (!slash) return ".";
    if (slash == path) return "/";
    return std::string(path, (size_t)(slash - path));
}

/* Replaces `path` atomically with `data` (temporary file, fsync, rename).
 * The new file keeps the old one's permission bits (0600 for a new one), so
 * that a rewrite never opens the file to others. */
/* Whether the file at `path` holds `expected` now. */
static int FsStillHolds(const char* path, const std::string& expected) {
    std::string now;
    return FsReadFile(path, (uint32_t)expected.size() + 1, now) == FsOk && now == expected;
}

/* Writes `data` into a temporary file beside `path` with `mode`, flushes it
 * and moves it over `path`, and flushes the move; when `expected` is given,
 * only while `path` still holds it (FsChanged when another program changed
 * it meanwhile, the temporary file removed). */
static LocalFsResult FsWriteAndMove(const char* path, mode_t mode, const std::string& data,
                                    const std::string* expected = nullptr) {
    std::string temporary = std::string(path) + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return FsFailed;
    if (fchmod(fd, mode) != 0 || !FsWriteAll(fd, data.data(), data.size()) || fsync(fd) != 0) {
        close(fd);
        unlink(temporary.c_str());
        return FsFailed;
    }
    if (close(fd) != 0) {
        unlink(temporary.c_str());
        return FsFailed;
    }
    /* Looked at last, just before the move: the other program's change is
     * kept, and the caller makes its own anew over it. */
    if (expected != nullptr && !FsStillHolds(path, *expected)) {
        unlink(temporary.c_str());
        return FsChanged;
    }
    if (rename(temporary.c_str(), path) != 0) {
        unlink(temporary.c_str());
        return FsFailed;
    }
    /* The rename itself must reach the disk too. */
    int folder = open(FsFolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return FsOk;
}

/* Whether the mode `mode` keeps the file from its owner's writes: a file made
 * read-only by the user or an administrator is left as it is (a rename over
 * it would put a writable file in its place, and root may write anything). */
static int FsReadOnlyMode(mode_t mode) {
    return (mode & S_IWUSR) == 0;
}

LocalFsResult FsReplaceFile(const char* path, const std::string& data) {
    struct stat old;
    int there = stat(path, &old) == 0;
    if (there && FsReadOnlyMode(old.st_mode)) return FsFailed;
    mode_t mode = there ? (mode_t)(old.st_mode & 07777) : (mode_t)0600;
    return FsWriteAndMove(path, mode, data);
}

struct LocalFsRewrite {
    int fd;
    std::string path;
    std::string read; /* the text as read */
};

LocalFsResult FsBeginRewrite(const char* path, uint32_t maxBytes, std::string& text,
                             LocalFsRewrite** rewrite) {
    *rewrite = nullptr;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? FsMissing : FsFailed;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return FsFailed;
    }
    if ((uint64_t)info.st_size > maxBytes) {
        close(fd);
        return FsTooLarge;
    }
    text.clear();
    char chunk[65536];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            return FsFailed;
        }
        if (got == 0) break;
        if (text.size() + (size_t)got > maxBytes) {
            close(fd);
            return FsTooLarge;
        }
        text.append(chunk, (size_t)got);
    }
    *rewrite = new LocalFsRewrite{fd, path, text};
    return FsOk;
}

LocalFsResult FsFinishRewrite(LocalFsRewrite* rewrite, const std::string& data) {
    struct stat info;
    int known = fstat(rewrite->fd, &info) == 0;
    if (known && FsReadOnlyMode(info.st_mode)) {
        FsCancelRewrite(rewrite);
        return FsFailed;
    }
    mode_t mode = known ? (mode_t)(info.st_mode & 07777) : (mode_t)0600;
    LocalFsResult result = FsWriteAndMove(rewrite->path.c_str(), mode, data, &rewrite->read);
    FsCancelRewrite(rewrite);
    return result;
}

void FsCancelRewrite(LocalFsRewrite* rewrite) {
    close(rewrite->fd);
    delete rewrite;
}

void FsPause(uint32_t milliseconds) {
    usleep((useconds_t)milliseconds * 1000);
}

/* The stamp of the file that `info` tells of. */
static LocalFileStamp FsStampOfInfo(const struct stat& info) {
    return LocalFileStamp{1,
                          {(uint64_t)info.st_dev, (uint64_t)info.st_ino},
                          (uint64_t)info.st_size,
                          (uint64_t)info.st_mtim.tv_sec * 1000000000u +
                              (uint64_t)info.st_mtim.tv_nsec};
}

/* Reads exactly `size` bytes at `offset` of `fd` into `data`; 0 when the
 * file ends before. */
static int FsReadExactlyAt(int fd, size_t offset, size_t size, std::string& data) {
    data.resize(size);
    size_t got = 0;
    while (got < size) {
        ssize_t part = pread(fd, &data[got], size - got, (off_t)(offset + got));
        if (part < 0 && errno == EINTR) continue;
        if (part <= 0) return 0;
        got += (size_t)part;
    }
    return 1;
}

LocalFsResult FsPatchFile(const char* path, const std::string& expected, size_t offset,
                          const std::string& bytes, LocalFileStamp* stamp) {
    size_t lineStart = 0, lineEnd = 0;
    if (!FsPatchLine(expected, offset, bytes.size(), &lineStart, &lineEnd)) return FsFailed;
    int fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return FsFailed;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || FsReadOnlyMode(info.st_mode)) {
        close(fd);
        return FsFailed;
    }
    /* The line must be where it was, as it was; what other programs changed
     * elsewhere in the file stays. */
    std::string now;
    int same = FsReadExactlyAt(fd, lineStart, lineEnd - lineStart, now) &&
               now.compare(0, std::string::npos, expected, lineStart, lineEnd - lineStart) == 0;
    int written =
        same && pwrite(fd, bytes.data(), bytes.size(), (off_t)offset) == (ssize_t)bytes.size();
    if (!written) {
        close(fd);
        return same ? FsFailed : FsChanged;
    }
    /* Another writer between the check and the write is found here. */
    std::string patched = expected.substr(lineStart, lineEnd - lineStart);
    patched.replace(offset - lineStart, bytes.size(), bytes);
    int kept = FsReadExactlyAt(fd, lineStart, lineEnd - lineStart, now) && now == patched;
    /* The stamp of the file written, from the descriptor that wrote it: one
     * moved to the path since is another file, which the next look finds. */
    if (kept) *stamp = fstat(fd, &info) == 0 ? FsStampOfInfo(info) : LocalFileStamp{};
    close(fd);
    return kept ? FsOk : FsChanged;
}

/* Creates an empty 0600 file at `path`; FsExists when something is there. */
LocalFsResult FsCreateFile(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? FsExists : FsFailed;
    int ok = fchmod(fd, 0600) == 0;
    close(fd);
    return ok ? FsOk : FsFailed;
}

/* Creates the 0700 folder `path`; an existing folder is left as it is. */
LocalFsResult FsMakeDirectory(const char* path) {
    if (mkdir(path, 0700) == 0) return chmod(path, 0700) == 0 ? FsOk : FsFailed;
    if (errno == EEXIST && FsPathKind(path) == 2) return FsOk;
    return FsFailed;
}

std::string FsUserDataFolder(void) {
    return std::string();
}

std::string FsEnvironment(const char* name) {
    const char* value = getenv(name);
    return value ? std::string(value) : std::string();
}

int FsRemoveFile(const char* path) {
    return unlink(path) == 0;
}

/* 0 nothing, 1 a file, 2 a folder at `path` (links followed). */
int FsPathKind(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0) return 0;
    if (S_ISDIR(info.st_mode)) return 2;
    return 1;
}

/* The absolute form of `path`, without resolving links. */
std::string FsAbsolutePath(const char* path) {
    if (!path || !*path) return std::string();
    if (path[0] == '/') return path;
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here)) return std::string();
    std::string result = here;
    if (result.empty() || result.back() != '/') result += '/';
    result += path;
    return result;
}

/* 1 when the existing `path` resolves (links followed) inside `directory`. */
int FsStaysInside(const char* directory, const char* path) {
    char* realDirectory = realpath(directory, nullptr);
    char* realFile = realpath(path, nullptr);
    int inside = 0;
    if (realDirectory && realFile) {
        size_t length = strlen(realDirectory);
        if (length > 0 && realDirectory[length - 1] == '/') length--;
        inside = strncmp(realDirectory, realFile, length) == 0 && realFile[length] == '/';
    }
    free(realDirectory);
    free(realFile);
    return inside;
}

/* POSIX paths are bytes, and SQLite takes them as they are. */
std::string FsSqlitePath(const char* path) {
    return path;
}

/* Device and inode of the file at `path`, links followed. */
LocalFileId FsFileIdOf(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0) return LocalFileId{0, 0};
    return LocalFileId{(uint64_t)info.st_dev, (uint64_t)info.st_ino};
}

int FsFileIdTakesAnOpen(void) {
    return 0;
}

LocalFileId FsFileIdOfHandle(void* handle) {
    (void)handle;
    return LocalFileId{0, 0};
}

/* Network file systems and those of programs (FUSE) are the ones whose
 * reads can fail at any moment. */
int FsMapsSafely(const char* path) {
    struct statfs info;
    if (statfs(path, &info) != 0) return 0;
    switch ((unsigned long)info.f_type) {
    case 0x6969:     /* NFS */
    case 0x517B:     /* SMB */
    case 0xFF534D42: /* CIFS */
    case 0xFE534D42: /* SMB2 */
    case 0x65735546: /* FUSE */
    case 0x01021997: /* 9P */ return 0;
    default: return 1;
    }
}

/* Device and inode say which file it is; the size and the time of the last
 * write, to the nanosecond, what was written. */
LocalFileStamp FsFileStampOf(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0) return LocalFileStamp{};
    return FsStampOfInfo(info);
}

/* realpath: every link and ".." resolved. */
std::string FsResolvedPath(const char* path) {
    char* resolved = realpath(path, nullptr);
    if (!resolved) return std::string();
    std::string result = resolved;
    free(resolved);
    return result;
}
