/*
 * resfile.h: a small reader of compiled resource files (.res, as windres -O res
 * writes them), so that tests can check the program's dialog templates and
 * menus against their tables without a window system.
 *
 * A .res file is a row of entries, each a header (type, name, language,
 * flags) and its data. The decoders turn the data of a DIALOG or DIALOGEX
 * template into its controls, and of a MENU or MENUEX template into its items.
 * Texts are stored as UTF-16 in the file and handed back as UTF-8.
 */
#ifndef TESTS_UNIT_RES_RESFILE_H
#define TESTS_UNIT_RES_RESFILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace resfile {

/* Numeric resource types. */
constexpr uint16_t TypeIcon = 3;
constexpr uint16_t TypeMenu = 4;
constexpr uint16_t TypeDialog = 5;
constexpr uint16_t TypeGroupIcon = 14;

/* A type or name of an entry, a menu or class of a dialog: a number or a text. */
struct ResName {
    bool isNumber = true;
    uint16_t number = 0;
    std::string text;
};

/* One entry of a .res file. */
struct Entry {
    ResName type;
    ResName name;
    uint16_t memoryFlags = 0;
    uint16_t language = 0;
    uint32_t dataVersion = 0;
    uint32_t version = 0;
    uint32_t characteristics = 0;
    std::vector<uint8_t> data;
};

/* Reads every entry of the .res file at `path` (the leading empty entry that
 * marks the format is left out). Returns false with *error set when the file
 * cannot be read or is malformed. */
bool ReadResFile(const std::string& path, std::vector<Entry>* entries, std::string* error);

/* As ReadResFile, from bytes in memory. */
bool ParseRes(const std::vector<uint8_t>& bytes, std::vector<Entry>* entries, std::string* error);

/* The languages of the program's resources: English (United States), in
 * which Windows falls back, and the others by their neutral sublanguage. */
constexpr uint16_t LanguageEnglish = 0x0409;
constexpr uint16_t LanguageGerman = 0x0007;
constexpr uint16_t LanguageFrench = 0x000C;
constexpr uint16_t LanguagePolish = 0x0015;
constexpr uint16_t LanguageJapanese = 0x0011;
/* The entry with the numeric `type`, the numeric `id` and `language`; null
 * when none. */
const Entry* FindEntry(const std::vector<Entry>& entries, uint16_t type, uint16_t id,
                       uint16_t language = LanguageEnglish);

/* ---- dialog templates ---------------------------------------------------- */

/* One control of a dialog template, in template order. */
struct DialogControl {
    uint32_t id = 0;        /* 16 bits in a DIALOG (so -1 reads 65535), 32 in a DIALOGEX */
    std::string className;  /* "BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR",
                              "COMBOBOX" for the predefined atoms, else as stored */
    uint16_t classAtom = 0; /* the predefined atom (0x80..0x85), 0 when given by name */
    std::string text;       /* empty when the text is an ordinal */
    bool textIsOrdinal = false;
    uint16_t textOrdinal = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uint32_t helpId = 0; /* DIALOGEX only */
    std::vector<uint8_t> creationData;
};

/* A decoded DIALOG or DIALOGEX template. */
struct DialogTemplate {
    bool extended = false; /* DIALOGEX */
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uint32_t helpId = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    ResName menu;        /* number 0: none */
    ResName windowClass; /* number 0: the dialog class */
    std::string caption;
    bool hasFont = false; /* DS_SETFONT: the font fields below are present */
    uint16_t pointSize = 0;
    uint16_t weight = 0; /* DIALOGEX only */
    uint8_t italic = 0;  /* DIALOGEX only */
    uint8_t charset = 0; /* DIALOGEX only */
    std::string typeface;
    std::vector<DialogControl> controls;
};

/* Decodes the data of a dialog entry. Returns false with *error set when the
 * data is cut short or malformed. */
bool DecodeDialog(const std::vector<uint8_t>& data, DialogTemplate* dialog, std::string* error);

/* ---- menu templates ------------------------------------------------------ */

/* One item of a menu, with the items of its popup. */
struct MenuItem {
    uint32_t id = 0;     /* 0 for a popup of a MENU and for a separator */
    std::string text;    /* with its "&" and "\t" as stored */
    uint32_t flags = 0;  /* MENU: the option word (MF_GRAYED 0x1, MF_CHECKED 0x8,
                           MF_POPUP 0x10, ...) without MF_END (0x80);
                           MENUEX: the resource flags (0x01 popup) without 0x80 */
    uint32_t type = 0;   /* MENUEX: MFT_ bits; MENU: 0 */
    uint32_t state = 0;  /* MENUEX: MFS_ bits; MENU: 0 */
    uint32_t helpId = 0; /* MENUEX popups only */
    bool popup = false;
    bool separator = false; /* MFT_SEPARATOR, or a MENU item with id 0, no text, no popup */
    std::vector<MenuItem> children;
};

struct MenuTemplate {
    bool extended = false; /* MENUEX */
    std::vector<MenuItem> items;
};

/* Decodes the data of a menu entry. Returns false with *error set when the
 * data is cut short or malformed. */
bool DecodeMenu(const std::vector<uint8_t>& data, MenuTemplate* menu, std::string* error);

} // namespace resfile

#endif
