/*
 * ini.cpp: the runtime's start and end, notes.ini, and the current user
 * (its UserName).
 *
 * notes.ini is a text of "Name=value" lines; a "[Notes]" line (or any line in
 * brackets) and lines starting with ';' or '#' are skipped; names match
 * without regard to case, and the first line of a name counts. Blanks around
 * names and values are not part of them. The file is read once at start;
 * WriteIniNumber reads it again through a handle it keeps open, changes the
 * one line and replaces the file so that a kill at any moment leaves the
 * old text or the new one whole (FsBeginRewrite, FsFinishRewrite), keeping
 * every other byte as it was. A value of the same length as the old one is
 * written over it in place instead (FsPatchFile): one write that a kill
 * cannot tear, with no flush, so that the mail mark costs little at every
 * new mail.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "notes/local/internal.h"

/* 1 for the blanks that may surround names and values. */
static int IsBlank(char c) {
    return c == ' ' || c == '\t';
}

/* How often a rewrite is made anew when another program changed notes.ini
 * between its read and its replacement. */
#define LocalIniRewriteAttempts 24

int LocalIniFind(const std::string& text, const char* name, size_t* valueStart, size_t* valueEnd) {
    size_t nameLength = strlen(name);
    size_t at = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    while (at < text.size()) {
        size_t lineEnd = text.find('\n', at);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        size_t contentEnd = lineEnd;
        if (contentEnd > at && text[contentEnd - 1] == '\r') contentEnd--;
        size_t start = at;
        while (start < contentEnd && IsBlank(text[start])) start++;
        if (start < contentEnd && text[start] != '[' && text[start] != ';' && text[start] != '#') {
            /* Within this line only: a search to the end of the text from
             * every line without "=" would make a look grow with the square
             * of such lines. */
            const char* found = (const char*)memchr(text.data() + start, '=', contentEnd - start);
            size_t equals = found ? (size_t)(found - text.data()) : std::string::npos;
            if (equals != std::string::npos) {
                size_t keyEnd = equals;
                while (keyEnd > start && IsBlank(text[keyEnd - 1])) keyEnd--;
                if (LocalSameName(text.data() + start, keyEnd - start, name, nameLength)) {
                    size_t first = equals + 1;
                    while (first < contentEnd && IsBlank(text[first])) first++;
                    size_t last = contentEnd;
                    while (last > first && IsBlank(text[last - 1])) last--;
                    *valueStart = first;
                    *valueEnd = last;
                    return 1;
                }
            }
        }
        at = lineEnd + 1;
    }
    return 0;
}

std::string LocalIniSet(const std::string& text, const char* name, const char* value) {
    size_t valueStart = 0, valueEnd = 0;
    if (LocalIniFind(text, name, &valueStart, &valueEnd))
        return text.substr(0, valueStart) + value + text.substr(valueEnd);
    std::string lineEnd = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string result = text;
    /* A last line cut short after its CR only needs the LF: a whole second
     * line end would leave a CR inside that line's value. */
    if (!result.empty() && result.back() != '\n') result += result.back() == '\r' ? "\n" : lineEnd;
    result += name;
    result += '=';
    result += value;
    result += lineEnd;
    return result;
}

int LocalReadIniValue(const char* name, std::string& value) {
    size_t valueStart = 0, valueEnd = 0;
    if (!localState.started || !name) return 0;
    if (!LocalIniFind(localState.iniText, name, &valueStart, &valueEnd)) return 0;
    value = localState.iniText.substr(valueStart, valueEnd - valueStart);
    return 1;
}

NotesStatus LocalStartup(const char* iniPath) {
    if (localState.started) return NotesErrAlreadyStarted;
    if (!iniPath || !*iniPath) return NotesErrBadArgument;
    if (strlen(iniPath) > FsMaxPathLength) return NotesErrPathTooLong;
    std::string absolute = FsAbsolutePath(iniPath);
    if (absolute.size() > FsMaxPathLength) return NotesErrPathTooLong;
    if (absolute.empty()) return NotesErrIniMissing;
    /* The stamp before the read: a write between the two makes the stamp
     * an older one's, and the next look reads the file again. */
    LocalFileStamp stamp = FsFileStampOf(absolute.c_str());
    std::string text;
    switch (FsReadFile(absolute.c_str(), LocalMaxIniBytes, text)) {
    case FsOk: break;
    case FsMissing: return NotesErrIniMissing;
    default: return NotesErrIniUnreadable;
    }
    if (memchr(text.data(), '\0', text.size())) return NotesErrIniUnreadable;
    size_t separator = absolute.find_last_of(FsSeparator == '/' ? "/" : "\\/");
    localState.iniPath = absolute;
    localState.dataDirectory = separator == std::string::npos ? std::string(".")
                               : separator == 0               ? absolute.substr(0, 1)
                                                              : absolute.substr(0, separator);
    localState.iniText = text;
    localState.iniStamp = stamp;
    localState.started = 1;
    std::string charset;
    localState.nativeCharset = LocalReadIniValue(LocalIniNativeCharset, charset) ? charset : "";
    return NotesOk;
}

size_t LocalPathRootLength(const std::string& path, char separator) {
    auto isSeparator = [&](char c) { return c == separator || (separator == '\\' && c == '/'); };
    if (separator == '\\' && path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        /* A share, \\server\share: neither part is a folder to make. */
        size_t at = 2, parts = 0;
        while (at < path.size() && parts < 2) {
            while (at < path.size() && !isSeparator(path[at])) at++;
            parts++;
            if (at < path.size()) at++;
        }
        return at;
    }
    if (separator == '\\' && path.size() >= 2 && path[1] == ':')
        return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
    return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

NotesStatus LocalCreateSetup(const char* directory, const char* iniText) {
    if (!directory || !*directory || !iniText) return NotesErrBadArgument;
    /* The folders above it too: a user's data folder (Notes\Data in the
     * local application data) is made on its first setup; never the root,
     * the drive or the share it is on. */
    std::string path = directory;
    for (size_t at = LocalPathRootLength(path, FsSeparator); at < path.size(); at++) {
        if (path[at] != '/' && path[at] != FsSeparator) continue;
        std::string above = path.substr(0, at);
        if (above.back() == ':' || FsPathKind(above.c_str()) == 2) continue; /* a drive, or there */
        if (FsMakeDirectory(above.c_str()) != FsOk) return NotesErrIniWrite;
    }
    if (FsMakeDirectory(directory) != FsOk) return NotesErrIniWrite;
    std::string iniPath = directory;
    if (iniPath.back() != '/' && iniPath.back() != FsSeparator) iniPath += FsSeparator;
    iniPath += "notes.ini";
    if (FsPathKind(iniPath.c_str()) != 0) return LocalErrIniExists;
    return FsReplaceFile(iniPath.c_str(), iniText) == FsOk ? NotesOk : NotesErrIniWrite;
}

/* The notes.ini that NotesStartup reads: NOTES_INI; else the current
 * folder's when it is a file there, else the user's own data folder's
 * (where a notifier started from a shortcut that names no folder finds
 * it); when neither is there, the current folder's, so that the first
 * start says where it looked. */
static std::string IniLocation(void) {
    std::string named = FsEnvironment("NOTES_INI");
    if (!named.empty()) return named;
    std::string own = FsUserDataFolder();
    if (FsPathKind("notes.ini") == 1 || own.empty()) return "notes.ini";
    return own + FsSeparator + "notes.ini";
}

NotesStatus NotesStartup(int argc, char** argv) {
    (void)argc;
    (void)argv;
    return LocalStartup(IniLocation().c_str());
}

int NotesIniLocation(char* path, size_t size) {
    if (path == nullptr || size == 0) return 0;
    path[0] = '\0';
    std::string absolute = FsAbsolutePath(IniLocation().c_str());
    if (absolute.empty() || absolute.size() >= size) return 0;
    memcpy(path, absolute.c_str(), absolute.size() + 1);
    return 1;
}

int RereadIniWhenChanged(void) {
    if (!localState.started) return 0;
    LocalFileStamp now = FsFileStampOf(localState.iniPath.c_str());
    if (LocalSameStamp(now, localState.iniStamp)) return 0;
    std::string text;
    if (FsReadFile(localState.iniPath.c_str(), LocalMaxIniBytes, text) != FsOk ||
        memchr(text.data(), '\0', text.size()))
        return 0; /* a file being written, or not one to read: the next look tries again */
    localState.iniText = text;
    localState.iniStamp = now;
    return 1;
}

int NotesIniPlaces(char* out, size_t size) {
    if (out == nullptr || size == 0) return 0;
    out[0] = '\0';
    std::string places;
    std::string named = FsEnvironment("NOTES_INI");
    if (!named.empty()) {
        places = FsAbsolutePath(named.c_str());
    } else {
        places = FsAbsolutePath("notes.ini");
        std::string own = FsUserDataFolder();
        if (!own.empty()) places += "\n" + own + FsSeparator + "notes.ini";
    }
    if (places.empty() || places.size() >= size) return 0;
    memcpy(out, places.c_str(), places.size() + 1);
    return 1;
}

int NotesDatabasePlace(const char* netPath, char* out, size_t size) {
    if (out == nullptr || size == 0) return 0;
    out[0] = '\0';
    return netPath != nullptr && size <= UINT32_MAX &&
           LocalResolveNetPath(netPath, out, (uint32_t)size) == NotesOk;
}

int NotesIniIdentity(char* out, size_t size) {
    if (out == nullptr || size == 0) return 0;
    out[0] = '\0';
    std::string location = FsAbsolutePath(IniLocation().c_str());
    if (FsPathKind(location.c_str()) != 1) return 0; /* none, or a folder of that name */
    LocalFileId id = FsFileIdOf(location.c_str());
    if (id.volume == 0 && id.file == 0) return 0;
    int length = snprintf(out, size, "%llx-%llx", (unsigned long long)id.volume,
                          (unsigned long long)id.file);
    if (length <= 0 || (size_t)length >= size) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

void NotesShutdown(void) {
    LocalCloseEverything();
    localState.started = 0;
    localState.iniPath.clear();
    localState.dataDirectory.clear();
    localState.iniText.clear();
    localState.nativeCharset.clear();
}

const char* LocalDataDirectory(void) {
    return localState.started ? localState.dataDirectory.c_str() : "";
}

int32_t ReadIniNumber(const char* name) {
    std::string value;
    if (!LocalReadIniValue(name, value)) return 0;
    const char* text = value.c_str();
    char* end = nullptr;
    long long number = strtoll(text, &end, 10);
    if (end == text) return 0;
    if (number < INT32_MIN || number > (long long)UINT32_MAX) return 0;
    return (int32_t)(uint32_t)(int64_t)number;
}

NotesStatus WriteIniText(const char* name, const char* value) {
    if (!localState.started) return NotesErrNotStarted;
    if (!name || !*name || strpbrk(name, "=\r\n") || strchr("[;#", name[0]) || IsBlank(name[0]))
        return NotesErrBadArgument;
    /* A value is one line: a line break in it would make a line of its own. */
    if (!value || strpbrk(value, "\r\n")) return NotesErrBadArgument;
    /* A value as long as the one the file holds (the mail mark, at every
     * new mail) is written over it, when the file still holds what was
     * read or last written: one small write instead of a new file flushed
     * to disk. */
    size_t valueStart = 0, valueEnd = 0;
    size_t length = strlen(value);
    int sameLength = LocalIniFind(localState.iniText, name, &valueStart, &valueEnd) &&
                     valueEnd - valueStart == length;
    int held = sameLength && localState.iniText.compare(valueStart, length, value) == 0;
    /* A value that the text read or last written holds, while the file's
     * stamp is still that text's, is not written: the notifier writes its
     * bit back at every start, and opening the file only to find it there
     * costs three round trips to the server under Wine. */
    if (held && LocalSameStamp(FsFileStampOf(localState.iniPath.c_str()), localState.iniStamp))
        return NotesOk;
    if (sameLength && !held) {
        std::string changed = localState.iniText;
        changed.replace(valueStart, length, value);
        LocalFileStamp written;
        if (FsPatchFile(localState.iniPath.c_str(), localState.iniText, valueStart, value,
                        &written) == FsOk) {
            localState.iniText = changed;
            localState.iniStamp = written;
            return NotesOk;
        }
    }
    /* Otherwise the change is made to the text the file holds now, and the
     * file written only while it still holds that text: the mail client
     * writes notes.ini too, and a line it wrote meanwhile must not be
     * undone. Changed meanwhile, it is read again and the change made anew,
     * a little later each time, so that a gap between the other's writes is
     * found. A value of the same length is written over its old bytes in
     * the text read now; any other change replaces the file whole. */
    int inPlace = 1;
    for (int attempt = 1;; attempt++) {
        std::string text;
        LocalFsRewrite* rewrite = nullptr;
        LocalFsResult read =
            FsBeginRewrite(localState.iniPath.c_str(), LocalMaxIniBytes, text, &rewrite);
        if (read == FsChanged && attempt < LocalIniRewriteAttempts) {
            FsPause((uint32_t)attempt); /* another program writes it at this moment */
            continue;
        }
        if (read == FsMissing)
            text.clear();
        else if (read != FsOk)
            return NotesErrIniUnreadable;
        std::string changed = LocalIniSet(text, name, value);
        /* A file that the next start would refuse to read is never written,
         * and the notifier writes its bit back at every start: a file that
         * already says so is not written (and flushed) again. */
        if (changed.size() > LocalMaxIniBytes || (read == FsOk && changed == text)) {
            if (rewrite) FsCancelRewrite(rewrite);
            if (changed.size() > LocalMaxIniBytes) return LocalErrIniTooLarge;
            localState.iniText = changed;
            return NotesOk;
        }
        LocalFsResult written;
        LocalFileStamp patched = {};
        if (rewrite && inPlace && changed.size() == text.size() &&
            LocalIniFind(text, name, &valueStart, &valueEnd) && valueEnd - valueStart == length) {
            FsCancelRewrite(rewrite);
            written = FsPatchFile(localState.iniPath.c_str(), text, valueStart, value, &patched);
            /* One that cannot be written in place (held without letting it
             * be written) is replaced whole at the next try. */
            if (written == FsFailed) {
                inPlace = 0;
                written = FsChanged;
            }
        } else {
            written = rewrite ? FsFinishRewrite(rewrite, changed)
                              : FsReplaceFile(localState.iniPath.c_str(), changed);
        }
        if (written == FsChanged && attempt < LocalIniRewriteAttempts) {
            FsPause((uint32_t)attempt);
            continue;
        }
        if (written != FsOk) return NotesErrIniWrite;
        localState.iniText = changed;
        localState.iniStamp = patched.exists ? patched : FsFileStampOf(localState.iniPath.c_str());
        return NotesOk;
    }
}

NotesStatus WriteIniNumber(const char* name, int32_t value) {
    char number[16];
    snprintf(number, sizeof number, "%d", (int)value);
    return WriteIniText(name, number);
}

int ReadIniText(const char* name, char* buffer, uint16_t limit) {
    std::string value;
    if (!buffer || !LocalReadIniValue(name, value)) return 0;
    size_t length = value.size() < limit ? value.size() : limit;
    memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
    return 1;
}

/* ---- The current user ----------------------------------------------------------- */

NotesStatus CurrentUserName(char* buffer) {
    if (!buffer) return NotesErrBadArgument;
    if (!localState.started) return NotesErrNotStarted;
    std::string name;
    if (!LocalReadIniValue(LocalIniUserName, name) || name.empty()) return NotesErrNoUserName;
    size_t length = LocalUtf8Cut(name.data(), name.size(), NotesMaxUserName - 1);
    memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
    return NotesOk;
}
