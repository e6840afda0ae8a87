/*
 * paths.cpp: where databases live, and the rules that keep a path inside
 * the data directory.
 *
 * A server name maps to a folder under the data directory (notes.ini's
 * folder). The folder's name is the server's common name ("Mail01" of
 * "CN=Mail01/O=Acme" or "Mail01/Acme"), in lower case, with every byte
 * outside [a-z0-9._-] made '_' and a leading '.' made '_'; an empty server
 * name means the data directory itself. A network path is "server!!file", or
 * just "file" for no server. The file part must be relative and stay inside
 * the server's folder: no root, no drive, no ':' at all, no "..". Both '/'
 * and '\\' separate folders in it.
 */
#include <cstdlib>
#include <cstring>

#include "notes/local/internal.h"

/* The folder name of `server` by the rule at the head of this file, into
 * `folder` (empty for the data directory itself). */
static NotesStatus ServerFolder(const char* server, std::string& folder) {
    folder.clear();
    if (!*server) return NotesOk;
    NameComponents parts;
    SplitHierarchicalName(nullptr, 0, server, &parts, sizeof parts);
    if (parts.commonNameLength == 0 || parts.commonNameLength > 128) return NotesErrBadServerName;
    for (uint16_t i = 0; i < parts.commonNameLength; i++) {
        unsigned char c = (unsigned char)parts.commonName[i];
        if (c >= 'A' && c <= 'Z') c = (unsigned char)(c + 32);
        int kept =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        folder += kept ? (char)c : '_';
    }
    if (folder[0] == '.') folder[0] = '_';
    return NotesOk;
}

NotesStatus LocalResolvePath(const char* netPath, std::string& filePath,
                             std::vector<std::string>* folders) {
    const char* bang = strstr(netPath, "!!");
    std::string server = bang ? std::string(netPath, (size_t)(bang - netPath)) : std::string();
    const char* file = bang ? bang + 2 : netPath;
    std::string folder;
    NotesStatus status = ServerFolder(server.c_str(), folder);
    if (status) return status;

    if (!*file || file[0] == '/' || file[0] == '\\' || strchr(file, ':')) return NotesErrBadPath;
    std::string path = localState.dataDirectory;
    if (!folder.empty()) {
        path += FsSeparator;
        path += folder;
        if (folders) folders->push_back(path);
    }
    std::vector<std::string> parts;
    const char* at = file;
    while (*at) {
        const char* end = at;
        while (*end && *end != '/' && *end != '\\') end++;
        std::string part(at, (size_t)(end - at));
        for (char c : part)
            if ((unsigned char)c < 0x20) return NotesErrBadPath;
        if (part == "..") return NotesErrBadPath;
        if (!part.empty() && part != ".") parts.push_back(part);
        at = *end ? end + 1 : end;
    }
    if (parts.empty()) return NotesErrBadPath;
    for (size_t i = 0; i < parts.size(); i++) {
        path += FsSeparator;
        path += parts[i];
        if (folders && i + 1 < parts.size()) folders->push_back(path);
    }
    if (path.size() > FsMaxPathLength) return NotesErrPathTooLong;
    filePath = path;
    return NotesOk;
}

NotesStatus LocalResolveNetPath(const char* netPath, char* filePath, uint32_t capacity) {
    if (!netPath || !filePath || capacity == 0) return NotesErrBadArgument;
    if (!localState.started) return NotesErrNotStarted;
    std::string path;
    NotesStatus status = LocalResolvePath(netPath, path, nullptr);
    if (status) return status;
    if (path.size() + 1 > capacity) return NotesErrPathTooLong;
    memcpy(filePath, path.c_str(), path.size() + 1);
    return NotesOk;
}

NotesStatus BuildNetPath(const char* port, const char* server, const char* file, char* pathOut) {
    (void)port;
    if (!server || !file || !pathOut) return NotesErrBadArgument;
    pathOut[0] = '\0';
    std::string folder;
    if (strstr(server, "!!") || ServerFolder(server, folder) != NotesOk)
        return NotesErrBadServerName;
    size_t serverLength = strlen(server), fileLength = strlen(file);
    size_t length = serverLength ? serverLength + 2 + fileLength : fileLength;
    if (length + 1 > NotesMaxPath) return NotesErrPathTooLong;
    char* at = pathOut;
    if (serverLength) {
        memcpy(at, server, serverLength);
        memcpy(at + serverLength, "!!", 2);
        at += serverLength + 2;
    }
    memcpy(at, file, fileLength + 1);
    return NotesOk;
}
