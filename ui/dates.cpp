/*
 * dates.cpp: when a mail was sent, as the user reads dates and times: in the
 * user's time zone and the formats of the user's locale, from Windows.
 */
#include "ui/internal.h"

/* The A functions give the locale's texts (a Greek or Korean time marker, a
 * month's name) in the locale's own code page unless told otherwise; the
 * program's texts are in its own (UTF-8 where Windows grants the manifest). */
#define DateFlags LOCALE_USE_CP_ACP

/* The moment `utc` in the user's time zone into *local; 0 when Windows
 * cannot convert it. */
static int LocalMailTime(const NotesTimeParts* utc, SYSTEMTIME* local) {
    SYSTEMTIME universal = {};
    universal.wYear = utc->year;
    universal.wMonth = utc->month;
    universal.wDay = utc->day;
    universal.wHour = utc->hour;
    universal.wMinute = utc->minute;
    universal.wSecond = utc->second;
    return SystemTimeToTzSpecificLocalTime(nullptr, &universal, local) ? 1 : 0;
}

/* The time of day of `local` as the user's locale writes it, into `out`
 * (outSize bytes); the length written with the NUL, 0 when it fails. */
static int WriteClockTime(const SYSTEMTIME* local, char* out, size_t outSize) {
    return GetTimeFormatA(LOCALE_USER_DEFAULT, DateFlags | TIME_NOSECONDS, local, nullptr, out,
                          (int)outSize);
}

void FormatMailTime(const NotesTimeParts* utc, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return;
    out[0] = '\0';
    SYSTEMTIME local;
    if (!LocalMailTime(utc, &local)) return;
    /* Both parts from Windows, never put together by hand: the order, the
     * separators and the 12- or 24-hour clock are the user's choice. */
    int dateLength = GetDateFormatA(LOCALE_USER_DEFAULT, DateFlags | DATE_SHORTDATE, &local,
                                    nullptr, out, (int)outSize);
    if (dateLength <= 0 || (size_t)dateLength >= outSize) {
        out[0] = '\0';
        return;
    }
    out[dateLength - 1] = ' ';
    if (WriteClockTime(&local, out + dateLength, outSize - (size_t)dateLength) <= 0)
        out[dateLength - 1] = '\0'; /* the date alone */
}

void FormatMailTimeBrief(const NotesTimeParts* utc, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return;
    out[0] = '\0';
    SYSTEMTIME local, today;
    if (!LocalMailTime(utc, &local)) return;
    GetLocalTime(&today);
    if (local.wYear != today.wYear || local.wMonth != today.wMonth || local.wDay != today.wDay) {
        FormatMailTime(utc, out, outSize);
        return;
    }
    if (WriteClockTime(&local, out, outSize) <= 0) out[0] = '\0';
}
