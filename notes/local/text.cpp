/*
 * text.cpp: the runtime's text and name operations: character-set
 * translation, splitting hierarchical names, the current time, and the
 * English texts of the statuses.
 *
 * The runtime's own character set (its "Notes" side) is UTF-8. The native
 * side is whatever charset_posix.cpp or charset_windows.cpp says it is.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "notes/local/internal.h"

// Each path past the first check stores a NUL in `out`, so an unknown mode, an empty input or a
// failed allocation gives an empty string and 0. With no room for even the NUL, `out` is left
// alone.
uint16_t TranslateCharset(uint16_t mode, const char* in, uint16_t inLength, char* out,
                          uint16_t outCapacity) {
    if (!out || outCapacity == 0) return 0;
    if (!in || inLength == 0 || (mode != NotesTranslateToNative && mode != NotesTranslateToNotes)) {
        out[0] = '\0';
        return 0;
    }
    /* A copy of the input only when `in` and `out` overlap, which the
     * conversions do not allow. */
    size_t written = 0;
    // The conversion runs in place when one range ends at or before the other begins. The test
    // takes the whole of `outCapacity`, since the length of the result is not known yet. With `in`
    // equal to `out`, 10 bytes in and a capacity of 20, neither half holds and the copy is made.
    if (in + inLength <= out || out + outCapacity <= in) {
        // One byte is held back for the NUL stored at the end. The capacity is at least 1 here, so
        // the subtraction cannot wrap; a capacity of 1 leaves the conversion no room.
        written = CharsetConvert(mode == NotesTranslateToNative, localState.nativeCharset.c_str(),
                                 in, inLength, out, (size_t)outCapacity - 1);
    } else {
        char* input = (char*)malloc(inLength);
        if (!input) {
            out[0] = '\0';
            return 0;
        }
        memcpy(input, in, inLength);
        written = CharsetConvert(mode == NotesTranslateToNative, localState.nativeCharset.c_str(),
                                 input, inLength, out, (size_t)outCapacity - 1);
        free(input);
    }
    out[written] = '\0';
    return (uint16_t)written;
}

NotesStatus SplitHierarchicalName(const char* templateName, uint32_t flags, const char* name,
                                  NameComponents* components, uint16_t componentsSize) {
    (void)templateName;
    (void)flags;
    // The size is checked before the memset, which clears the whole record whatever the caller
    // passed.
    if (!name || !components || componentsSize < sizeof(NameComponents)) return NotesErrBadArgument;
    memset(components, 0, sizeof(NameComponents));
    const char* start = name;
    // Each character is looked at only when the one before it matched, so a name shorter than
    // three characters stops the test at its own NUL.
    if ((start[0] == 'C' || start[0] == 'c') && (start[1] == 'N' || start[1] == 'n') &&
        start[2] == '=')
        start += 3;
    // For "CN=abc/O=x" the start moves past "CN=" and the slash gives a length of 3. Without a
    // slash the rest of the name is the common name.
    const char* slash = strchr(start, '/');
    size_t length = slash ? (size_t)(slash - start) : strlen(start);
    // The length field has 16 bits: without this limit a common name of 65536 bytes would be
    // stored as length 0.
    if (length > 0xFFFF) length = 0xFFFF;
    // This points into the caller's `name`, which must outlive the record. The common name ends at
    // its length and not at a NUL, as the other parts may follow it.
    components->commonName = start;
    components->commonNameLength = (uint16_t)length;
    return NotesOk;
}

/* The runtime's timestamp: microseconds since 1970-01-01 UTC, low word first. */
void CurrentTimestamp(NotesTimestamp* timestamp) {
    if (!timestamp) return;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    uint64_t micro = (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    // CivilTime joins the two halves in this same order, so both must change together.
    timestamp->innards[0] = (uint32_t)micro;
    timestamp->innards[1] = (uint32_t)(micro >> 32);
}

/* The civil date and time of a timestamp, from the count of days since
 * 1970 (proleptic Gregorian), its year whole. */
static void CivilTime(const NotesTimestamp* timestamp, int64_t* yearOut, NotesTimeParts* parts) {
    uint64_t micro = ((uint64_t)timestamp->innards[1] << 32) | timestamp->innards[0];
    // The division is done unsigned, and its result fits a signed 64-bit number for any timestamp.
    // Nothing below is negative, so plain division rounds down as the calendar steps need.
    int64_t seconds = (int64_t)(micro / 1000000u);
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Days are counted from 1 March of year 0, which puts the leap day at the end of a year.
    // Timestamp 0 gives z = 719468, era 4 (each era is 400 years, 146097 days) and day 135080 of
    // that era.
    int64_t z = days + 719468;
    int64_t era = z / 146097;
    int64_t dayOfEra = z - era * 146097;
    // The corrections take out the leap days before dividing by 365. For timestamp 0: (135080 - 92
    // + 3 - 0) / 365 = 369, so the year that began in March is 1969 and the day of that year is
    // 306.
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t year = yearOfEra + era * 400;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 is March, and five months from there have 153 days. Day 306 gives month index 10 and
    // day 1, which the next steps turn into January.
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February still belong to the year that began the March before: 1969 becomes 1970
    // for timestamp 0.
    if (month <= 2) year++;
    *yearOut = year;
    // The year goes out through `yearOut` because it can exceed 16 bits; a caller that hands the
    // parts on must fill this field.
    parts->year = 0;
    parts->month = (uint16_t)month;
    parts->day = (uint16_t)day;
    parts->hour = (uint16_t)(rest / 3600);
    parts->minute = (uint16_t)(rest / 60 % 60);
    parts->second = (uint16_t)(rest % 60);
}

// The parts are built in a local record, so `*parts` stays untouched when 0 is returned.
int LocalTimestampParts(const NotesTimestamp* timestamp, NotesTimeParts* parts) {
    int64_t year = 0;
    NotesTimeParts civil;
    CivilTime(timestamp, &year, &civil);
    /* A year the parts cannot hold would be read as another year. */
    if (year > 0xFFFF) return 0;
    civil.year = (uint16_t)year;
    *parts = civil;
    return 1;
}

void LocalFormatTimestamp(const NotesTimestamp* timestamp, char* text) {
    int64_t year = 0;
    NotesTimeParts parts;
    CivilTime(timestamp, &year, &parts);
    // `text` must have room for 64 bytes. Timestamp 0 gives "1970-01-01T00:00:00Z"; a year above
    // 9999 is written with all its digits.
    snprintf(text, 64, "%04lld-%02d-%02dT%02d:%02d:%02dZ", (long long)year, parts.month, parts.day,
             parts.hour, parts.minute, parts.second);
}

/* The English text of each status the runtime returns. */
static const char* StatusMessage(NotesStatus code) {
    switch (code) {
    case NotesOk: return "No error";
    case NotesErrNotStarted: return "The Notes runtime has not been started";
    case NotesErrAlreadyStarted: return "The Notes runtime has already been started";
    case NotesErrIniMissing: return "notes.ini was not found (set NOTES_INI to its path)";
    case NotesErrIniUnreadable: return "notes.ini could not be read or is not a text file";
    case NotesErrIniWrite: return "notes.ini could not be written";
    case NotesErrBadHandle: return "Invalid or closed handle";
    case NotesErrBadArgument: return "Invalid argument";
    case NotesErrNoMemory: return "Insufficient memory";
    case NotesErrTooLarge: return "The value is too large for the item or list";
    case NotesErrBadPath: return "The file name is absolute or leaves the server's folder";
    case NotesErrBadServerName: return "The server name cannot be used";
    case NotesErrPathTooLong: return "The path name is too long";
    case NotesErrNoSuchDatabase: return "File does not exist";
    case NotesErrNotADatabase: return "The file is not a mail database, or it is damaged";
    case NotesErrDatabaseBusy: return "The database is in use by another process";
    case NotesErrDatabaseIo: return "The database could not be read or written";
    case NotesErrDiskFull: return "The disk is full: the database could not be written";
    case NotesErrReadOnly: return "The database, or its folder, may not be written";
    case NotesErrCannotOpen:
        return "The database could not be opened (check the rights on its folder)";
    case NotesErrNoSuchView: return "The view does not exist in the database";
    case NotesErrNoteNotFound: return "The note does not exist (it may have been deleted)";
    case NotesErrDatabaseReplaced:
        return "The database file was replaced by another one since its notes were read";
    case NotesErrNoUserName: return "notes.ini names no current user (UserName)";
    case NotesErrBadItemCode: return "The item code is not one of the mail items";
    case LocalErrDatabaseExists: return "The database file already exists";
    case LocalErrIniExists: return "notes.ini already exists";
    case LocalErrIniTooLarge:
        return "notes.ini would grow past 16 MB, more than is read at start: nothing was written";
    case LocalErrDamagedValue: return "A value of the note is missing or damaged in the file";
    default: return nullptr;
    }
}

uint16_t StatusText(uint32_t module, NotesStatus status, char* buffer, uint16_t capacity) {
    (void)module;
    if (!buffer) return 0;
    // The top two bits do not take part: 0xC123 is looked up as 0x0123.
    NotesStatus code = (NotesStatus)(status & NotesStatusCodeMask);
    const char* message = StatusMessage(code);
    // Declared outside the branches because `message` may point into it until the copy at the end.
    char unknown[160];
    // StatusMessage gives null for this code, so it must be tested before the unknown case. The
    // format number comes from the shared state at the time of the call, not from the status.
    if (code == LocalErrNewerFormat) {
        snprintf(unknown, sizeof unknown,
                 "The mail file was made by a newer version (file format %lld; this version "
                 "reads formats 1 to 2)",
                 (long long)localState.newerFormat);
        message = unknown;
    } else if (!message) {
        snprintf(unknown, sizeof unknown, "Unknown error (status 0x%04X)", (unsigned)code);
        message = unknown;
    }
    size_t length = strlen(message);
    if (length > capacity) length = capacity;
    memcpy(buffer, message, length);
    return (uint16_t)length;
}
