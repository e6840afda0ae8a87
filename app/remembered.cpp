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
    /* Said as the other warnings are, once nothing else is open and with
     * the polls going on under it: a mark that could not be kept at a poll
     * must not hold the next polls back. */
    char reason[256], text[768];
    WriteUiStatusText(status, reason, sizeof reason);
    FormatUiText(text, sizeof text, IDS_INI_NOT_KEPT, reason);
    SayLater(text);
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

/* The notes.ini variable that keeps the mark of the user's mail file; the
 * other watched mail files keep theirs under it with their number
 * (MailNotifierLastMail1 for mailbox 1). */
#define MailMarkVariable "MailNotifierLastMail"

/* The mark variable of mailbox `mailbox` into `name` (32 bytes). */
static void MarkVariable(int mailbox, char name[32]) {
    if (mailbox == 0)
        snprintf(name, 32, "%s", MailMarkVariable);
    else
        snprintf(name, 32, "%s%d", MailMarkVariable, mailbox);
}

/* What notes.ini holds for each mailbox's mark now, as read or last
 * written; room for a note ID written with many leading zeros, which is
 * still that number. */
static char storedMarks[MailboxesMost][NotesDatabaseIdSize + 80];

/* The 14 hex digits of a mail's time in the mark: year, month, day, hour,
 * minute, second, in that order, so that a later time is a larger number. */
#define MarkTimeDigits 14

int ReadRememberedMark(int mailbox, const char* databaseId, NoteId* mark, NotesTimeParts* posted,
                       int* hasPosted) {
    *hasPosted = 0;
    if (mailbox < 0 || mailbox >= MailboxesMost) return 0;
    char* storedMark = storedMarks[mailbox];
    char value[sizeof storedMarks[0]];
    storedMark[0] = '\0';
    if (databaseId == nullptr || databaseId[0] == '\0') return 0;
    char variable[32];
    MarkVariable(mailbox, variable);
    if (!ReadIniText(variable, value, sizeof value - 1)) return 0;
    /* A value as long as the room may have been cut: another number. */
    if (strlen(value) >= sizeof value - 1) return 0;
    snprintf(storedMark, sizeof storedMarks[0], "%s", value);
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

void KeepMailMark(int mailbox, const char* databaseId, NoteId mark, const NotesTimeParts* posted) {
    if (databaseId == nullptr || databaseId[0] == '\0') return;
    if (mailbox < 0 || mailbox >= MailboxesMost) return;
    char* storedMark = storedMarks[mailbox];
    char value[sizeof storedMarks[0]];
    /* Always eight digits, and the time always in fourteen: a value as long
     * as the one before is written in place, with no new file and no flush
     * at every new mail. */
    int length = snprintf(value, sizeof value, "%s:%08lx", databaseId, (unsigned long)mark);
    if (posted != nullptr && length > 0)
        snprintf(value + length, sizeof value - (size_t)length, ":%04x%02x%02x%02x%02x%02x",
                 posted->year, posted->month, posted->day, posted->hour, posted->minute,
                 posted->second);
    if (strcmp(value, storedMark) == 0) return;
    char variable[32];
    MarkVariable(mailbox, variable);
    NotesStatus status = WriteIniText(variable, value);
    if (status == NotesOk)
        snprintf(storedMark, sizeof storedMarks[0], "%s", value);
    else
        SayNotKeptOnce(status);
}

void KeepMarksAgainstOthers(void) {
    /* notes.ini is the mail client's too: a program that reads it, changes
     * a line of its own and writes it all back may put back an older mark
     * of the notifier's. Looked at once a poll, by the file's stamp. */
    if (!RereadIniWhenChanged()) return;
    for (int mailbox = 0; mailbox < MailboxesMost; mailbox++) {
        const char* kept = storedMarks[mailbox];
        if (kept[0] == '\0') continue;
        char variable[32], value[sizeof storedMarks[0]];
        MarkVariable(mailbox, variable);
        if (ReadIniText(variable, value, sizeof value - 1) && strcmp(value, kept) == 0) continue;
        NotesStatus status = WriteIniText(variable, kept);
        if (status != NotesOk) SayNotKeptOnce(status);
    }
}

/* ---- the settings ---------------------------------------------------------- */

static void ReadRuleSettings(NotifierSettings* settings, char* damaged, size_t damagedSize);
static NotesStatus KeepRuleSettings(const NotifierSettings* settings);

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
    ReadRuleSettings(settings, damaged, damagedSize);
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
    NotesStatus rules = KeepRuleSettings(settings);
    return result != NotesOk ? result : rules;
}

/* ---- the rules and the other mail files -------------------------------------
 *
 * Kept as texts: MailNotifierImportant and MailNotifierNever (lists, ";"
 * between their entries), MailNotifierOnlyToMe (1, or 0), and one variable
 * per other mail file, MailNotifierMailbox1 to MailNotifierMailbox16:
 * "label|server|file|only to me (1 or 0)|never list", the list last, so
 * that it may hold a "|". An empty value keeps nothing. A mailbox's value
 * that cannot be read is said and left out, and left as it is: the user
 * may mend it, and no other mailbox takes its place. */

enum TextSettingIndex {
    TextImportant,
    TextOnlyToMe,
    TextNever,
    TextFirstMailbox,
    TextSettingCount = TextFirstMailbox + OtherMailboxesMost
};

/* The room of a mailbox's value, its separators and terminator included. */
#define MailboxValueSize (MailboxLabelSize + 2 * (ConnectionNameLimit + 1) + 2 + RuleListSize + 4)

/* What notes.ini holds for each of them, as read or last written (empty:
 * nothing), and whether that could not be read. */
static char storedTexts[TextSettingCount][MailboxValueSize];
static int storedTextDamaged[TextSettingCount];

/* The variable of text setting `index` into `name` (32 bytes). */
static void TextVariable(int index, char name[32]) {
    static const char* const fixed[] = {"MailNotifierImportant", "MailNotifierOnlyToMe",
                                        "MailNotifierNever"};
    if (index < TextFirstMailbox)
        snprintf(name, 32, "%s", fixed[index]);
    else
        snprintf(name, 32, "MailNotifierMailbox%d", index - TextFirstMailbox + 1);
}

/* The text notes.ini keeps for setting `index` of *settings into `out`
 * (MailboxValueSize bytes): what ReadTextSetting reads back. */
static void TextValue(const NotifierSettings* settings, int index, char* out) {
    if (index == TextImportant) {
        snprintf(out, MailboxValueSize, "%s", settings->important);
    } else if (index == TextOnlyToMe) {
        snprintf(out, MailboxValueSize, "%s", settings->ownRules.onlyToMe ? "1" : "0");
    } else if (index == TextNever) {
        snprintf(out, MailboxValueSize, "%s", settings->ownRules.never);
    } else {
        const WatchedMailbox& box = settings->others[index - TextFirstMailbox];
        if (box.file[0] == '\0')
            out[0] = '\0';
        else
            snprintf(out, MailboxValueSize, "%s|%s|%s|%d|%s", box.label, box.server, box.file,
                     box.rules.onlyToMe ? 1 : 0, box.rules.never);
    }
}

/* Copies the `length` bytes at `text` into `out` (size bytes) when they
 * fit, with none of the characters of `refused`. Returns 1 when they did. */
static int TakeField(const char* text, size_t length, char* out, size_t size, const char* refused) {
    if (length >= size) return 0;
    for (size_t i = 0; i < length; i++)
        if (strchr(refused, text[i]) != nullptr) return 0;
    memcpy(out, text, length);
    out[length] = '\0';
    return 1;
}

/* Reads the mailbox value `value` into *box; 0 when it cannot be read. */
static int ReadMailboxValue(const char* value, WatchedMailbox* box) {
    *box = WatchedMailbox{};
    const char* fields[5];
    size_t lengths[5];
    const char* at = value;
    for (int i = 0; i < 4; i++) {
        const char* bar = strchr(at, '|');
        if (bar == nullptr) return 0;
        fields[i] = at;
        lengths[i] = (size_t)(bar - at);
        at = bar + 1;
    }
    fields[4] = at;
    lengths[4] = strlen(at);
    if (lengths[0] == 0 || lengths[2] == 0) return 0; /* a label and a file it must have */
    if (lengths[3] != 1 || (fields[3][0] != '0' && fields[3][0] != '1')) return 0;
    if (!TakeField(fields[0], lengths[0], box->label, sizeof box->label, "|\r\n") ||
        !TakeField(fields[1], lengths[1], box->server, sizeof box->server, "|\r\n") ||
        !TakeField(fields[2], lengths[2], box->file, sizeof box->file, "|\r\n") ||
        !TakeField(fields[4], lengths[4], box->rules.never, sizeof box->rules.never, "\r\n")) {
        *box = WatchedMailbox{};
        return 0;
    }
    box->rules.onlyToMe = fields[3][0] == '1';
    return 1;
}

/* Reads text setting `index` into *settings: 1, or 0 when its value cannot
 * be read (the setting then stands at its default). */
static int ReadTextSetting(NotifierSettings* settings, int index, const char* value) {
    size_t length = strlen(value);
    if (index == TextImportant || index == TextNever) {
        char* list = index == TextImportant ? settings->important : settings->ownRules.never;
        return TakeField(value, length, list, RuleListSize, "\r\n");
    }
    if (index == TextOnlyToMe) {
        if (length == 0) return 1;
        if (strcmp(value, "0") != 0 && strcmp(value, "1") != 0) return 0;
        settings->ownRules.onlyToMe = value[0] == '1';
        return 1;
    }
    WatchedMailbox* box = &settings->others[index - TextFirstMailbox];
    if (length == 0) return 1;
    if (ReadMailboxValue(value, box)) return 1;
    box->unreadable = 1;
    return 0;
}

/* What a damaged text setting leaves standing, for the user. */
static int TextDefaultMeans(int index) {
    switch (index) {
    case TextImportant: return IDS_DEFAULT_IMPORTANT;
    case TextOnlyToMe: return IDS_DEFAULT_ONLY_TO_ME;
    case TextNever: return IDS_DEFAULT_NEVER;
    default: return IDS_DEFAULT_MAILBOX;
    }
}

static void ReadRuleSettings(NotifierSettings* settings, char* damaged, size_t damagedSize) {
    size_t used = damaged != nullptr ? strlen(damaged) : 0;
    for (int i = 0; i < TextSettingCount; i++) {
        char variable[32];
        TextVariable(i, variable);
        char value[MailboxValueSize + 1];
        storedTexts[i][0] = '\0';
        storedTextDamaged[i] = 0;
        if (!ReadIniText(variable, value, sizeof value - 1)) continue;
        /* A value as long as the room may have been cut: another value. */
        int read = strlen(value) < sizeof value - 2;
        if (read) snprintf(storedTexts[i], sizeof storedTexts[i], "%s", value);
        if (read && ReadTextSetting(settings, i, value)) continue;
        storedTextDamaged[i] = 1;
        if (i >= TextFirstMailbox) settings->others[i - TextFirstMailbox].unreadable = 1;
        if (damaged == nullptr || used + 1 >= damagedSize) continue;
        char means[256], sentence[512];
        LoadUiText(TextDefaultMeans(i), means, sizeof means);
        FormatUiText(sentence, sizeof sentence, IDS_DAMAGED_SETTING, variable, means);
        int written =
            snprintf(damaged + used, damagedSize - used, "%s%s", used ? "\n" : "", sentence);
        if (written > 0) used += (size_t)written;
        if (used >= damagedSize) used = damagedSize - 1;
    }
}

static NotesStatus KeepRuleSettings(const NotifierSettings* settings) {
    NotesStatus result = NotesOk;
    for (int i = 0; i < TextSettingCount; i++) {
        /* An unreadable mailbox is the user's to mend; every other damaged
         * value is written over, as the numbers are. */
        if (i >= TextFirstMailbox && storedTextDamaged[i] &&
            settings->others[i - TextFirstMailbox].file[0] == '\0')
            continue;
        char value[MailboxValueSize];
        TextValue(settings, i, value);
        const char* stored = storedTexts[i];
        /* Nothing kept stands for the default: off, an empty list, none. */
        int standing = strcmp(value, stored) == 0 ||
                       (stored[0] == '\0' && (value[0] == '\0' || strcmp(value, "0") == 0));
        if (standing && !storedTextDamaged[i]) continue;
        char variable[32];
        TextVariable(i, variable);
        NotesStatus status = WriteIniText(variable, value);
        if (status == NotesOk) {
            snprintf(storedTexts[i], sizeof storedTexts[i], "%s", value);
            storedTextDamaged[i] = 0;
        } else if (result == NotesOk) {
            result = status;
        }
    }
    return result;
}
