/*
 * mailctl.cpp: a command-line tool over the local Notes runtime, for trying
 * the notifier and for tests. It makes a mail setup (notes.ini, the mail file
 * with its inbox, mail.box), delivers mail into the inbox, lists the inbox or
 * mail.box with every item, and routes what the notifier saved in mail.box
 * back into the inbox, as a mail server's router would.
 *
 * Texts given on the command line and texts printed are UTF-8, the runtime's
 * own character set: they go into the database unchanged.
 */
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "notes/local/local.h"
#include "notes/notes.h"
#include "tools/console.h"
#include "version.h"

/* The exit statuses: 0 done, 1 the runtime failed (its text is printed),
 * 2 the setup is bad, and this one for arguments that make no command (the
 * usage is printed). */
#define MailctlUsageStatus 64

/* A failure that ends the command: its message and exit status. */
struct CommandFailure {
    std::string message;
    int exitCode;
};

/* The text of a runtime status. */
static std::string StatusString(NotesStatus status) {
    char text[512];
    uint16_t length = StatusText(0, status, text, sizeof text - 1);
    text[length] = '\0';
    return text;
}

/* Ends the command with "what: the status's text" unless `status` is 0. */
static void Check(NotesStatus status, const std::string& what) {
    if (status) throw CommandFailure{what + ": " + StatusString(status), 1};
}

/* The comma-separated names of `list`, blanks around each removed, empty
 * pieces dropped. */
static std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string piece = list.substr(start, comma - start);
        size_t first = piece.find_first_not_of(" \t");
        size_t last = piece.find_last_not_of(" \t");
        if (first != std::string::npos) names.push_back(piece.substr(first, last - first + 1));
        start = comma + 1;
    }
    return names;
}

/* notes.ini of the setup folder `directory`. */
static std::string IniPathOf(const std::string& directory) {
    std::string path = directory;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    return path + "notes.ini";
}

/* The started runtime with the setup's two databases. */
struct Setup {
    DatabaseHandle mailFile = 0;
    DatabaseHandle mailBox = 0;
};

/* Starts the runtime on DIR/notes.ini and opens the mail file (another of
 * the setup's server when `otherFile` is not empty: a mail-in file beside
 * the user's) and, unless `withMailBox` is 0, mail.box. */
static Setup OpenSetup(const std::string& directory, int withMailBox = 1,
                       const std::string& otherFile = "") {
    std::string iniPath = MailctlNativePath(IniPathOf(directory));
    NotesStatus status = LocalStartup(iniPath.c_str());
    if (status)
        throw CommandFailure{"bad setup: " + IniPathOf(directory) + ": " + StatusString(status), 2};
    char server[256], file[256], path[NotesMaxPath];
    if (!ReadIniText("MailServer", server, 255))
        throw CommandFailure{"bad setup: notes.ini has no MailServer (run mailctl init)", 2};
    if (!ReadIniText("MailFile", file, 255))
        throw CommandFailure{"bad setup: notes.ini has no MailFile (run mailctl init)", 2};
    Setup setup;
    if (!otherFile.empty()) snprintf(file, sizeof file, "%s", otherFile.c_str());
    Check(BuildNetPath(nullptr, server, file, path), "mail file path");
    Check(NSFDbOpen(path, &setup.mailFile), std::string("open mail file ") + file);
    if (!withMailBox) return setup;
    Check(BuildNetPath(nullptr, server, "mail.box", path), "mail.box path");
    Check(NSFDbOpen(path, &setup.mailBox), "open mail.box");
    return setup;
}

/* ---- init ------------------------------------------------------------------ */

struct InitOptions {
    std::string directory;
    std::string user = "Jane Roe/Sales/Acme";
    std::string server = "Mail01/Acme";
    std::string mailFile = "mail/jroe.nsf";
    /* The bit that the notifier sets is already set, so that a new setup
     * opens without the notifier's restart warning. */
    int64_t preferences = 0x40000;
    /* A mail-in file (a team's shared mail) to make beside the user's on
     * the same server, and the label the notifier shows it by. */
    std::string mailIn, label;
};

/* The notifier's variables of the mail files it watches beside the user's. */
#define MailctlMailboxesMost 16

/* Ends the command when a notes.ini value cannot be one line. */
static void CheckIniValue(const std::string& value, const char* option) {
    if (value.find_first_of("\r\n") != std::string::npos || value.find('\0') != std::string::npos)
        throw CommandFailure{std::string(option) + " must be one line", 2};
}

/* Makes the mail-in file `options.mailIn` (with its inbox) on the server
 * of the started setup and writes it into notes.ini as a mail file the
 * notifier watches, under its label: the first MailNotifierMailbox
 * variable that holds none. */
static void AddMailIn(const InitOptions& options) {
    char server[256], path[NotesMaxPath], file[NotesMaxPath];
    if (!ReadIniText("MailServer", server, 255))
        throw CommandFailure{"bad setup: notes.ini has no MailServer (run mailctl init)", 2};
    std::string label = options.label;
    if (label.empty()) label = std::filesystem::path(options.mailIn).stem().string();
    if (label.find('|') != std::string::npos || options.mailIn.find('|') != std::string::npos ||
        strchr(server, '|') != nullptr)
        throw CommandFailure{"--label and --mail-in may not hold \"|\"", 2};
    if (label.size() > 40) throw CommandFailure{"--label is longer than 40 bytes", 2};
    int free = 0;
    for (int slot = MailctlMailboxesMost; slot >= 1; slot--) {
        std::string variable = "MailNotifierMailbox" + std::to_string(slot);
        char value[1200];
        if (!ReadIniText(variable.c_str(), value, sizeof value - 1) || value[0] == '\0') {
            free = slot;
            continue;
        }
        std::string entry = value;
        size_t first = entry.find('|'), second = entry.find('|', first + 1);
        if (first != std::string::npos && second != std::string::npos &&
            entry.compare(second + 1, options.mailIn.size() + 1, options.mailIn + "|") == 0)
            throw CommandFailure{options.mailIn + " is watched already (" + variable + ")", 2};
    }
    if (free == 0)
        throw CommandFailure{
            "notes.ini names " + std::to_string(MailctlMailboxesMost) + " mail files already", 2};
    Check(BuildNetPath(nullptr, server, options.mailIn.c_str(), path), "mail-in file path");
    Check(LocalResolveNetPath(path, file, sizeof file), "mail-in file " + options.mailIn);
    Check(LocalCreateDatabase(path, 1), std::string("create ") + file);
    std::string value = label + "|" + server + "|" + options.mailIn + "|0|";
    std::string variable = "MailNotifierMailbox" + std::to_string(free);
    Check(WriteIniText(variable.c_str(), value.c_str()), "write " + variable);
    printf("Created mail-in file %s, watched as \"%s\" (%s)\n", file, label.c_str(),
           variable.c_str());
}

/* mailctl init: notes.ini, the mail file with "($Inbox)", and mail.box;
 * with --mail-in also a mail-in file beside it, which alone is made when
 * the setup is there already. */
static void RunInit(const InitOptions& options) {
    if (!options.mailIn.empty()) {
        CheckIniValue(options.mailIn, "--mail-in");
        CheckIniValue(options.label, "--label");
        std::error_code error;
        if (std::filesystem::exists(MailctlNativePath(IniPathOf(options.directory)), error)) {
            std::string iniPath = MailctlNativePath(IniPathOf(options.directory));
            Check(LocalStartup(iniPath.c_str()), "read " + IniPathOf(options.directory));
            AddMailIn(options);
            return;
        }
    }
    CheckIniValue(options.user, "--user");
    CheckIniValue(options.server, "--server");
    CheckIniValue(options.mailFile, "--mail-file");
    if (options.mailFile.empty()) throw CommandFailure{"--mail-file must not be empty", 2};
    std::string ini = "[Notes]\nMailServer=" + options.server + "\nMailFile=" + options.mailFile +
                      "\n" LocalIniUserName "=" + options.user + "\n";
    ini += "Preferences=" + std::to_string(options.preferences) + "\n";
    std::string directory = MailctlNativePath(options.directory);
    Check(LocalCreateSetup(directory.c_str(), ini.c_str()),
          "write " + IniPathOf(options.directory));
    std::string iniPath = MailctlNativePath(IniPathOf(options.directory));
    Check(LocalStartup(iniPath.c_str()), "read " + IniPathOf(options.directory));
    char path[NotesMaxPath], file[NotesMaxPath];
    Check(BuildNetPath(nullptr, options.server.c_str(), options.mailFile.c_str(), path),
          "mail file path");
    Check(LocalResolveNetPath(path, file, sizeof file), "mail file " + options.mailFile);
    Check(LocalCreateDatabase(path, 1), std::string("create ") + file);
    printf("Created %s\n", IniPathOf(options.directory).c_str());
    printf("Created mail file %s\n", file);
    Check(BuildNetPath(nullptr, options.server.c_str(), "mail.box", path), "mail.box path");
    Check(LocalResolveNetPath(path, file, sizeof file), "mail.box");
    Check(LocalCreateDatabase(path, 0), std::string("create ") + file);
    printf("Created mail.box %s\n", file);
    if (!options.mailIn.empty()) AddMailIn(options);
}

/* ---- deliver ------------------------------------------------------------------ */

struct DeliverOptions {
    std::string directory, from, subject, to, cc, bcc, replyTo, body, bodyFile;
    std::string mailFile; /* another mail file of the server; empty: the user's */
    uint32_t count = 1;
};

/* The most mails one deliver puts in. */
#define MailctlMostMails 10000000

/* Sets the text list item `name` of `note` from the comma-separated `list`. */
static void SetList(NoteHandle note, const char* name, const std::string& list) {
    std::vector<std::string> names = SplitList(list);
    std::vector<const char*> texts;
    for (const std::string& entry : names) texts.push_back(entry.c_str());
    Check(LocalSetTextListItem(note, name, texts.data(), (uint32_t)texts.size()),
          std::string("item ") + name);
}

/* The whole file at `path` (UTF-8 name). */
static std::string ReadWholeFile(const std::string& path) {
    std::string nativePath = MailctlNativePath(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(nativePath, error))
        throw CommandFailure{
            "cannot read " + path + ": " +
                (std::filesystem::exists(nativePath, error) ? "not a file" : "no such file"),
            1};
    FILE* file = fopen(nativePath.c_str(), "rb");
    if (!file) throw CommandFailure{"cannot read " + path + ": " + strerror(errno), 1};
    std::string data;
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) data.append(chunk, got);
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) throw CommandFailure{"cannot read " + path + ": " + strerror(errno), 1};
    return data;
}

/* Whether `text` is well-formed UTF-8. */
static bool IsUtf8(const std::string& text) {
    const unsigned char* bytes = (const unsigned char*)text.data();
    size_t size = text.size();
    for (size_t i = 0; i < size;) {
        unsigned char lead = bytes[i];
        size_t length = lead < 0x80                    ? 1
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                        : (lead & 0xF0) == 0xE0        ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
        if (length == 0 || i + length > size) return false;
        for (size_t k = 1; k < length; k++)
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        if ((lead == 0xE0 && bytes[i + 1] < 0xA0) || (lead == 0xED && bytes[i + 1] >= 0xA0) ||
            (lead == 0xF0 && bytes[i + 1] < 0x90) || (lead == 0xF4 && bytes[i + 1] >= 0x90))
            return false;
        i += length;
    }
    return true;
}

/* Appends the code point `code` to `out` in UTF-8. */
static void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += (char)code;
    } else if (code < 0x800) {
        out += (char)(0xC0 | (code >> 6));
        out += (char)(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += (char)(0xE0 | (code >> 12));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    } else {
        out += (char)(0xF0 | (code >> 18));
        out += (char)(0x80 | ((code >> 12) & 0x3F));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    }
}

/* The text of the body file `path` that holds `bytes`, in UTF-8: UTF-8 (a
 * byte-order mark at its start left out), or UTF-16 that starts with its
 * byte-order mark (what Windows PowerShell 5 writes with ">"). Anything
 * else is refused: its bytes stored as text would be a mail of garbage. */
static std::string BodyText(const std::string& bytes, const std::string& path) {
    bool little = bytes.compare(0, 2, "\xFF\xFE") == 0, big = bytes.compare(0, 2, "\xFE\xFF") == 0;
    if (little || big) {
        if (bytes.size() % 2 != 0)
            throw CommandFailure{path + " is UTF-16 cut in the middle of a letter", 1};
        std::string text;
        for (size_t i = 2; i < bytes.size(); i += 2) {
            auto unit = [&](size_t at) -> uint32_t {
                unsigned char a = (unsigned char)bytes[at], b = (unsigned char)bytes[at + 1];
                return little ? (uint32_t)(a | b << 8) : (uint32_t)(a << 8 | b);
            };
            uint32_t code = unit(i);
            if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size()) {
                uint32_t low = unit(i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            if (code >= 0xD800 && code <= 0xDFFF)
                throw CommandFailure{path + " is UTF-16 with half of a letter in it", 1};
            AppendUtf8(text, code);
        }
        return text;
    }
    std::string text = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    if (!IsUtf8(text))
        throw CommandFailure{path +
                                 " is not UTF-8 (nor UTF-16 with its byte-order mark): save it as "
                                 "UTF-8",
                             1};
    return text;
}

/* The body text with its line ends (LF or CR LF) made the NULs that end the
 * lines of a stored body. */
static std::string BodyLines(const std::string& text) {
    std::string lines;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines += text[i] == '\n' ? '\0' : text[i];
    }
    return lines;
}

/* Makes one mail of `options` with the body `lines` in `mailFile` and
 * delivers it into the inbox: one note, one transaction. Returns its ID. */
static NoteId DeliverOne(DatabaseHandle mailFile, const DeliverOptions& options,
                         const std::string& lines) {
    NoteHandle note = 0;
    Check(CreateMessage(mailFile, &note), "create the mail");
    Check(LocalSetTextItem(note, "From", options.from.data(), (uint32_t)options.from.size()),
          "item From");
    SetList(note, "SendTo", options.to);
    SetList(note, "CopyTo", options.cc);
    SetList(note, "BlindCopyTo", options.bcc);
    SetList(note, "ReplyTo", options.replyTo);
    Check(
        LocalSetTextItem(note, "Subject", options.subject.data(), (uint32_t)options.subject.size()),
        "item Subject");
    Check(AddHeaderItem(note, MailItemForm, "Memo", 4), "item Form");
    NotesTimestamp now;
    CurrentTimestamp(&now);
    Check(AddHeaderItem(note, MailItemPostedDate, &now, sizeof now), "item PostedDate");
    BlockHandle bodyBlock = 0;
    uint32_t bodyLength = 0;
    Check(CreateBodyItem(&bodyBlock, &bodyLength), "body");
    Check(AppendBodyText(bodyBlock, &bodyLength, lines.data(), (uint32_t)lines.size()), "body");
    Check(AttachBodyItem(note, bodyBlock, bodyLength, 0), "body");
    FreeBlock(bodyBlock);
    NoteId noteId = 0;
    Check(LocalDeliverNote(note, &noteId), "deliver");
    CloseNote(note);
    return noteId;
}

/* mailctl deliver: `count` mails into the inbox, in one process; prints
 * each one's note ID on a line of its own, out before the next mail is
 * begun (each mail is its own transaction), so that a script that is killed
 * or reads only some lines has every ID but at most the last one's. An ID
 * that cannot be written ends the deliver as a failure that says how many
 * mails went in. Opens only the mail file. */
static void RunDeliver(const DeliverOptions& options) {
    Setup setup = OpenSetup(options.directory, 0, options.mailFile);
    std::string body = options.bodyFile.empty()
                           ? options.body
                           : BodyText(ReadWholeFile(options.bodyFile), options.bodyFile);
    std::string lines = BodyLines(body);
    for (uint32_t i = 0; i < options.count; i++) {
        NoteId noteId = DeliverOne(setup.mailFile, options, lines);
        if (printf("%u\n", (unsigned)noteId) < 0 || fflush(stdout) != 0) {
            int error = errno;
            char said[160];
            snprintf(said, sizeof said,
                     "%u mail%s delivered, note %u the last, whose ID is not printed",
                     (unsigned)(i + 1), i == 0 ? " was" : "s were", (unsigned)noteId);
            throw CommandFailure{
                std::string("cannot write the note IDs out (") + strerror(error) + "): " + said, 1};
        }
    }
}

/* ---- list ------------------------------------------------------------------------ */

/* Lower-case hex of `length` bytes. */
static std::string Hex(const unsigned char* value, uint32_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint32_t i = 0; i < length; i++) {
        text += digits[value[i] >> 4];
        text += digits[value[i] & 15];
    }
    return text;
}

/* An item's value as JSON: a text, a list of texts, or a hex string. */
static nlohmann::ordered_json ItemJson(const LocalItemView& item) {
    const char* text = (const char*)item.value;
    switch (item.type) {
    case LocalItemTypeText: return std::string(text, item.length);
    case LocalItemTypeTextList: {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        int32_t count = LocalTextListCount(item.value, item.length);
        for (int32_t i = 0; i < count; i++) {
            const char* entry = nullptr;
            uint16_t entryLength = 0;
            LocalTextListEntry(item.value, item.length, (uint32_t)i, &entry, &entryLength);
            list.push_back(std::string(entry, entryLength));
        }
        return list;
    }
    case LocalItemTypeBody: {
        std::string body(text, item.length);
        for (char& c : body)
            if (c == '\0') c = '\n';
        return body;
    }
    case LocalItemTypeTime: {
        NotesTimestamp timestamp;
        memcpy(&timestamp, item.value, sizeof timestamp);
        char formatted[64];
        LocalFormatTimestamp(&timestamp, formatted);
        return std::string(formatted);
    }
    default: return Hex(item.value, item.length);
    }
}

/* The IDs of the notes of `db` (the inbox's entries when `inboxOnly`), in
 * a vector, so that a failure thrown while they are gone through leaks no
 * runtime block; `what` names the list in that failure. */
static std::vector<NoteId> NoteIdsOf(DatabaseHandle db, int inboxOnly, const char* what) {
    NoteId* ids = nullptr;
    uint32_t count = 0;
    Check(LocalListNotes(db, inboxOnly, &ids, &count), what);
    std::vector<NoteId> list(ids, ids + count);
    free(ids);
    return list;
}

/* The notes of `db` (the inbox's entries when `inbox`) with all their items. */
static nlohmann::ordered_json ListNotes(DatabaseHandle db, bool inbox) {
    std::vector<NoteId> ids = NoteIdsOf(db, inbox ? 1 : 0, "list");
    nlohmann::ordered_json notes = nlohmann::ordered_json::array();
    for (size_t i = 0; i < ids.size(); i++) {
        NoteHandle note = 0;
        if (OpenNoteById(db, ids[i], 0, &note)) continue; /* deleted meanwhile */
        nlohmann::ordered_json items = nlohmann::ordered_json::object();
        uint32_t itemCount = LocalItemCount(note);
        for (uint32_t j = 0; j < itemCount; j++) {
            LocalItemView item;
            Check(LocalGetItem(note, j, &item), "read mail " + std::to_string(ids[i]));
            items[item.name] = ItemJson(item);
        }
        CloseNote(note);
        notes.push_back({{"noteId", ids[i]}, {"items", items}});
    }
    return notes;
}

/* Prints the notes for a reader: one block per note, one line per item. */
static void PrintNotes(const nlohmann::ordered_json& notes, const char* what) {
    if (notes.empty()) printf("%s is empty\n", what);
    for (const auto& note : notes) {
        printf("Note %u\n", note["noteId"].get<unsigned>());
        for (const auto& item : note["items"].items()) {
            std::string text;
            if (item.value().is_array()) {
                for (const auto& entry : item.value()) {
                    if (!text.empty()) text += ", ";
                    text += entry.get<std::string>();
                }
                text = "[" + text + "]";
            } else {
                text = item.value().get<std::string>();
                for (size_t at = text.find('\n'); at != std::string::npos;
                     at = text.find('\n', at + 1))
                    text.insert(at + 1, std::string(4 + item.key().size(), ' '));
            }
            printf("  %s: %s\n", item.key().c_str(), text.c_str());
        }
    }
}

/* mailctl list: the inbox or mail.box, for a reader or as JSON. */
static void RunList(const std::string& directory, const std::string& which, bool json,
                    const std::string& mailFile) {
    bool inbox = which == "inbox";
    Setup setup = OpenSetup(directory, !inbox, mailFile);
    nlohmann::ordered_json notes = ListNotes(inbox ? setup.mailFile : setup.mailBox, inbox);
    if (json) {
        std::string text =
            notes.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        printf("%s\n", text.c_str());
    } else {
        PrintNotes(notes, inbox ? "The inbox" : "mail.box");
    }
}

/* ---- route ----------------------------------------------------------------------- */

/* The common name of `name`, blanks around it removed. */
static std::string CommonName(const std::string& name) {
    NameComponents parts;
    if (SplitHierarchicalName(nullptr, 0, name.c_str(), &parts, sizeof parts)) return name;
    std::string common(parts.commonName, parts.commonNameLength);
    size_t first = common.find_first_not_of(" \t");
    size_t last = common.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : common.substr(first, last - first + 1);
}

/* 1 when two names are equal, ASCII letters compared without case. */
static bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = (char)(x + 32);
        if (y >= 'A' && y <= 'Z') y = (char)(y + 32);
        if (x != y) return false;
    }
    return true;
}

/* The entries of the list item `name` of `note`, none when it is missing. */
static std::vector<std::string> ListEntries(NoteHandle note, const char* name) {
    std::vector<std::string> entries;
    uint32_t count = LocalItemCount(note);
    for (uint32_t i = 0; i < count; i++) {
        LocalItemView item;
        if (LocalGetItem(note, i, &item) || !SameName(item.name, name)) continue;
        if (item.type == LocalItemTypeText)
            entries.emplace_back((const char*)item.value, item.length);
        int32_t entryCount =
            item.type == LocalItemTypeTextList ? LocalTextListCount(item.value, item.length) : 0;
        for (int32_t j = 0; j < entryCount; j++) {
            const char* entry = nullptr;
            uint16_t entryLength = 0;
            LocalTextListEntry(item.value, item.length, (uint32_t)j, &entry, &entryLength);
            entries.emplace_back(entry, entryLength);
        }
    }
    return entries;
}

/* mailctl route: every message of mail.box leaves it; those addressed to the
 * setup's user are delivered into the inbox first. */
static void RunRoute(const std::string& directory) {
    Setup setup = OpenSetup(directory);
    char user[NotesMaxUserName];
    NotesStatus status = CurrentUserName(user);
    if (status) throw CommandFailure{"bad setup: " + StatusString(status), 2};
    std::string userName = CommonName(user);
    std::vector<NoteId> ids = NoteIdsOf(setup.mailBox, 0, "list mail.box");
    uint32_t count = (uint32_t)ids.size();
    uint32_t delivered = 0;
    for (uint32_t i = 0; i < count; i++) {
        NoteHandle message = 0;
        if (OpenNoteById(setup.mailBox, ids[i], 0, &message)) continue;
        std::vector<std::string> recipients = ListEntries(message, "Recipients");
        if (recipients.empty()) {
            for (const char* name : {"SendTo", "CopyTo", "BlindCopyTo"})
                for (const std::string& entry : ListEntries(message, name))
                    recipients.push_back(entry);
        }
        bool forUser = false;
        for (const std::string& recipient : recipients)
            if (SameName(CommonName(recipient), userName)) forUser = true;
        std::vector<std::string> subject = ListEntries(message, "Subject");
        std::string subjectText = subject.empty() ? "" : subject[0];
        if (forUser) {
            /* Deliver first, then remove: a failure between leaves a copy, never a loss. */
            NoteHandle mail = 0;
            Check(CreateMessage(setup.mailFile, &mail), "create the mail");
            uint32_t itemCount = LocalItemCount(message);
            for (uint32_t j = 0; j < itemCount; j++) {
                LocalItemView item;
                /* An item that cannot be read whole stops the routing: the
                 * message stays in mail.box rather than arrive without it. */
                Check(LocalGetItem(message, j, &item),
                      "read message " + std::to_string(ids[i]) + " of mail.box");
                Check(AppendNoteItem(mail, 0, item.name, (uint16_t)strlen(item.name), item.type,
                                     item.value, item.length),
                      std::string("copy item ") + item.name);
            }
            NoteId noteId = 0;
            Check(LocalDeliverNote(mail, &noteId), "deliver");
            CloseNote(mail);
            delivered++;
            printf("Message %u of mail.box delivered to the inbox of %s as note %u: \"%s\"\n",
                   (unsigned)ids[i], userName.c_str(), (unsigned)noteId, subjectText.c_str());
        } else {
            printf("Message %u of mail.box is not for %s: sent on to its recipients: \"%s\"\n",
                   (unsigned)ids[i], userName.c_str(), subjectText.c_str());
        }
        CloseNote(message);
        Check(DeleteNoteById(setup.mailBox, ids[i], 0), "remove the message from mail.box");
    }
    printf("Routed %u message%s, %u delivered to %s\n", (unsigned)count, count == 1 ? "" : "s",
           (unsigned)delivered, userName.c_str());
}

/* ---- The command line ----------------------------------------------------------- */

int main(int argc, char** argv) {
    std::vector<std::string> arguments = MailctlArguments(argc, argv);
    std::vector<char*> argumentPointers;
    for (std::string& argument : arguments) argumentPointers.push_back(&argument[0]);

    CLI::App app{"mailctl: make, fill and read a mail setup of the notifier's local Notes runtime"};
    app.name("mailctl");
    app.set_version_flag("--version",
                         std::string("mailctl ") + ProductVersionText + " (" + ProductName + ")");
    app.require_subcommand(1);
    /* Paths such as /tmp/x are arguments, never Windows-style options. */
    app.allow_windows_style_options(false);

    InitOptions init;
    CLI::App* initCommand = app.add_subcommand(
        "init", "Write DIR/notes.ini and create the mail file (with its inbox) and mail.box");
    initCommand->add_option("DIR", init.directory, "The setup's folder (made when missing)")
        ->required();
    initCommand->add_option("--user", init.user, "The user's hierarchical name")
        ->capture_default_str();
    initCommand->add_option("--server", init.server, "The mail server's name")
        ->capture_default_str();
    initCommand
        ->add_option("--mail-file", init.mailFile, "The mail file, relative to the server's folder")
        ->capture_default_str();
    initCommand->add_option("--preferences", init.preferences, "The notes.ini Preferences number")
        ->check(CLI::Range((int64_t)INT32_MIN, (int64_t)UINT32_MAX))
        ->capture_default_str();
    initCommand->add_option("--mail-in", init.mailIn,
                            "Also a mail-in file (a team's shared mail) on the same server, which "
                            "the notifier watches; alone when DIR has a setup already");
    initCommand->add_option("--label", init.label,
                            "The name the notifier shows the mail-in file by (default: its name)");

    DeliverOptions deliver;
    CLI::App* deliverCommand =
        app.add_subcommand("deliver", "Put mail into the inbox and print each one's note ID");
    deliverCommand->add_option("DIR", deliver.directory, "The setup's folder")->required();
    deliverCommand->add_option("--from", deliver.from, "The sender's name")->required();
    deliverCommand
        ->add_option("--count", deliver.count,
                     "How many such mails to deliver, each its own note (one process)")
        ->check(CLI::Range(1, MailctlMostMails))
        ->capture_default_str();
    deliverCommand->add_option("--subject", deliver.subject, "The subject")->required();
    deliverCommand->add_option("--to", deliver.to, "Recipients, separated by commas");
    deliverCommand->add_option("--cc", deliver.cc, "Copy recipients, separated by commas");
    deliverCommand->add_option("--bcc", deliver.bcc, "Blind copy recipients, separated by commas");
    deliverCommand->add_option("--reply-to", deliver.replyTo,
                               "Reply-to names, separated by commas");
    CLI::Option* bodyText = deliverCommand->add_option("--body", deliver.body, "The body text");
    CLI::Option* bodyFile =
        deliverCommand->add_option("--body-file", deliver.bodyFile, "A file holding the body text");
    bodyText->excludes(bodyFile);
    deliverCommand->add_option("--mail-file", deliver.mailFile,
                               "Into this mail file of the setup's server (a mail-in file) "
                               "instead of the user's");

    std::string listDirectory, listWhich;
    bool listJson = false;
    CLI::App* listCommand =
        app.add_subcommand("list", "Show the inbox's mails or mail.box's messages with all items");
    listCommand->add_option("DIR", listDirectory, "The setup's folder")->required();
    listCommand->add_option("WHICH", listWhich, "inbox or outbox (mail.box)")
        ->required()
        ->check(CLI::IsMember({"inbox", "outbox"}));
    listCommand->add_flag("--json", listJson, "Print a JSON array of {noteId, items}");
    std::string listMailFile;
    listCommand->add_option("--mail-file", listMailFile,
                            "The inbox of this mail file of the setup's server instead of the "
                            "user's");

    std::string routeDirectory;
    CLI::App* routeCommand = app.add_subcommand(
        "route", "Take every message out of mail.box, delivering those for the user to the inbox");
    routeCommand->add_option("DIR", routeDirectory, "The setup's folder")->required();

    /* A mistake in the arguments shows what the error was and then the
     * usage, and ends with its own status. */
    app.failure_message(CLI::FailureMessage::help);
    std::vector<std::string> commands = {"init", "deliver", "list", "route"};
    if (arguments.size() > 1 && !arguments[1].empty() && arguments[1][0] != '-' &&
        std::find(commands.begin(), commands.end(), arguments[1]) == commands.end()) {
        fprintf(stderr, "mailctl: there is no command \"%s\"\n%s", arguments[1].c_str(),
                app.help().c_str());
        return MailctlUsageStatus;
    }
    try {
        app.parse((int)argumentPointers.size(), argumentPointers.data());
    } catch (const CLI::ParseError& error) {
        int code = app.exit(error);
        return code == 0 ? 0 : MailctlUsageStatus;
    }

    int exitCode = 0;
    try {
        if (*initCommand) {
            RunInit(init);
        } else if (*deliverCommand) {
            RunDeliver(deliver);
        } else if (*listCommand) {
            RunList(listDirectory, listWhich, listJson, listMailFile);
        } else if (*routeCommand) {
            RunRoute(routeDirectory);
        }
    } catch (const CommandFailure& failure) {
        fprintf(stderr, "mailctl: %s\n", failure.message.c_str());
        exitCode = failure.exitCode;
    }
    /* What a command did is only as good as what it could say. */
    if (exitCode == 0 && (fflush(stdout) != 0 || ferror(stdout))) {
        fprintf(stderr, "mailctl: cannot write the output (%s): the command was carried out\n",
                strerror(errno));
        exitCode = 1;
    }
    NotesShutdown();
    return exitCode;
}
