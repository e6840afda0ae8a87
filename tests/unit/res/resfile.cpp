/*
 * resfile.cpp: reading compiled .res files and decoding their dialog and menu
 * templates, for the resource tests (see resfile.h).
 *
 * Every read goes through a Cursor that knows where the data ends, so a cut
 * or damaged file gives an error instead of a read past the end.
 */
#include "resfile.h"

#include <fstream>
#include <iterator>

namespace resfile {
namespace {

/* A read position in a byte range. `ok` drops to false on the first read
 * past the end and stays there; reads then give zeros. */
struct Cursor {
    const std::vector<uint8_t>* bytes;
    size_t position;
    size_t end;
    bool ok;
};

/* A cursor over bytes[start, end). */
Cursor MakeCursor(const std::vector<uint8_t>& bytes, size_t start, size_t end) {
    return Cursor{&bytes, start, end, start <= end && end <= bytes.size()};
}

/* Takes `count` bytes; returns a pointer to them, or null when they are not
 * all there. */
const uint8_t* Take(Cursor* cursor, size_t count) {
    if (!cursor->ok || cursor->end - cursor->position < count) {
        cursor->ok = false;
        return nullptr;
    }
    const uint8_t* at = cursor->bytes->data() + cursor->position;
    cursor->position += count;
    return at;
}

/* Reads a little-endian 16-bit word. */
uint16_t ReadWord(Cursor* cursor) {
    const uint8_t* at = Take(cursor, 2);
    return at ? static_cast<uint16_t>(at[0] | (at[1] << 8)) : 0;
}

/* Reads a little-endian 32-bit word. */
uint32_t ReadDword(Cursor* cursor) {
    const uint8_t* at = Take(cursor, 4);
    return at ? static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                    (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24)
              : 0;
}

/* Reads one byte. */
uint8_t ReadByte(Cursor* cursor) {
    const uint8_t* at = Take(cursor, 1);
    return at ? at[0] : 0;
}

/* Moves the cursor to the next multiple of four counted from `base`. */
void AlignDword(Cursor* cursor, size_t base) {
    size_t offset = (cursor->position - base) % 4;
    if (offset != 0) Take(cursor, 4 - offset);
}

/* Appends code point `code` to `out` as UTF-8. */
void AppendUtf8(std::string* out, uint32_t code) {
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

/* Reads a NUL-terminated UTF-16 text and gives it as UTF-8. */
std::string ReadText(Cursor* cursor) {
    std::string text;
    for (;;) {
        uint16_t unit = ReadWord(cursor);
        if (!cursor->ok || unit == 0) break;
        uint32_t code = unit;
        if (unit >= 0xD800 && unit < 0xDC00) {
            uint16_t low = ReadWord(cursor);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        AppendUtf8(&text, code);
    }
    return text;
}

/* Reads a name of an entry header: 0xFFFF and a number, or a text. */
ResName ReadHeaderName(Cursor* cursor) {
    ResName name;
    size_t start = cursor->position;
    if (ReadWord(cursor) == 0xFFFF) {
        name.number = ReadWord(cursor);
    } else {
        cursor->position = start;
        name.isNumber = false;
        name.text = ReadText(cursor);
    }
    return name;
}

/* Reads a menu or class field of a dialog: 0 for none, 0xFFFF and a number,
 * or a text. */
ResName ReadNameOrNumber(Cursor* cursor) {
    ResName name;
    size_t start = cursor->position;
    uint16_t first = ReadWord(cursor);
    if (first == 0) return name;
    if (first == 0xFFFF) {
        name.number = ReadWord(cursor);
        return name;
    }
    cursor->position = start;
    name.isNumber = false;
    name.text = ReadText(cursor);
    return name;
}

/* The name of a predefined control class atom; empty for an unknown one. */
std::string ClassOfAtom(uint16_t atom) {
    switch (atom) {
    case 0x80: return "BUTTON";
    case 0x81: return "EDIT";
    case 0x82: return "STATIC";
    case 0x83: return "LISTBOX";
    case 0x84: return "SCROLLBAR";
    case 0x85: return "COMBOBOX";
    default: return "";
    }
}

/* Reads one control of a dialog template starting at the cursor; `base` is the
 * template's first byte, from which alignment counts. */
DialogControl ReadControl(Cursor* cursor, size_t base, bool extended) {
    DialogControl control;
    AlignDword(cursor, base);
    if (extended) {
        control.helpId = ReadDword(cursor);
        control.exStyle = ReadDword(cursor);
        control.style = ReadDword(cursor);
    } else {
        control.style = ReadDword(cursor);
        control.exStyle = ReadDword(cursor);
    }
    control.x = static_cast<int16_t>(ReadWord(cursor));
    control.y = static_cast<int16_t>(ReadWord(cursor));
    control.width = static_cast<int16_t>(ReadWord(cursor));
    control.height = static_cast<int16_t>(ReadWord(cursor));
    control.id = extended ? ReadDword(cursor) : ReadWord(cursor);

    ResName className = ReadNameOrNumber(cursor);
    if (className.isNumber) {
        control.classAtom = className.number;
        control.className = ClassOfAtom(className.number);
    } else {
        control.className = className.text;
    }
    ResName text = ReadNameOrNumber(cursor);
    if (text.isNumber && text.number != 0) {
        control.textIsOrdinal = true;
        control.textOrdinal = text.number;
    } else if (!text.isNumber) {
        control.text = text.text;
    } else {
        /* A lone 0 word is an empty text. */
    }
    /* The extended form counts the bytes that follow; the classic form's
     * count includes its own word. */
    uint16_t extra = ReadWord(cursor);
    size_t dataSize = extended ? extra : (extra >= 2 ? extra - 2u : 0u);
    if (dataSize > 0) {
        const uint8_t* data = Take(cursor, dataSize);
        if (data) control.creationData.assign(data, data + dataSize);
    }
    return control;
}

/* Reads the items of one MENU level until the item marked MF_END. */
bool ReadMenuLevel(Cursor* cursor, std::vector<MenuItem>* items, int depth) {
    if (depth > 16) return false;
    for (;;) {
        MenuItem item;
        uint16_t option = ReadWord(cursor);
        if (!cursor->ok) return false;
        item.popup = (option & 0x10) != 0;
        if (!item.popup) item.id = ReadWord(cursor);
        item.text = ReadText(cursor);
        if (!cursor->ok) return false;
        item.flags = option & ~0x80u;
        item.separator =
            (option & 0x800) != 0 || (!item.popup && item.id == 0 && item.text.empty());
        if (item.popup && !ReadMenuLevel(cursor, &item.children, depth + 1)) return false;
        items->push_back(item);
        if (option & 0x80) return true;
    }
}

/* Reads the items of one MENUEX level until the item marked 0x80; `base` is
 * the template's first byte, from which alignment counts. */
bool ReadMenuExLevel(Cursor* cursor, size_t base, std::vector<MenuItem>* items, int depth) {
    if (depth > 16) return false;
    for (;;) {
        MenuItem item;
        AlignDword(cursor, base);
        item.type = ReadDword(cursor);
        item.state = ReadDword(cursor);
        item.id = ReadDword(cursor);
        uint16_t resInfo = ReadWord(cursor);
        item.text = ReadText(cursor);
        if (!cursor->ok) return false;
        item.flags = resInfo & ~0x80u;
        item.popup = (resInfo & 0x01) != 0;
        item.separator = (item.type & 0x800) != 0;
        if (item.popup) {
            AlignDword(cursor, base);
            item.helpId = ReadDword(cursor);
            if (!ReadMenuExLevel(cursor, base, &item.children, depth + 1)) return false;
        }
        items->push_back(item);
        if (resInfo & 0x80) return true;
    }
}

} // namespace

bool ParseRes(const std::vector<uint8_t>& bytes, std::vector<Entry>* entries, std::string* error) {
    entries->clear();
    size_t position = 0;
    while (position < bytes.size()) {
        if (bytes.size() - position < 32) {
            *error = "entry header cut short at byte " + std::to_string(position);
            return false;
        }
        Cursor header = MakeCursor(bytes, position, bytes.size());
        uint32_t dataSize = ReadDword(&header);
        uint32_t headerSize = ReadDword(&header);
        if (headerSize < 32 || headerSize > bytes.size() - position ||
            dataSize > bytes.size() - position - headerSize) {
            *error = "entry at byte " + std::to_string(position) + " runs past the end";
            return false;
        }
        header.end = position + headerSize;
        Entry entry;
        entry.type = ReadHeaderName(&header);
        entry.name = ReadHeaderName(&header);
        AlignDword(&header, position);
        entry.dataVersion = ReadDword(&header);
        entry.memoryFlags = ReadWord(&header);
        entry.language = ReadWord(&header);
        entry.version = ReadDword(&header);
        entry.characteristics = ReadDword(&header);
        if (!header.ok) {
            *error = "malformed entry header at byte " + std::to_string(position);
            return false;
        }
        size_t dataStart = position + headerSize;
        entry.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(dataStart),
                          bytes.begin() + static_cast<std::ptrdiff_t>(dataStart + dataSize));
        bool formatMark = entry.type.isNumber && entry.type.number == 0 && dataSize == 0;
        if (!formatMark) entries->push_back(entry);
        position = dataStart + dataSize;
        position = (position + 3) & ~static_cast<size_t>(3);
    }
    return true;
}

bool ReadResFile(const std::string& path, std::vector<Entry>* entries, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    return ParseRes(bytes, entries, error);
}

const Entry* FindEntry(const std::vector<Entry>& entries, uint16_t type, uint16_t id,
                       uint16_t language) {
    for (const Entry& entry : entries) {
        if (entry.type.isNumber && entry.type.number == type && entry.name.isNumber &&
            entry.name.number == id && entry.language == language) {
            return &entry;
        }
    }
    return nullptr;
}

bool DecodeDialog(const std::vector<uint8_t>& data, DialogTemplate* dialog, std::string* error) {
    *dialog = DialogTemplate();
    Cursor cursor = MakeCursor(data, 0, data.size());
    uint16_t version = ReadWord(&cursor);
    uint16_t signature = ReadWord(&cursor);
    dialog->extended = version == 1 && signature == 0xFFFF;
    uint16_t count;
    if (dialog->extended) {
        dialog->helpId = ReadDword(&cursor);
        dialog->exStyle = ReadDword(&cursor);
        dialog->style = ReadDword(&cursor);
    } else {
        cursor.position = 0;
        dialog->style = ReadDword(&cursor);
        dialog->exStyle = ReadDword(&cursor);
    }
    count = ReadWord(&cursor);
    dialog->x = static_cast<int16_t>(ReadWord(&cursor));
    dialog->y = static_cast<int16_t>(ReadWord(&cursor));
    dialog->width = static_cast<int16_t>(ReadWord(&cursor));
    dialog->height = static_cast<int16_t>(ReadWord(&cursor));
    dialog->menu = ReadNameOrNumber(&cursor);
    dialog->windowClass = ReadNameOrNumber(&cursor);
    dialog->caption = ReadText(&cursor);
    /* DS_SETFONT (0x40) says that the font fields follow. */
    if (dialog->style & 0x40) {
        dialog->hasFont = true;
        dialog->pointSize = ReadWord(&cursor);
        if (dialog->extended) {
            dialog->weight = ReadWord(&cursor);
            dialog->italic = ReadByte(&cursor);
            dialog->charset = ReadByte(&cursor);
        }
        dialog->typeface = ReadText(&cursor);
    }
    for (uint16_t i = 0; i < count && cursor.ok; ++i) {
        dialog->controls.push_back(ReadControl(&cursor, 0, dialog->extended));
    }
    if (!cursor.ok) {
        *error = "dialog template cut short after " + std::to_string(dialog->controls.size()) +
                 " of " + std::to_string(count) + " controls";
        return false;
    }
    return true;
}

bool DecodeMenu(const std::vector<uint8_t>& data, MenuTemplate* menu, std::string* error) {
    *menu = MenuTemplate();
    Cursor cursor = MakeCursor(data, 0, data.size());
    uint16_t version = ReadWord(&cursor);
    uint16_t offset = ReadWord(&cursor);
    bool ok;
    if (version == 0) {
        Take(&cursor, offset);
        ok = cursor.ok && ReadMenuLevel(&cursor, &menu->items, 0);
    } else if (version == 1) {
        menu->extended = true;
        /* The first item sits `offset` bytes after the offset word. */
        cursor.position = 4;
        Take(&cursor, offset);
        ok = cursor.ok && ReadMenuExLevel(&cursor, 0, &menu->items, 0);
    } else {
        *error = "unknown menu template version " + std::to_string(version);
        return false;
    }
    if (!ok) {
        *error = "menu template cut short or nested too deep";
        return false;
    }
    return true;
}

} // namespace resfile
