/*
 * fuzz_address_list.cpp: the address-list splitting and WriteAddressList's
 * text handling, on the real local runtime.
 *
 * The input, cut at its first NUL, is a To/Cc/Bcc text as the compose
 * dialog gives it. NextListPiece must give pieces that lie inside the text,
 * hold no comma and cover every non-comma byte once; WriteAddressList must
 * store exactly the entries that a simple model of its rule gives (the first
 * piece as it stands unless all blanks, every further piece trimmed, empty
 * ones skipped), each translated on its own into the runtime's character
 * set, and release what it allocated.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_setup.h"
#include "mail/mail.h"
#include "notes/local/local.h"

static DatabaseHandle mailBox = 0;

/* Starts the runtime on a scratch setup and opens its mail.box. */
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzStartSetup();
    FuzzAssert(NSFDbOpen(FuzzMailBox, &mailBox) == NotesOk, "mail.box opens");
    return 0;
}

/* `text` without blanks at either end. */
static std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

/* `entry` in the runtime's character set, translated on its own. */
static std::string Translated(const std::string& entry) {
    std::vector<char> out(entry.size() * 3 + 16);
    uint16_t length = TranslateCharset(NotesTranslateToNotes, entry.data(), (uint16_t)entry.size(),
                                       out.data(), (uint16_t)out.size());
    return std::string(out.data(), length);
}

/* The entries the rule gives for `text`. */
static std::vector<std::string> ModelEntries(const std::string& text) {
    std::vector<std::string> entries;
    bool first = true;
    size_t at = 0;
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        if (comma > at) {
            std::string piece = text.substr(at, comma - at);
            std::string entry = first ? (Trimmed(piece).empty() ? "" : piece) : Trimmed(piece);
            if (!entry.empty()) entries.push_back(Translated(entry));
            first = false;
        }
        at = comma + 1;
    }
    return entries;
}

/* One input: the text up to its first NUL as a recipients field. */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, strnlen((const char*)data, size));
    char* copy = (char*)malloc(text.size() + 1);
    memcpy(copy, text.c_str(), text.size() + 1);

    /* The pieces: in order, inside the text, comma-free, covering it. */
    size_t position = 0, start = 0, length = 0, covered = 0, lastEnd = 0;
    int pieces = 0;
    while (NextListPiece(copy, &position, &start, &length)) {
        FuzzAssert(length > 0 && start >= lastEnd && start + length <= text.size(), "piece inside");
        FuzzAssert(memchr(copy + start, ',', length) == nullptr, "piece without comma");
        FuzzAssert(start == 0 || copy[start - 1] == ',', "piece starts after a comma");
        FuzzAssert(copy[start + length] == ',' || copy[start + length] == '\0', "piece is maximal");
        FuzzAssert(position >= start + length, "position advances");
        covered += length;
        lastEnd = start + length;
        FuzzAssert(++pieces <= (int)text.size(), "pieces end");
    }
    size_t commas = 0;
    for (char c : text) commas += c == ',';
    FuzzAssert(covered + commas == text.size(), "pieces and commas cover the text");
    FuzzAssert(strcmp(copy, text.c_str()) == 0, "NextListPiece leaves the text alone");

    /* The stored item against the model. */
    NoteHandle message = 0;
    FuzzAssert(CreateMessage(mailBox, &message) == NotesOk, "message made");
    BlockHandle list = 0;
    NotesStatus status = WriteAddressList(message, MailItemSendTo, copy, &list);
    FuzzAssert(strcmp(copy, text.c_str()) == 0, "WriteAddressList leaves the text alone");
    std::vector<std::string> expected = ModelEntries(text);
    if (status == NotesOk) {
        FuzzAssert(list == 0, "a stored list belongs to the message");
        const unsigned char* value = nullptr;
        uint32_t valueLength = 0;
        bool found = false;
        for (uint32_t i = 0; i < LocalItemCount(message); i++) {
            LocalItemView item;
            if (LocalGetItem(message, i, &item) == NotesOk && strcmp(item.name, "SendTo") == 0) {
                value = item.value;
                valueLength = item.length;
                found = true;
            }
        }
        FuzzAssert(found == !expected.empty(), "an item exactly when a name is given");
        if (found) {
            FuzzAssert(LocalTextListCount(value, valueLength) == (int32_t)expected.size(),
                       "entry count");
            for (uint32_t i = 0; i < expected.size(); i++) {
                const char* entry = nullptr;
                uint16_t entryLength = 0;
                FuzzAssert(LocalTextListEntry(value, valueLength, i, &entry, &entryLength) == 1,
                           "entry present");
                FuzzAssert(std::string(entry, entryLength) == expected[i],
                           "entry as the rule says");
            }
        }
    } else if (list != 0) {
        FreeBlock(list);
    }
    CloseNote(message);
    free(copy);
    return 0;
}
