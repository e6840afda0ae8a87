/*
 * win32_filesystem.cpp: the Win32 double's files with their contents, for
 * the runtime's Windows file layer: handles opened with an access and a
 * sharing mode, reads and writes, replacing one file by another, and the
 * owner and access rules of each file, with the rules of Windows'
 * documentation that decide whether an open, a create or a replacement
 * succeeds while another program holds the file, or when the file belongs
 * to somebody else.
 *
 * A file the test made with PutFile has contents; one made with AddFile is
 * there for GetFileAttributesA alone. Paths compare without case, as
 * Windows compares them; there are no folders to walk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "win32_double_internal.h"
#include "win32_double_state.h"

using namespace win32double;

namespace {

/* A file with contents: its bytes and its security, as the double keeps
 * them. The owner and the access rules are names (a SID would do no
 * better here). */
struct FileNode {
    std::string data;
    std::string owner;
    std::string dacl;
    uint64_t index = 0;   /* the file's index on its volume */
    uint64_t created = 0; /* 100 ns units, as Windows counts */
};

/* An open handle of a file. */
struct OpenFile {
    std::string path;
    DWORD access;
    DWORD share;
    uint64_t position = 0;
};

/* What GetSecurityInfo hands out, freed with LocalFree. */
struct Descriptor {
    bool hasOwner = false, hasDacl = false;
    std::string owner, dacl;
};

std::map<std::string, FileNode> nodes;
std::map<HANDLE, OpenFile> openFiles;
std::map<void*, Descriptor*> descriptors;
uint64_t nextIndex = 1;
std::string processUser = "jroe";
bool restorePrivilege = false;

/* Whether `path` names a file the double knows (with contents or not). */
bool FileIsThere(const std::string& path) {
    return nodes.count(path) || std::find(files.begin(), files.end(), path) != files.end();
}

/* The access an open asks for, in the three kinds that sharing is about. */
constexpr DWORD AskRead = 1, AskWrite = 2, AskDelete = 4;
DWORD Kinds(DWORD access) {
    DWORD kinds = 0;
    if (access & (GENERIC_READ | 0x0001 /* FILE_READ_DATA */)) kinds |= AskRead;
    if (access & (GENERIC_WRITE | 0x0002 /* FILE_WRITE_DATA */ | 0x0004 /* FILE_APPEND_DATA */))
        kinds |= AskWrite;
    if (access & DELETE) kinds |= AskDelete;
    return kinds;
}
DWORD Shared(DWORD share) {
    DWORD kinds = 0;
    if (share & FILE_SHARE_READ) kinds |= AskRead;
    if (share & FILE_SHARE_WRITE) kinds |= AskWrite;
    if (share & FILE_SHARE_DELETE) kinds |= AskDelete;
    return kinds;
}

/* Whether an open of `path` for `access` sharing `share` conflicts with a
 * handle open already. "You cannot request a sharing mode that conflicts
 * with the access mode that is specified in an existing request that has an
 * open handle. CreateFile would fail and the GetLastError function would
 * return ERROR_SHARING_VIOLATION." And the other way: "FILE_SHARE_DELETE:
 * Enables subsequent open operations on a file or device to request delete
 * access. Otherwise, other processes cannot open the file or device if they
 * request delete access."
 * (https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-createfilea) */
bool SharingConflicts(const std::string& path, DWORD access, DWORD share) {
    for (const auto& [handle, open] : openFiles) {
        if (open.path != path) continue;
        if (Kinds(access) & ~Shared(open.share)) return true;
        if (Kinds(open.access) & ~Shared(share)) return true;
    }
    return false;
}

OpenFile* FindOpen(HANDLE handle) {
    auto found = openFiles.find(handle);
    return found == openFiles.end() ? nullptr : &found->second;
}

} // namespace

namespace win32double {

void PutFile(const std::string& path, const std::string& data, const std::string& owner,
             const std::string& dacl) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    FileNode& node = nodes[Lower(path)];
    node.data = data;
    node.owner = owner.empty() ? processUser : owner;
    node.dacl = dacl;
    node.index = nextIndex++;
    node.created = now * 10000;
}

bool FileData(const std::string& path, std::string* data) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = nodes.find(Lower(path));
    if (found == nodes.end()) return false;
    if (data) *data = found->second.data;
    return true;
}

std::string FileOwner(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = nodes.find(Lower(path));
    return found == nodes.end() ? "" : found->second.owner;
}

std::string FileAccessRules(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = nodes.find(Lower(path));
    return found == nodes.end() ? "" : found->second.dacl;
}

HANDLE HoldFile(const std::string& path, DWORD access, DWORD share) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    HANDLE handle = (HANDLE)NewHandle();
    openFiles[handle] = OpenFile{Lower(path), access, share};
    return handle;
}

void ReleaseFile(HANDLE held) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    openFiles.erase(held);
}

int OpenFiles() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return (int)openFiles.size();
}

namespace internal {
void ResetFileSystem() {
    nodes.clear();
    openFiles.clear();
    for (auto& [memory, descriptor] : descriptors) delete descriptor;
    descriptors.clear();
    nextIndex = 1;
}

bool CloseFile(HANDLE handle) {
    return openFiles.erase(handle) != 0;
}

void ForgetFileContents(const std::string& path) {
    nodes.erase(Lower(path));
}
} // namespace internal

} // namespace win32double

extern "C" {

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                          HANDLE templateFile) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CreateFileA", {Str(fileName), Unsigned(access), Unsigned(shareMode),
                        security ? "security" : "(null)", Unsigned(disposition), Unsigned(flags)});
    (void)templateFile;
    if (!fileName) {
        lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    std::string path = Lower(fileName);
    bool there = FileIsThere(path) ||
                 std::find(directories.begin(), directories.end(), path) != directories.end();
    if (disposition == OPEN_EXISTING && !there) {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    if (disposition == CREATE_NEW && there) {
        lastError = ERROR_FILE_EXISTS;
        return INVALID_HANDLE_VALUE;
    }
    if (SharingConflicts(path, access, shareMode)) {
        lastError = ERROR_SHARING_VIOLATION;
        return INVALID_HANDLE_VALUE;
    }
    bool creates = !there && (disposition == CREATE_ALWAYS || disposition == CREATE_NEW);
    const Descriptor* given = nullptr;
    if (security && security->lpSecurityDescriptor) {
        auto found = descriptors.find(security->lpSecurityDescriptor);
        if (found == descriptors.end()) {
            ADD_FAILURE() << "CreateFileA: a security descriptor that GetSecurityInfo did not give";
            lastError = ERROR_INVALID_PARAMETER;
            return INVALID_HANDLE_VALUE;
        }
        given = found->second;
    }
    if ((creates || disposition == CREATE_ALWAYS) && given && given->hasOwner &&
        given->owner != processUser && !restorePrivilege) {
        /* "The owner of a new object is the default owner security
         * identifier (SID) from the primary or impersonation token of the
         * creating process", and only "a process with the SE_RESTORE_NAME
         * privilege enabled or with WRITE_OWNER access to the object can set
         * any valid user or group SID as the owner of an object": a new file
         * named in a descriptor as another's is refused
         * (https://learn.microsoft.com/windows/win32/secauthz/owner-of-a-new-object). */
        lastError = ERROR_INVALID_OWNER;
        return INVALID_HANDLE_VALUE;
    }
    if (disposition == CREATE_ALWAYS || creates) {
        FileNode& node = nodes[path];
        node.data.clear();
        if (creates || !node.index) {
            node.owner = processUser;
            node.dacl = given && given->hasDacl ? given->dacl : "inherited";
            node.index = nextIndex++;
            node.created = now * 10000;
        }
        if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    }
    HANDLE handle = (HANDLE)NewHandle();
    openFiles[handle] = OpenFile{path, access, shareMode};
    kernelHandles[handle] = true;
    return handle;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void* overlapped) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    (void)overlapped;
    OpenFile* open = FindOpen(file);
    if (!open || !(Kinds(open->access) & AskRead) || !buffer) {
        lastError = open ? 5 : ErrorInvalidHandle;
        return FALSE;
    }
    const std::string& data = nodes[open->path].data;
    size_t left = open->position < data.size() ? data.size() - open->position : 0;
    size_t got = std::min<size_t>(left, toRead);
    memcpy(buffer, data.data() + open->position, got);
    open->position += got;
    if (read) *read = (DWORD)got;
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, const void* buffer, DWORD toWrite, LPDWORD written,
                      void* overlapped) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    (void)overlapped;
    OpenFile* open = FindOpen(file);
    if (!open || !(Kinds(open->access) & AskWrite) || !buffer) {
        lastError = open ? 5 : ErrorInvalidHandle;
        return FALSE;
    }
    std::string& data = nodes[open->path].data;
    if (data.size() < open->position + toWrite) data.resize(open->position + toWrite);
    memcpy(&data[open->position], buffer, toWrite);
    open->position += toWrite;
    if (written) *written = toWrite;
    return TRUE;
}

BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    OpenFile* open = FindOpen(file);
    if (!open || !size) return FALSE;
    size->QuadPart = (LONGLONG)nodes[open->path].data.size();
    return TRUE;
}

BOOL WINAPI SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPointer,
                             DWORD method) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    OpenFile* open = FindOpen(file);
    if (!open || method != FILE_BEGIN || distance.QuadPart < 0) return FALSE;
    open->position = (uint64_t)distance.QuadPart;
    if (newPointer) newPointer->QuadPart = distance.QuadPart;
    return TRUE;
}

BOOL WINAPI SetEndOfFile(HANDLE file) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    OpenFile* open = FindOpen(file);
    if (!open || !(Kinds(open->access) & AskWrite)) return FALSE;
    nodes[open->path].data.resize(open->position);
    return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE file) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("FlushFileBuffers", {Ptr(file)});
    return FindOpen(file) ? TRUE : FALSE;
}

/* Moves `existing` over `replacement`. Replacing a file deletes it, which
 * takes delete access to it: a handle open without FILE_SHARE_DELETE makes
 * the move fail, as it makes an open for delete access fail. */
BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("MoveFileExA", {Str(existing), Str(replacement), Unsigned(flags)});
    if (!existing || !replacement) {
        lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    std::string from = Lower(existing), to = Lower(replacement);
    if (!nodes.count(from)) {
        lastError = ERROR_FILE_NOT_FOUND;
        return FALSE;
    }
    if (FileIsThere(to)) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
            lastError = ERROR_ALREADY_EXISTS;
            return FALSE;
        }
        if (SharingConflicts(to, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
            lastError = ERROR_ACCESS_DENIED; /* the file in use */
            return FALSE;
        }
    }
    if (SharingConflicts(from, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
        lastError = ERROR_SHARING_VIOLATION;
        return FALSE;
    }
    nodes[to] = nodes[from];
    nodes.erase(from);
    files.erase(std::remove(files.begin(), files.end(), from), files.end());
    if (std::find(files.begin(), files.end(), to) == files.end()) files.push_back(to);
    return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    (void)security;
    if (!path) return FALSE;
    std::string folder = Lower(path);
    if (std::find(directories.begin(), directories.end(), folder) != directories.end() ||
        FileIsThere(folder)) {
        lastError = ERROR_ALREADY_EXISTS;
        return FALSE;
    }
    directories.push_back(folder);
    return TRUE;
}

BOOL WINAPI GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!fileName || !info || level != GetFileExInfoStandard) return FALSE;
    auto found = nodes.find(Lower(fileName));
    if (found == nodes.end()) {
        lastError = ERROR_FILE_NOT_FOUND;
        return FALSE;
    }
    WIN32_FILE_ATTRIBUTE_DATA* out = (WIN32_FILE_ATTRIBUTE_DATA*)info;
    memset(out, 0, sizeof *out);
    out->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    out->ftCreationTime.dwLowDateTime = (DWORD)found->second.created;
    out->ftCreationTime.dwHighDateTime = (DWORD)(found->second.created >> 32);
    out->nFileSizeLow = (DWORD)found->second.data.size();
    return TRUE;
}

/* The parts of the file's security asked for, in a descriptor that the
 * caller frees with LocalFree. */
DWORD WINAPI GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION info,
                             PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                             PSECURITY_DESCRIPTOR* descriptor) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetSecurityInfo", {Ptr(handle), Unsigned(info)});
    (void)owner, (void)group, (void)dacl, (void)sacl;
    OpenFile* open = FindOpen(handle);
    if (!open || type != SE_FILE_OBJECT || !descriptor) return ERROR_INVALID_PARAMETER;
    /* "The handle must have READ_CONTROL access"
     * (https://learn.microsoft.com/windows/win32/api/aclapi/nf-aclapi-getsecurityinfo). */
    if (!(open->access & READ_CONTROL)) return 5;
    Descriptor* made = new Descriptor;
    const FileNode& node = nodes[open->path];
    if (info & OWNER_SECURITY_INFORMATION) {
        made->hasOwner = true;
        made->owner = node.owner;
    }
    if (info & DACL_SECURITY_INFORMATION) {
        made->hasDacl = true;
        made->dacl = node.dacl;
    }
    void* memory = (void*)NewHandle();
    descriptors[memory] = made;
    *descriptor = memory;
    return ERROR_SUCCESS;
}

HLOCAL WINAPI LocalFree(HLOCAL memory) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (internal::FreeArgumentVector(memory)) return nullptr;
    auto found = descriptors.find(memory);
    if (found == descriptors.end()) return memory;
    delete found->second;
    descriptors.erase(found);
    return nullptr;
}

DWORD WINAPI GetFinalPathNameByHandleW(HANDLE file, LPWSTR path, DWORD size, DWORD flags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    (void)flags;
    OpenFile* open = FindOpen(file);
    if (!open) return 0;
    std::string name = "\\\\?\\" + open->path;
    if (name.size() + 1 > size) return (DWORD)name.size() + 1;
    for (size_t i = 0; i < name.size(); i++) path[i] = (WCHAR)(unsigned char)name[i];
    path[name.size()] = 0;
    return (DWORD)name.size();
}

int WINAPI CompareStringOrdinal(LPCWSTR first, int firstLength, LPCWSTR second, int secondLength,
                                BOOL ignoreCase) {
    auto fold = [ignoreCase](WCHAR c) {
        return ignoreCase && c >= 'a' && c <= 'z' ? (WCHAR)(c - 'a' + 'A') : c;
    };
    for (int i = 0; i < firstLength && i < secondLength; i++) {
        if (fold(first[i]) < fold(second[i])) return 1;
        if (fold(first[i]) > fold(second[i])) return 3;
    }
    return firstLength == secondLength ? CSTR_EQUAL : firstLength < secondLength ? 1 : 3;
}

NTSTATUS WINAPI NtQueryInformationFile(HANDLE file, IO_STATUS_BLOCK* io, LPVOID info,
                                       ULONG_PTR size, FILE_INFORMATION_CLASS infoClass) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    OpenFile* open = FindOpen(file);
    if (!open || infoClass != 6 || size < sizeof(LARGE_INTEGER)) return (NTSTATUS)0xC000000D;
    auto found = nodes.find(open->path);
    ((LARGE_INTEGER*)info)->QuadPart = found == nodes.end() ? 0 : (LONGLONG)found->second.index;
    if (io) io->Status = 0;
    return 0;
}

BOOL WINAPI GetVolumePathNameA(LPCSTR fileName, LPSTR volume, DWORD size) {
    if (!fileName || size < 4 || strlen(fileName) < 3 || fileName[1] != ':') return FALSE;
    memcpy(volume, fileName, 3);
    volume[3] = '\0';
    return TRUE;
}

UINT WINAPI GetDriveTypeA(LPCSTR root) {
    return root ? DRIVE_FIXED : 0;
}

} /* extern "C" */
