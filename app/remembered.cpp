/*
 * remembered.cpp: what the notifier keeps for the next start, in the
 * user's notes.ini under its own names: whether notices are on
 * (MailNotifierActive=1 or 0), and the newest mail seen in the mail file
 * (MailNotifierLastMail=<the file's identity>:<note ID in hex>, and the
 * time of that mail when known: :<YYYYMMDDhhmmss in hex fields>), so that
 * mail that comes while the notifier is not running is announced at its
 * next start, and a mark never stands for another file's mails; and the
 * user's settings (MailNotifierInterval, MailNotifierSound,
 * MailNotifierAnnounceMissed, MailNotifierTipCount, and the quiet hours
 * MailNotifierQuietFrom and MailNotifierQuietTo as "HH:MM", and
 * MailNotifierShowAs: 0 a notice window, 1 a Windows notification), each
 * written only
 * once the user has changed it from its default. A notifier runs per user and setup, and
 * notes.ini is the user's own, so the value is the user's. Main thread
 * only, as every Notes operation.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "res/resource.h"
#include "ui/ui.h"

/* The notes.ini variable that keeps whether notices are on. */
#define NotifyActiveVariable "MailNotifierActive"

/* What a variable of notes.ini holds, as read or last written: a number, or
 * one of these. */
#define StoredNothing (-2) /* nothing kept: the default */
#define StoredDamaged (-1) /* a value that cannot be read */

/* The switch kept in notes.ini as `variable`: 0 or 1, StoredNothing, or
 * StoredDamaged for any other text. */
static long ReadStoredSwitch(const char* variable) {
    char value[16];
    if (!ReadIniText(variable, value, sizeof value - 1)) return StoredNothing;
    if (strcmp(value, "0") == 0 || strcmp(value, "1") == 0) return value[0] - '0';
    return StoredDamaged;
}

/* What notes.ini holds for whether notices are on; -1 when nothing is
 * known (nothing kept, or a damaged value). */
static int storedActive = -1;

int ReadRememberedNotify(int* damaged) {
    long stored = ReadStoredSwitch(NotifyActiveVariable);
    *damaged = stored == StoredDamaged;
    /* Nothing kept (the first start) or damaged: on, the default. */
    storedActive = stored >= 0 ? (int)stored : -1;
    return stored >= 0 ? (int)stored : 1;
}

/* Set once the user has been told that notes.ini cannot be written. */
static int notKeptSaid = 0;

void SayNotKept(NotesStatus status, int textId) {
    char reason[256], text[768], caption[64];
    WriteUiStatusText(status, reason, sizeof reason);
    FormatUiText(text, sizeof text, textId, reason);
    MessageBoxA(nullptr, text, LoadUiText(IDS_WARNING_CAPTION, caption, sizeof caption),
                MB_OK | MB_ICONWARNING);
}

void SayNotKeptOnce(NotesStatus status) {
    if (notKeptSaid) return;
    notKeptSaid = 1;
    SayNotKept(status, IDS_INI_NOT_KEPT);
}

void KeepNotifySetting(int quiet) {
    int active = notifyActive.load() != 0 ? 1 : 0;
    /* Nothing stored stands for on, the default: notes.ini is written only
     * once the user has switched. */
    int stored = storedActive == -1 ? 1 : storedActive;
    if (active == stored) return;
    NotesStatus status = WriteIniNumber(NotifyActiveVariable, active);
    if (status == NotesOk)
        storedActive = active;
    else if (!quiet)
        SayNotKeptOnce(status);
}

void MendNotifySetting(void) {
    NotesStatus status = WriteIniNumber(NotifyActiveVariable, 1);
    if (status == NotesOk)
        storedActive = 1;
    else
        SayNotKeptOnce(status);
}

/* The notes.ini variable that keeps the mark of the mail file. */
#define MailMarkVariable "MailNotifierLastMail"

/* What notes.ini holds for the mark now, as read or last written; room for
 * a note ID written with many leading zeros, which is still that number. */
static char storedMark[NotesDatabaseIdSize + 80];

/* The 14 hex digits of a mail's time in the mark: year, month, day, hour,
 * minute, second, in that order, so that a later time is a larger number. */
#define MarkTimeDigits 14

int ReadRememberedMark(const char* databaseId, NoteId* mark, NotesTimeParts* posted,
                       int* hasPosted) {
    *hasPosted = 0;
    char value[sizeof storedMark];
    storedMark[0] = '\0';
    if (databaseId == nullptr || databaseId[0] == '\0') return 0;
    if (!ReadIniText(MailMarkVariable, value, sizeof value - 1)) return 0;
    /* A value as long as the room may have been cut: another number. */
    if (strlen(value) >= sizeof value - 1) return 0;
    snprintf(storedMark, sizeof storedMark, "%s", value);
    size_t idLength = strlen(databaseId);
    if (strncmp(value, databaseId, idLength) != 0 || value[idLength] != ':') return 0;
    const char* number = value + idLength + 1;
    char* end = nullptr;
    unsigned long long noteId = strtoull(number, &end, 16);
    if (end == number || (*end != '\0' && *end != ':') || noteId > 0xFFFFFFFFull ||
        number[0] == '-')
        return 0;
    *mark = (NoteId)noteId;
    /* The time of the mark's mail, when it was known: what tells a file
     * restored from a backup, whose IDs start again below the mark. */
    const char* time = *end == ':' ? end + 1 : nullptr;
    if (time && strlen(time) == MarkTimeDigits &&
        strspn(time, "0123456789abcdef") == MarkTimeDigits) {
        auto field = [&](int at, int digits) {
            char piece[8] = "";
            memcpy(piece, time + at, (size_t)digits);
            return (uint16_t)strtoul(piece, nullptr, 16);
        };
        posted->year = field(0, 4);
        posted->month = field(4, 2);
        posted->day = field(6, 2);
        posted->hour = field(8, 2);
        posted->minute = field(10, 2);
        posted->second = field(12, 2);
        *hasPosted = 1;
    }
    return 1;
}

void KeepMailMark(const char* databaseId, NoteId mark, const NotesTimeParts* posted) {
    if (databaseId == nullptr || databaseId[0] == '\0') return;
    char value[sizeof storedMark];
    /* Always eight digits, and the time always in fourteen: a value as long
     * as the one before is written in place, with no new file and no flush
     * at every new mail. */
    int length = snprintf(value, sizeof value, "%s:%08lx", databaseId, (unsigned long)mark);
    if (posted != nullptr && length > 0)
        snprintf(value + length, sizeof value - (size_t)length, ":%04x%02x%02x%02x%02x%02x",
                 posted->year, posted->month, posted->day, posted->hour, posted->minute,
                 posted->second);
    if (strcmp(value, storedMark) == 0) return;
    NotesStatus status = WriteIniText(MailMarkVariable, value);
    if (status == NotesOk)
        snprintf(storedMark, sizeof storedMark, "%s", value);
    else
        SayNotKeptOnce(status);
}

/* ---- the settings ---------------------------------------------------------- */

/* The settings in notes.ini, in the order of NotifierSettings. */
enum SettingIndex {
    SettingInterval,
    SettingSound,
    SettingMissed,
    SettingTipCount,
    SettingQuietFrom,
    SettingQuietTo,
    SettingShowAs,
    SettingCount
};

/* What a time of day stands for in the stored table when the user set none
 * (an empty value): a number no minute of the day has. */
#define StoredNoTime MinutesOfADay

/* Each setting's variable and what the user is told when its value is
 * damaged and the default stands. */
static const struct {
    const char* variable;
    int defaultMeans; /* the text that says what stands */
} settingNames[SettingCount] = {
    {"MailNotifierInterval", IDS_DEFAULT_INTERVAL},
    {"MailNotifierSound", IDS_DEFAULT_SOUND},
    {"MailNotifierAnnounceMissed", IDS_DEFAULT_MISSED},
    {"MailNotifierTipCount", IDS_DEFAULT_TIP_COUNT},
    {"MailNotifierQuietFrom", IDS_DEFAULT_QUIET},
    {"MailNotifierQuietTo", IDS_DEFAULT_QUIET},
    {"MailNotifierShowAs", IDS_DEFAULT_SHOW_AS},
};

/* What notes.ini holds for each setting, as read or last written. */
static long storedSettings[SettingCount] = {StoredNothing, StoredNothing, StoredNothing,
                                            StoredNothing, StoredNothing, StoredNothing,
                                            StoredNothing};

/* The settings' values in the order of SettingIndex. */
static void SettingValues(const NotifierSettings* settings, long values[SettingCount]) {
    values[SettingInterval] = (long)settings->pollSeconds;
    values[SettingSound] = settings->playSound ? 1 : 0;
    values[SettingMissed] = settings->announceMissed ? 1 : 0;
    values[SettingTipCount] = settings->tipTellsCount ? 1 : 0;
    values[SettingQuietFrom] =
        settings->quietFrom == NoQuietHours ? StoredNoTime : settings->quietFrom;
    values[SettingQuietTo] = settings->quietTo == NoQuietHours ? StoredNoTime : settings->quietTo;
    values[SettingShowAs] = settings->showAsBalloon ? 1 : 0;
}

/* The time of day kept as `variable`: minutes, StoredNoTime for an empty
 * value, StoredNothing, or StoredDamaged. */
static long ReadStoredTime(const char* variable) {
    char value[16];
    if (!ReadIniText(variable, value, sizeof value - 1)) return StoredNothing;
    if (value[0] == '\0') return StoredNoTime;
    int minutes = ReadTimeOfDay(value);
    return minutes < 0 ? StoredDamaged : minutes;
}

/* Writes the value `value` of setting `index` as notes.ini keeps it: a
 * number, or a time of day as "HH:MM" (empty for none). */
static NotesStatus WriteSetting(int index, long value) {
    if (index != SettingQuietFrom && index != SettingQuietTo)
        return WriteIniNumber(settingNames[index].variable, (int32_t)value);
    char text[24] = "";
    if (value != StoredNoTime) snprintf(text, sizeof text, "%02ld:%02ld", value / 60, value % 60);
    return WriteIniText(settingNames[index].variable, text);
}

/* The value kept for setting `index`: StoredNothing, StoredDamaged, or the
 * number (an interval within its range; 0 or 1 for a switch). */
static long ReadStoredSetting(int index) {
    if (index == SettingQuietFrom || index == SettingQuietTo)
        return ReadStoredTime(settingNames[index].variable);
    if (index != SettingInterval) return ReadStoredSwitch(settingNames[index].variable);
    char value[16];
    if (!ReadIniText(settingNames[index].variable, value, sizeof value - 1)) return StoredNothing;
    if (value[0] < '0' || value[0] > '9') return StoredDamaged;
    char* end = nullptr;
    long seconds = strtol(value, &end, 10);
    if (*end != '\0' || seconds < PollSecondsLeast || seconds > PollSecondsMost)
        return StoredDamaged;
    return seconds;
}

void ReadSettings(NotifierSettings* settings, char* damaged, size_t damagedSize) {
    *settings = DefaultSettings();
    if (damaged != nullptr && damagedSize > 0) damaged[0] = '\0';
    size_t used = 0;
    for (int i = 0; i < SettingCount; i++) {
        long stored = ReadStoredSetting(i);
        storedSettings[i] = stored;
        if (stored == StoredDamaged) {
            if (damaged == nullptr || used >= damagedSize) continue;
            char means[256], sentence[512];
            LoadUiText(settingNames[i].defaultMeans, means, sizeof means);
            FormatUiText(sentence, sizeof sentence, IDS_DAMAGED_SETTING, settingNames[i].variable,
                         means);
            int written =
                snprintf(damaged + used, damagedSize - used, "%s%s", used ? "\n" : "", sentence);
            if (written > 0) used += (size_t)written;
            if (used >= damagedSize) used = damagedSize - 1; /* cut, and terminated */
            continue;
        }
        if (stored == StoredNothing) continue;
        switch (i) {
        case SettingInterval: settings->pollSeconds = (uint32_t)stored; break;
        case SettingSound: settings->playSound = (int)stored; break;
        case SettingMissed: settings->announceMissed = (int)stored; break;
        case SettingTipCount: settings->tipTellsCount = (int)stored; break;
        case SettingQuietFrom:
            settings->quietFrom = stored == StoredNoTime ? NoQuietHours : (int)stored;
            break;
        case SettingQuietTo:
            settings->quietTo = stored == StoredNoTime ? NoQuietHours : (int)stored;
            break;
        default: settings->showAsBalloon = (int)stored; break;
        }
    }
}

NotesStatus KeepSettings(const NotifierSettings* settings) {
    NotesStatus result = NotesOk;
    NotifierSettings defaults = DefaultSettings();
    long values[SettingCount], defaultValues[SettingCount];
    SettingValues(settings, values);
    SettingValues(&defaults, defaultValues);
    for (int i = 0; i < SettingCount; i++) {
        long stored = storedSettings[i];
        /* Nothing kept stands for the default; a damaged value is written
         * over, with the default or the user's choice. */
        long standing = stored == StoredNothing ? defaultValues[i] : stored;
        if (values[i] == standing) continue;
        NotesStatus status = WriteSetting(i, values[i]);
        if (status == NotesOk)
            storedSettings[i] = values[i];
        else if (result == NotesOk)
            result = status;
    }
    return result;
}
