/*
 * fs_windows.cpp: the local runtime's file operations on Windows.
 *
 * Files and folders are created with the default security of the folder
 * they are made in; the runtime's files live in the user's own profile or
 * data folder, whose inherited ACLs already keep other users out.
 *
 * A file is replaced by a temporary file beside it, written, flushed and
 * moved over it, so that a kill or a power cut at any moment leaves the old
 * text or the new one whole (a rewrite in place tore large notes.ini files
 * when the writer was killed). The temporary file is made with the access
 * rules (the DACL) of the file it replaces, read from the handle that read
 * its text: made with the folder's default security instead, notes.ini would
 * lose what the user or the administrator gave it (under Wine, the Unix mode
 * 0600 would become 0644). The DACL alone: a new file named as another's
 * (an installer's, an administrator's) is refused, so the replaced file's
 * owner is not carried over and the notifier becomes the new file's owner.
 *
 * A value that keeps its length (the mail mark) is written over its old
 * bytes instead, in one write through a handle that checked the file still
 * holds what the runtime last read or wrote (FsPatchFile): a kill cannot
 * tear one small write, and nothing else of the file moves.
 *
 * Another program may hold notes.ini open without letting it be replaced
 * (the mail client, a backup, a virus scanner reading it): the move over it
 * is tried again for a little while, then given up with the old text whole.
 */
#include "platform.h"

#include <cstring>
#include <string>

#include "notes/local/internal.h"

/* Every sharing mode: whatever this runtime does with notes.ini, the mail
 * client and any other program may go on reading, writing and replacing
 * it. */
#define FsShareAll (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)

/* Text in Windows' UTF-16 units. */
typedef std::basic_string<WCHAR> WideText;

const char FsSeparator = '\\';
/* The "A" file functions take MAX_PATH characters with the NUL. */
const size_t FsMaxPathLength = MAX_PATH - 1;

/* Reads what is left of the open `file` into `data` (appended), at most
 * maxBytes in all: FsOk, FsTooLarge or FsFailed. */
static LocalFsResult FsReadRest(HANDLE file, uint64_t maxBytes, std::string& data) {
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) return FsFailed;
        if (got == 0) return FsOk;
        if (data.size() + got > maxBytes) return FsTooLarge;
        data.append(chunk, got);
    }
}

/* What a failed open of notes.ini with `error` means: FsMissing; FsChanged
 * while another program holds it without sharing for a moment, as
 * Windows' own profile functions hold it while they write it whole; else
 * FsFailed. */
static LocalFsResult FsOpenFailure(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FsMissing;
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return FsChanged;
    return FsFailed;
}

/* Reads exactly `size` bytes from where `file` stands into `data`; 0 when
 * the file ends before. */
static int FsReadExactly(HANDLE file, size_t size, std::string& data) {
    data.resize(size);
    size_t got = 0;
    while (got < size) {
        DWORD part = 0;
        if (!ReadFile(file, &data[got], (DWORD)(size - got), &part, nullptr) || part == 0) return 0;
        got += part;
    }
    return 1;
}

LocalFsResult FsReadFile(const char* path, uint32_t maxBytes, std::string& data) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FsShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? FsMissing
                                                                                : FsFailed;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return FsFailed;
    }
    if ((uint64_t)size.QuadPart > maxBytes) {
        CloseHandle(file);
        return FsTooLarge;
    }
    data.clear();
    LocalFsResult result = FsReadRest(file, maxBytes, data);
    CloseHandle(file);
    return result;
}

/* Writes all of `size` bytes at the start of `file` and ends the file there. */
static int FsWriteWhole(HANDLE file, const char* bytes, size_t size) {
    LARGE_INTEGER start;
    start.QuadPart = 0;
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return 0;
    while (size > 0) {
        DWORD chunk = size > 0x100000 ? 0x100000 : (DWORD)size;
        DWORD put = 0;
        if (!WriteFile(file, bytes, chunk, &put, nullptr) || put != chunk) return 0;
        bytes += put;
        size -= put;
    }
    return SetEndOfFile(file) && FlushFileBuffers(file);
}

/* How often a move over a file held by another program is tried, and how
 * long apart: about a second in all, on the main thread. */
#define FsMoveTries 10
#define FsMovePauseMs 100

/* Whether another program holds the file `path` open without letting it be
 * deleted, which a move over it does. */
static int FsHeldByAnother(const char* path) {
    HANDLE probe = CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return 0;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

/* Whether the file at `path` holds `expected` now, read with every
 * sharing mode. */
static int FsStillHolds(const char* path, const std::string& expected) {
    std::string now;
    return FsReadFile(path, (uint32_t)expected.size() + 1, now) == FsOk && now == expected;
}

/* Moves `from` over `to`, trying again while another program holds `to`
 * for a moment; when `expected` is given, only while `to` still holds it,
 * looked at before every try (FsChanged when it does not): another
 * program that wrote while the move waited keeps what it wrote. */
static LocalFsResult FsMoveOver(const char* from, const char* to, const std::string* expected) {
    for (int attempt = 1;; attempt++) {
        if (expected != nullptr && !FsStillHolds(to, *expected)) return FsChanged;
        if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return FsOk;
        DWORD error = GetLastError();
        int held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                   (error == ERROR_ACCESS_DENIED && FsHeldByAnother(to));
        if (!held || attempt == FsMoveTries) return FsFailed;
        Sleep(FsMovePauseMs);
    }
}

/* Writes `data` into a temporary file beside `path`, made with `security`
 * (null: the folder's default), flushes it and moves it over `path`; when
 * `expected` is given, only while `path` still holds it (FsChanged when
 * another program changed it meanwhile, the temporary file removed). */
static LocalFsResult FsWriteAndMove(const char* path, PSECURITY_DESCRIPTOR security,
                                    const std::string* expected, const std::string& data) {
    std::string temporary = std::string(path) + ".tmp";
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, security, FALSE};
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, security ? &attributes : nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    int ok = file != INVALID_HANDLE_VALUE;
    if (ok) {
        ok = FsWriteWhole(file, data.data(), data.size());
        CloseHandle(file);
    }
    if (file == INVALID_HANDLE_VALUE) return FsFailed;
    /* Looked at last, just before the move: the other program's change is
     * kept, and the caller makes its own anew over it. */
    LocalFsResult moved = ok ? FsMoveOver(temporary.c_str(), path, expected) : FsFailed;
    if (moved != FsOk) DeleteFileA(temporary.c_str());
    return moved;
}

struct LocalFsRewrite {
    std::string path;
    std::string read;              /* the text as read */
    PSECURITY_DESCRIPTOR security; /* its permissions then; null: the folder's default */
};

LocalFsResult FsBeginRewrite(const char* path, uint32_t maxBytes, std::string& text,
                             LocalFsRewrite** rewrite) {
    *rewrite = nullptr;
    HANDLE file = CreateFileA(path, GENERIC_READ | READ_CONTROL, FsShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FsOpenFailure(GetLastError());
    text.clear();
    LocalFsResult result = FsReadRest(file, maxBytes, text);
    PSECURITY_DESCRIPTOR security = nullptr;
    if (result == FsOk && GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                          nullptr, nullptr, nullptr, &security) != ERROR_SUCCESS)
        security = nullptr;
    CloseHandle(file); /* held no longer than the read */
    if (result != FsOk) return result;
    *rewrite = new LocalFsRewrite{path, text, security};
    return FsOk;
}

LocalFsResult FsFinishRewrite(LocalFsRewrite* rewrite, const std::string& data) {
    /* A notes.ini made read-only by the user or an administrator is left as
     * it is: Windows would refuse the move over it anyway. */
    DWORD attributes = GetFileAttributesA(rewrite->path.c_str());
    LocalFsResult result = FsFailed;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
        result = FsWriteAndMove(rewrite->path.c_str(), rewrite->security, &rewrite->read, data);
    FsCancelRewrite(rewrite);
    return result;
}

void FsCancelRewrite(LocalFsRewrite* rewrite) {
    if (rewrite->security) LocalFree(rewrite->security);
    delete rewrite;
}

LocalFsResult FsReplaceFile(const char* path, const std::string& data) {
    std::string old;
    LocalFsRewrite* rewrite = nullptr;
    LocalFsResult read = FsBeginRewrite(path, LocalMaxIniBytes, old, &rewrite);
    if (read == FsMissing) return FsWriteAndMove(path, nullptr, nullptr, data);
    if (read != FsOk) return FsFailed;
    /* The whole content is given: whatever the file holds now is replaced. */
    DWORD attributes = GetFileAttributesA(path);
    LocalFsResult result = FsFailed;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
        result = FsWriteAndMove(path, rewrite->security, nullptr, data);
    FsCancelRewrite(rewrite);
    return result;
}

void FsPause(uint32_t milliseconds) {
    Sleep(milliseconds);
}

LocalFsResult FsPatchFile(const char* path, const std::string& expected, size_t offset,
                          const std::string& bytes, LocalFileStamp* stamp) {
    size_t lineStart = 0, lineEnd = 0;
    if (!FsPatchLine(expected, offset, bytes.size(), &lineStart, &lineEnd)) return FsFailed;
    /* Others may go on reading and writing it: one that writes between the
     * check and the write is found by the read after it. */
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FsShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        LocalFsResult failure = FsOpenFailure(GetLastError());
        return failure == FsMissing ? FsFailed : failure;
    }
    /* Read up to the end of that line: the line must be where it was, as it
     * was; what other programs changed elsewhere in the file stays. */
    std::string now;
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)lineStart;
    int same = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
               FsReadExactly(file, lineEnd - lineStart, now) &&
               now.compare(0, std::string::npos, expected, lineStart, lineEnd - lineStart) == 0;
    at.QuadPart = (LONGLONG)offset;
    DWORD put = 0;
    int written = same && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
                  WriteFile(file, bytes.data(), (DWORD)bytes.size(), &put, nullptr) &&
                  put == bytes.size();
    if (!written) {
        CloseHandle(file);
        return same ? FsFailed : FsChanged;
    }
    std::string patched = expected.substr(lineStart, lineEnd - lineStart);
    patched.replace(offset - lineStart, bytes.size(), bytes);
    at.QuadPart = (LONGLONG)lineStart;
    now.clear();
    int kept = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
               FsReadExactly(file, lineEnd - lineStart, now) && now == patched;
    CloseHandle(file);
    /* Taken as every later look takes it, by the path, once the handle is
     * closed: the file system may set the last write time at the close. */
    if (kept) *stamp = FsFileStampOf(path);
    return kept ? FsOk : FsChanged;
}

/* Creates an empty file at `path`; FsExists when something is there. */
LocalFsResult FsCreateFile(const char* path) {
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS ? FsExists : FsFailed;
    CloseHandle(file);
    return FsOk;
}

/* Creates the folder `path`; an existing folder is left as it is. */
LocalFsResult FsMakeDirectory(const char* path) {
    if (CreateDirectoryA(path, nullptr)) return FsOk;
    if (GetLastError() == ERROR_ALREADY_EXISTS && FsPathKind(path) == 2) return FsOk;
    return FsFailed;
}

std::string FsUserDataFolder(void) {
    char folder[MAX_PATH * 2];
    DWORD length = GetEnvironmentVariableA("LOCALAPPDATA", folder, sizeof folder);
    if (length == 0 || length >= sizeof folder) return std::string();
    return std::string(folder, length) + "\\Notes\\Data";
}

std::string FsEnvironment(const char* name) {
    char small[MAX_PATH * 2];
    DWORD length = GetEnvironmentVariableA(name, small, sizeof small);
    if (length == 0) return std::string();
    if (length < sizeof small) return std::string(small, length);
    std::string value(length, '\0');
    length = GetEnvironmentVariableA(name, &value[0], (DWORD)value.size());
    value.resize(length < value.size() ? length : 0);
    return value;
}

int FsRemoveFile(const char* path) {
    return DeleteFileA(path) != 0;
}

int FsPathKind(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 2 : 1;
}

std::string FsAbsolutePath(const char* path) {
    if (!path || !*path) return std::string();
    char full[MAX_PATH * 4];
    DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return std::string();
    return std::string(full, length);
}

/* The final path of the existing file or folder `path`, with every link,
 * junction and mount point resolved, as the system names it; empty when it
 * cannot be opened. */
static WideText FinalPathOf(const char* path) {
    HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return WideText();
    WCHAR buffer[MAX_PATH * 4];
    DWORD length = GetFinalPathNameByHandleW(handle, buffer, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    if (length == 0 || length >= MAX_PATH * 4) return WideText();
    return WideText(buffer, length);
}

/* Whether `text` begins with the ASCII `start`. */
static bool BeginsWith(const WideText& text, const char* start) {
    size_t length = strlen(start);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; i++)
        if (text[i] != (WCHAR)(unsigned char)start[i]) return false;
    return true;
}

/* 1 when the existing `path` resolves, links and junctions followed, to a
 * place inside `directory`. Both are resolved by the system, so a folder of
 * the setup that is a junction to elsewhere is seen for what it is. */
int FsStaysInside(const char* directory, const char* path) {
    WideText realDirectory = FinalPathOf(directory);
    WideText realFile = FinalPathOf(path);
    if (realDirectory.empty() || realFile.empty()) return 0;
    while (!realDirectory.empty() && realDirectory.back() == (WCHAR)'\\') realDirectory.pop_back();
    size_t length = realDirectory.size();
    return realFile.size() > length && realFile[length] == (WCHAR)'\\' &&
           CompareStringOrdinal(realDirectory.c_str(), (int)length, realFile.c_str(), (int)length,
                                TRUE) == CSTR_EQUAL;
}

/* The path in UTF-8, since SQLite's Windows layer takes file names so. */
std::string FsSqlitePath(const char* path) {
    int wideLength = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (wideLength <= 0) return path;
    WideText wide((size_t)wideLength, (WCHAR)0);
    MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], wideLength);
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return path;
    std::string result((size_t)length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &result[0], length, nullptr, nullptr);
    result.resize((size_t)length - 1);
    return result;
}

/* NtQueryInformationFile's class for the file's 64-bit index on its volume
 * (FILE_INTERNAL_INFORMATION). */
#define FsFileInternalInformation ((FILE_INFORMATION_CLASS)6)

/* The file index of the file at `path`, links followed; the volume part is
 * always 1. This runs before every poll: the index alone (one query of the
 * open handle) tells a replaced, moved or deleted file, because the path's
 * folder stays on its volume. Asking for the volume serial as well
 * (GetFileInformationByHandle, or FileIdInfo) costs about 0.5 ms under Wine,
 * most of a quiet poll, for a case that does not arise. */
LocalFileId FsFileIdOf(const char* path) {
    HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LocalFileId{0, 0};
    LocalFileId id = FsFileIdOfHandle(handle);
    CloseHandle(handle);
    return id;
}

int FsFileIdTakesAnOpen(void) {
    return 1;
}

LocalFileId FsFileIdOfHandle(void* handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return LocalFileId{0, 0};
    IO_STATUS_BLOCK io;
    LARGE_INTEGER index;
    NTSTATUS status = NtQueryInformationFile((HANDLE)handle, &io, &index, sizeof index,
                                             FsFileInternalInformation);
    if (status != 0 || index.QuadPart == 0) return LocalFileId{0, 0};
    return LocalFileId{1, (uint64_t)index.QuadPart};
}

/* Only a fixed local drive: a network share, a removable or a RAM disk
 * may go away under a mapped view, and a read from it would then raise an
 * in-page error instead of failing. */
int FsMapsSafely(const char* path) {
    char root[MAX_PATH];
    if (!GetVolumePathNameA(path, root, sizeof root)) return 0;
    return GetDriveTypeA(root) == DRIVE_FIXED;
}

/* The folder's entry has no file index: the creation time (in 100 ns,
 * which a file moved in over the path brings along) and the attributes
 * stand for which file it is. NTFS may leave the size and the time of a
 * file that another program keeps open as they were: the refresh looks at
 * the log's index as well. */
LocalFileStamp FsFileStampOf(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &info)) return LocalFileStamp{};
    auto whole = [](DWORD high, DWORD low) { return ((uint64_t)high << 32) | low; };
    return LocalFileStamp{
        1,
        {whole(info.ftCreationTime.dwHighDateTime, info.ftCreationTime.dwLowDateTime),
         info.dwFileAttributes},
        whole(info.nFileSizeHigh, info.nFileSizeLow),
        whole(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)};
}

/* The final path that the system gives for `path`, without its "\\?\"
 * prefix, in the code page of the "A" functions. */
std::string FsResolvedPath(const char* path) {
    WideText final = FinalPathOf(path);
    if (final.empty()) return std::string();
    if (BeginsWith(final, "\\\\?\\UNC\\"))
        final = WideText(1, (WCHAR)'\\') + final.substr(7);
    else if (BeginsWith(final, "\\\\?\\"))
        final = final.substr(4);
    int length = WideCharToMultiByte(CP_ACP, 0, final.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string result((size_t)length, '\0');
    WideCharToMultiByte(CP_ACP, 0, final.c_str(), -1, &result[0], length, nullptr, nullptr);
    result.resize((size_t)length - 1);
    return result;
}
