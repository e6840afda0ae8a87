/*
 * win32_nls.cpp: the national-language functions of the Win32 double:
 * GetACP, IsDBCSLeadByteEx, MultiByteToWideChar and WideCharToMultiByte,
 * and the user's dates and times (SystemTimeToTzSpecificLocalTime,
 * GetDateFormatA, GetTimeFormatA) after a locale the test sets.
 *
 * The conversions are done with iconv, one letter at a time, so that a
 * letter a code page lacks is found and handled as Windows handles it (the
 * default character, the used-default flag, the best fit unless
 * WC_NO_BEST_FIT_CHARS). Their parameters are checked against the rules of
 * Windows' documentation (the table in win32_double.cpp), which are not the
 * same for every code page: UTF-8 refuses the flags and the default
 * character that a double-byte code page takes.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "win32_double.h"
#include "res/resource.h"
#include "win32_double_internal.h"

namespace {

using win32double::Rule;
using win32double::internal::Refuse;
using win32double::internal::SetError;

/* Flags that each conversion defines (any code page). */
constexpr DWORD MultiByteFlags = 0x1 | 0x2 | 0x4 | MB_ERR_INVALID_CHARS;
constexpr DWORD WideCharFlags =
    0x10 | 0x20 | 0x40 | WC_ERR_INVALID_CHARS | 0x200 | WC_NO_BEST_FIT_CHARS;
constexpr DWORD CodePageGb18030 = 54936;

/* The user's locale (SetUserLocale). */
int zoneMinutes = 0;
std::string shortDatePicture = "M/d/yyyy";
std::string timePicture = "h:mm tt";
/* The locale's own code page and its time markers, in UTF-8 (SetUserLocaleLetters). */
UINT localeCodePage = 1252;
std::string amDesignator = "AM", pmDesignator = "PM";
/* The user's local date and time now (SetLocalNow). */
SYSTEMTIME localNow = {2026, 6, 0, 1, 12, 0, 0, 0};

/* A date or time after a Windows picture: d dd M MM yy yyyy h hh H HH m mm
 * s ss tt; anything else as it stands. */
std::string Picture(const std::string& picture, const SYSTEMTIME& when) {
    std::string out;
    char number[8];
    for (size_t i = 0; i < picture.size();) {
        char c = picture[i];
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) run++;
        int value = -1;
        switch (c) {
        case 'd': value = when.wDay; break;
        case 'M': value = when.wMonth; break;
        case 'y': value = run >= 4 ? when.wYear : when.wYear % 100; break;
        case 'H': value = when.wHour; break;
        case 'h': value = when.wHour % 12 == 0 ? 12 : when.wHour % 12; break;
        case 'm': value = when.wMinute; break;
        case 's': value = when.wSecond; break;
        case 't': out += when.wHour < 12 ? amDesignator : pmDesignator; break;
        default: out.append(run, c); break;
        }
        if (value >= 0) {
            snprintf(number, sizeof number, run >= 2 && c != 'y' ? "%02d" : "%d", value);
            out += number;
        }
        i += run;
    }
    return out;
}

/* A code page the double knows: iconv's name for it and its lead-byte
 * ranges (none for a single-byte code page and for UTF-8). */
struct CodePage {
    UINT number;
    const char* iconvName;
    unsigned char leadRanges[2][2];
    int rangeCount;
};

const CodePage CodePages[] = {
    {1250, "CP1250", {}, 0},
    {1251, "CP1251", {}, 0},
    {1253, "CP1253", {}, 0},
    {1252, "CP1252", {}, 0},
    {932, "CP932", {{0x81, 0x9F}, {0xE0, 0xFC}}, 2},
    {936, "GBK", {{0x81, 0xFE}}, 1},
    {949, "CP949", {{0x81, 0xFE}}, 1},
    {950, "BIG5", {{0x81, 0xFE}}, 1},
    {CP_UTF8, "UTF-8", {}, 0},
};

/* The code page `number` stands for (CP_ACP: the ANSI code page), or null. */
const CodePage* FindCodePage(UINT number) {
    if (number == CP_ACP) number = win32double::internal::AnsiCodePage();
    for (const CodePage& page : CodePages)
        if (page.number == number) return &page;
    return nullptr;
}

bool IsLead(const CodePage& page, unsigned char byte) {
    for (int i = 0; i < page.rangeCount; i++)
        if (byte >= page.leadRanges[i][0] && byte <= page.leadRanges[i][1]) return true;
    return false;
}

/* Converts `length` bytes with the iconv descriptor `cd`; true when they
 * convert whole. */
bool IconvAll(iconv_t cd, const char* in, size_t length, std::string& out) {
    char buffer[64];
    char* inPointer = const_cast<char*>(in);
    size_t inLeft = length;
    char* outPointer = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) == (size_t)-1) return false;
    if (iconv(cd, nullptr, nullptr, &outPointer, &outLeft) == (size_t)-1) return false;
    out.assign(buffer, (size_t)(outPointer - buffer));
    return true;
}

/* The UTF-16 units of the code point `cp`. */
void AppendUnits(std::u16string& out, uint32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back((char16_t)(0xD800 + (cp >> 10)));
        out.push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back((char16_t)cp);
    }
}

/* The code point of a UTF-32LE letter of four bytes. */
uint32_t CodePointOf(const std::string& utf32) {
    const unsigned char* b = (const unsigned char*)utf32.data();
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

/* `text` (UTF-8) in the code page `page`, as Windows converts UTF-16 into
 * it: a letter the code page lacks becomes its best fit or "?". */
std::string FromUtf8(const CodePage* page, const std::string& text) {
    if (page->number == CP_UTF8) return text;
    std::string converted;
    std::string name = std::string(page->iconvName) + "//TRANSLIT";
    iconv_t cd = iconv_open(name.c_str(), "UTF-8");
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        unsigned char lead = (unsigned char)text[i];
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        std::string letter;
        if (!IconvAll(cd, text.data() + i, length, letter) || letter.empty()) letter = "?";
        converted += letter;
        i += length;
    }
    iconv_close(cd);
    return converted;
}

/* The UTF-32LE bytes of `cp`. */
std::string Utf32Of(uint32_t cp) {
    char bytes[4] = {(char)(cp & 0xFF), (char)((cp >> 8) & 0xFF), (char)((cp >> 16) & 0xFF),
                     (char)((cp >> 24) & 0xFF)};
    return std::string(bytes, 4);
}

} // namespace

namespace win32double {

void SetUserLocale(int minutesEastOfUtc, const std::string& shortDate,
                   const std::string& timeWithoutSeconds) {
    std::lock_guard<std::recursive_mutex> guard(internal::StateLock());
    zoneMinutes = minutesEastOfUtc;
    shortDatePicture = shortDate;
    timePicture = timeWithoutSeconds;
}

void SetUserLocaleLetters(UINT codePage, const std::string& am, const std::string& pm) {
    std::lock_guard<std::recursive_mutex> guard(internal::StateLock());
    localeCodePage = codePage;
    amDesignator = am;
    pmDesignator = pm;
}

void SetLocalNow(WORD year, WORD month, WORD day, WORD hour, WORD minute) {
    std::lock_guard<std::recursive_mutex> guard(internal::StateLock());
    localNow = SYSTEMTIME{year, month, 0, day, hour, minute, 0, 0};
}

namespace internal {
void ResetUserLocale() {
    localNow = SYSTEMTIME{2026, 6, 0, 1, 12, 0, 0, 0};
    zoneMinutes = 0;
    shortDatePicture = "M/d/yyyy";
    timePicture = "h:mm tt";
    localeCodePage = 1252;
    amDesignator = "AM";
    pmDesignator = "PM";
}
} // namespace internal

} // namespace win32double

extern "C" {

UINT WINAPI GetACP(void) {
    std::lock_guard<std::recursive_mutex> guard(win32double::internal::StateLock());
    win32double::internal::LogCall("GetACP", {});
    return win32double::internal::AnsiCodePage();
}

/* A lead byte of a double-byte code page; FALSE for every byte of a
 * single-byte code page and of UTF-8, whose lead bytes Windows does not
 * report. */
BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE testChar) {
    std::lock_guard<std::recursive_mutex> guard(win32double::internal::StateLock());
    const CodePage* page = FindCodePage(codePage);
    if (!page) {
        Refuse("IsDBCSLeadByteEx", Rule::ConvertUnknownCodePage);
        return FALSE;
    }
    return IsLead(*page, testChar) ? TRUE : FALSE;
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength,
                               LPWSTR wide, int wideLength) {
    std::lock_guard<std::recursive_mutex> guard(win32double::internal::StateLock());
    win32double::internal::LogCall("MultiByteToWideChar",
                                   {std::to_string(codePage), std::to_string(flags),
                                    std::to_string(multiByteLength), std::to_string(wideLength)});
    const char* call = "MultiByteToWideChar";
    const CodePage* page = FindCodePage(codePage);
    if (!page) return Refuse(call, Rule::ConvertUnknownCodePage), 0;
    if (flags & ~MultiByteFlags) return Refuse(call, Rule::ConvertUnknownFlags), 0;
    if (page->number == CP_UTF8 && (flags & ~(DWORD)MB_ERR_INVALID_CHARS))
        return Refuse(call, Rule::ConvertUtf8NarrowFlags), 0;
    if (!multiByte || multiByteLength == 0 || multiByteLength < -1)
        return Refuse(call, Rule::ConvertEmptyInput), 0;
    if (wideLength < 0 || (wideLength > 0 && !wide))
        return Refuse(call, Rule::ConvertOutputWithoutBuffer), 0;
    if (wide && (const void*)wide == (const void*)multiByte)
        return Refuse(call, Rule::ConvertSameBuffer), 0;

    size_t length = multiByteLength == -1 ? strlen(multiByte) + 1 : (size_t)multiByteLength;
    iconv_t cd = iconv_open("UTF-32LE", page->iconvName);
    if (cd == (iconv_t)-1) {
        ADD_FAILURE() << "iconv has no " << page->iconvName;
        return 0;
    }
    std::u16string result;
    size_t at = 0;
    while (at < length) {
        /* The longest letter of these code pages is four bytes. */
        size_t taken = 0;
        std::string letter;
        for (size_t n = 1; n <= 4 && at + n <= length; n++) {
            if (IconvAll(cd, multiByte + at, n, letter) && letter.size() == 4) {
                taken = n;
                break;
            }
        }
        if (taken == 0) {
            if (flags & MB_ERR_INVALID_CHARS) {
                iconv_close(cd);
                SetError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            result.push_back(page->number == CP_UTF8 ? u'\uFFFD' : u'?');
            at++;
            continue;
        }
        AppendUnits(result, CodePointOf(letter));
        at += taken;
    }
    iconv_close(cd);
    if (wideLength == 0) return (int)result.size();
    if (result.size() > (size_t)wideLength) {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(wide, result.data(), result.size() * sizeof(WCHAR));
    return (int)result.size();
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength,
                               LPSTR multiByte, int multiByteLength, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar) {
    std::lock_guard<std::recursive_mutex> guard(win32double::internal::StateLock());
    win32double::internal::LogCall("WideCharToMultiByte",
                                   {std::to_string(codePage), std::to_string(flags),
                                    std::to_string(wideLength), std::to_string(multiByteLength),
                                    defaultChar ? defaultChar : "(null)",
                                    usedDefaultChar ? "out" : "(null)"});
    const char* call = "WideCharToMultiByte";
    const CodePage* page = FindCodePage(codePage);
    if (!page) return Refuse(call, Rule::ConvertUnknownCodePage), 0;
    if (flags & ~WideCharFlags) return Refuse(call, Rule::ConvertUnknownFlags), 0;
    bool utf8 = page->number == CP_UTF8;
    if (utf8 && (flags & ~(DWORD)WC_ERR_INVALID_CHARS))
        return Refuse(call, Rule::ConvertUtf8WideFlags), 0;
    if (!utf8 && page->number != CodePageGb18030 && (flags & WC_ERR_INVALID_CHARS))
        return Refuse(call, Rule::ConvertInvalidCharsFlag), 0;
    if (utf8 && (defaultChar || usedDefaultChar))
        return Refuse(call, Rule::ConvertUtf8DefaultChar), 0;
    if (!wide || wideLength == 0 || wideLength < -1)
        return Refuse(call, Rule::ConvertEmptyInput), 0;
    if (multiByteLength < 0 || (multiByteLength > 0 && !multiByte))
        return Refuse(call, Rule::ConvertOutputWithoutBuffer), 0;
    if (multiByte && (const void*)multiByte == (const void*)wide)
        return Refuse(call, Rule::ConvertSameBuffer), 0;

    size_t length = (size_t)wideLength;
    if (wideLength == -1) {
        length = 0;
        while (wide[length]) length++;
        length++;
    }
    iconv_t cd = iconv_open(page->iconvName, "UTF-32LE");
    std::string bestFitName = std::string(page->iconvName) + "//TRANSLIT";
    iconv_t bestFit = iconv_open(bestFitName.c_str(), "UTF-32LE");
    if (cd == (iconv_t)-1 || bestFit == (iconv_t)-1) {
        ADD_FAILURE() << "iconv has no " << page->iconvName;
        return 0;
    }
    std::string fallback = defaultChar ? std::string(defaultChar, 1) : std::string("?");
    std::string result;
    bool usedDefault = false;
    bool failed = false;
    for (size_t i = 0; i < length; i++) {
        uint32_t cp = wide[i];
        bool lone = false;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            i++;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            lone = true;
        }
        std::string letter;
        if (!lone && IconvAll(cd, Utf32Of(cp).data(), 4, letter)) {
            result += letter;
        } else if (utf8) {
            if (flags & WC_ERR_INVALID_CHARS) {
                failed = true;
                break;
            }
            result += "\xEF\xBF\xBD";
        } else if (!lone && !(flags & WC_NO_BEST_FIT_CHARS) &&
                   IconvAll(bestFit, Utf32Of(cp).data(), 4, letter) && letter != "?") {
            result += letter; /* the best fit: a look-alike */
        } else {
            result += fallback;
            usedDefault = true;
        }
    }
    iconv_close(cd);
    iconv_close(bestFit);
    if (failed) {
        SetError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
    if (multiByteLength == 0) return (int)result.size();
    if (result.size() > (size_t)multiByteLength) {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(multiByte, result.data(), result.size());
    return (int)result.size();
}

/* A SYSTEMTIME as Windows accepts it. */
static bool ValidTime(const SYSTEMTIME* time) {
    return time && time->wYear >= 1601 && time->wYear <= 30827 && time->wMonth >= 1 &&
           time->wMonth <= 12 && time->wDay >= 1 && time->wDay <= 31 && time->wHour < 24 &&
           time->wMinute < 60 && time->wSecond < 60;
}

void WINAPI GetLocalTime(LPSYSTEMTIME now) {
    std::lock_guard<std::recursive_mutex> guard(win32double::internal::StateLock());
    win32double::internal::LogCall("GetLocalTime", {"out"});
    if (now) *now = localNow;
}

BOOL WINAPI SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* timeZone,
                                            const SYSTEMTIME* universal, LPSYSTEMTIME local) {
    std::lock_guard<std::recursive_mutex> guard(win32double::internal::StateLock());
    win32double::internal::LogCall("SystemTimeToTzSpecificLocalTime",
                                   {timeZone ? "zone" : "(null)", "time", "out"});
    if (timeZone != nullptr) ADD_FAILURE() << "the double knows the user's own zone only";
    if (!ValidTime(universal) || !local) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    /* Days from the civil date, moved by the offset, and back. */
    auto daysFrom = [](int64_t y, int64_t m, int64_t d) {
        y -= m <= 2;
        int64_t era = (y >= 0 ? y : y - 399) / 400;
        int64_t yoe = y - era * 400;
        int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468;
    };
    int64_t minutes = daysFrom(universal->wYear, universal->wMonth, universal->wDay) * 1440 +
                      universal->wHour * 60 + universal->wMinute + zoneMinutes;
    int64_t days = minutes / 1440, rest = minutes % 1440;
    if (rest < 0) {
        rest += 1440;
        days--;
    }
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    *local = *universal;
    local->wYear = (WORD)(yoe + era * 400 + (month <= 2));
    local->wMonth = (WORD)month;
    local->wDay = (WORD)day;
    local->wHour = (WORD)(rest / 60);
    local->wMinute = (WORD)(rest % 60);
    return TRUE;
}

/* Writes `text` into `out` as GetDateFormat and GetTimeFormat do: the size
 * needed for size 0, else the text and its NUL when they fit. */
static int GiveFormatted(const std::string& text, LPSTR out, int size) {
    int needed = (int)text.size() + 1;
    if (size == 0) return needed;
    if (!out || size < needed) {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(out, text.c_str(), (size_t)needed);
    return needed;
}

/* GetDateFormatA and GetTimeFormatA: logged as `call`; `localeFormats`
 * are the flags that ask for the locale's own format, which a picture of
 * the caller's excludes; without a picture, `picture` (the locale's). */
static int FormatWhen(const char* call, DWORD localeFormats, LCID locale, DWORD flags,
                      const SYSTEMTIME* when, LPCSTR format, const std::string& picture, LPSTR text,
                      int size) {
    win32double::internal::LogCall(call, {std::to_string(locale), std::to_string(flags), "time",
                                          format ? format : "(null)", text ? "out" : "(null)",
                                          std::to_string(size)});
    if (format && (flags & localeFormats)) {
        Refuse(call, Rule::DateFormatFlags);
        return 0;
    }
    if (!ValidTime(when) || size < 0) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    /* The A functions translate the locale's text with the locale's own
     * code page unless told to use the process's: LOCALE_USE_CP_ACP "Uses
     * the system ANSI code page for string translation instead of the
     * locale's code page"
     * (https://learn.microsoft.com/windows/win32/api/datetimeapi/nf-datetimeapi-getdateformatex). */
    const CodePage* page = FindCodePage((flags & LOCALE_USE_CP_ACP) ? CP_ACP : localeCodePage);
    return GiveFormatted(FromUtf8(page, Picture(format ? format : picture, *when)), text, size);
}

int WINAPI GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR format,
                          LPSTR text, int size) {
    std::lock_guard<std::recursive_mutex> guard(win32double::internal::StateLock());
    return FormatWhen("GetDateFormatA", DATE_SHORTDATE | DATE_LONGDATE, locale, flags, date, format,
                      shortDatePicture, text, size);
}

int WINAPI GetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR format,
                          LPSTR text, int size) {
    std::lock_guard<std::recursive_mutex> guard(win32double::internal::StateLock());
    return FormatWhen("GetTimeFormatA", TIME_NOSECONDS, locale, flags, time, format, timePicture,
                      text, size);
}

/* The program's texts: en.str's, the table of the program's resources in
 * English, converted from UTF-8 to the ANSI code page as Windows converts
 * the table's UTF-16 (a letter the code page lacks: its best fit or "?"). */
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
    std::lock_guard<std::recursive_mutex> guard(win32double::internal::StateLock());
    win32double::internal::LogCall("LoadStringA",
                                   {"instance", std::to_string(id), "out", std::to_string(size)});
    (void)instance;
    static const std::map<UINT, std::string> texts = {
#define TEXT_ENTRY(id, text) {id, text},
#include "res/texts/en.str"
#undef TEXT_ENTRY
    };
    if (!buffer || size <= 0) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    buffer[0] = '\0';
    auto found = texts.find(id);
    if (found == texts.end()) {
        SetError(1814); /* ERROR_RESOURCE_NAME_NOT_FOUND */
        return 0;
    }
    std::string converted = FromUtf8(FindCodePage(CP_ACP), found->second);
    /* Cut to the buffer, as Windows does, and terminated. */
    size_t n = std::min(converted.size(), (size_t)size - 1);
    memcpy(buffer, converted.data(), n);
    buffer[n] = '\0';
    return (int)n;
}

} /* extern "C" */
