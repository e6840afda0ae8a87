/*
 * frame.cpp: the life of the process on the main thread.
 *
 * RunNotifier makes sure it is the only notifier of this user and setup,
 * opens the Notes connection, creates the hidden window that owns every
 * dialog, starts the tray thread and then polls in RunPollLoop until the tray
 * asks to quit. Between polls and dialogs the main thread sleeps until the
 * next poll is due, waking only for the tray's requests and for the messages
 * sent to its window (a broadcast of the shell or an installer, the end of
 * the session), and every Notes operation of the program happens here. The
 * tray thread writes for this thread only what ui/ui.h shares: the request
 * flags and the event that carries them, whether notification is on, and
 * the count of new mails, which it clears when the user opens the mail
 * client from the menu.
 */
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "res/resource.h"
#include "mail/mail.h"
#include "ui/ui.h"

/* Size of every error text buffer: the capacity and its terminator. */
#define ErrorTextBufferSize (ErrorTextCapacity + 1)

void InstanceMutexName(char* name, size_t nameSize) {
    /* The file itself, so that a notes.ini reached by two paths (a mapped
     * drive, a link to its folder) is one setup; by its path when it is not
     * there (the start fails anyway, and says where it looked). */
    char setup[MAX_PATH * 4];
    const char* kind = "file";
    if (!NotesIniIdentity(setup, sizeof setup)) {
        NotesIniLocation(setup, sizeof setup);
        kind = "path";
    }
    size_t length = strlen(setup);
    /* Paths on Windows do not tell case apart, nor the two slashes. */
    uint64_t hash = 14695981039346656037ull;
    for (const char* c = kind; *c; c++) hash = (hash ^ (unsigned char)*c) * 1099511628211ull;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)setup[i];
        c = c == '/' ? '\\' : (unsigned char)std::tolower(c);
        hash = (hash ^ c) * 1099511628211ull;
    }
    std::snprintf(name, nameSize, "Local\\NotesMailNotifier.%016llx", (unsigned long long)hash);
}

/* Whether Windows started this process by itself ("/auto": the Startup
 * shortcut, or a restart after an update or at sign-in) rather than the
 * user, set by TakeStartArguments. */
static int startedByWindows = 0;

/* Takes what the command line says; its only words are "/auto" and
 * "/ini PATH" (run on the notes.ini at PATH, which the runtime and the
 * rest of the program then read from NOTES_INI); anything else is left
 * alone, as a Windows program leaves what it does not know. */
static void TakeStartArguments(int argc, char** argv) {
    startedByWindows = 0;
    for (int i = 1; argv != nullptr && i < argc && argv[i] != nullptr; i++) {
        if (strcmp(argv[i], "/auto") == 0) {
            startedByWindows = 1;
        } else if (strcmp(argv[i], "/ini") == 0 && i + 1 < argc && argv[i + 1] != nullptr &&
                   argv[i + 1][0] != '\0') {
            SetEnvironmentVariableA("NOTES_INI", argv[++i]);
        }
    }
}

/* Asks Windows to start the notifier again on this notes.ini after an
 * installer replaced it while it ran; Windows gives the restarted process
 * neither the folder of the shortcut nor its environment, so the restart
 * names notes.ini, and says that Windows started it (one that finds a
 * notifier of this setup running, started meanwhile, then ends without a
 * box). Not after a crash, a hang or a reboot: the Startup folder starts it
 * at the next logon. A notes.ini whose path does not fit is not
 * registered. */
static void RegisterRestart(void) {
    char ini[MAX_PATH * 4];
    if (!NotesIniLocation(ini, sizeof ini)) return;
    char line[RESTART_MAX_CMD_LINE];
    int length = snprintf(line, sizeof line, "/auto /ini \"%s\"", ini);
    if (length <= 0 || (size_t)length >= sizeof line) return;
    WCHAR wide[RESTART_MAX_CMD_LINE];
    if (MultiByteToWideChar(CP_ACP, 0, line, -1, wide, RESTART_MAX_CMD_LINE) <= 0) return;
    RegisterApplicationRestart(wide, RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_REBOOT);
}

/* Takes the mutex of this user and setup into *instanceMutex, which the
 * process keeps to the end. Returns 1, or 0 when another notifier holds it
 * (the user has then been told, unless Windows started this one;
 * *instanceMutex is null). A mutex that cannot be made at all does not stop
 * the notifier. */
static int ClaimInstance(HANDLE* instanceMutex) {
    char name[64];
    InstanceMutexName(name, sizeof name);
    *instanceMutex = CreateMutexA(nullptr, FALSE, name);
    if (*instanceMutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(*instanceMutex);
        *instanceMutex = nullptr;
        if (startedByWindows) return 0;
        /* The first may still be starting (waiting as notes.ini asks,
         * opening the mail file): its envelope may not be there yet. */
        char text[512], caption[128];
        MessageBoxA(nullptr, LoadUiText(IDS_ALREADY_RUNNING, text, sizeof text),
                    LoadUiText(IDS_APP_NAME, caption, sizeof caption), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    return 1;
}

/* The words for the open that failed as `outcome` says, into `text`
 * (textSize bytes): the step and the status's text; when notes.ini is not
 * there, also where it was looked for and how to make one. */
static void WriteOpenFailure(const ConnectionOutcome* outcome, char* text, size_t textSize) {
    NotesStatus status = outcome->status;
    char reason[ErrorTextBufferSize];
    WriteUiStatusText(status, reason, sizeof reason);
    switch (outcome->failedStep) {
    case ConnectionStartRuntime: {
        /* The library's reason after the words of the step, so that the
         * user learns what to mend; for a notes.ini not found, every place
         * it was looked for, and what to do. */
        char places[MAX_PATH * 8] = "";
        if ((status & NotesStatusCodeMask) == NotesErrIniMissing &&
            NotesIniPlaces(places, sizeof places)) {
            char listed[sizeof places + 64] = "";
            size_t used = 0;
            for (const char* line = places; *line;) {
                size_t length = strcspn(line, "\n");
                int written = std::snprintf(listed + used, sizeof listed - used, "%s    %.*s",
                                            used ? "\n" : "", (int)length, line);
                if (written < 0 || (size_t)written >= sizeof listed - used) break;
                used += (size_t)written;
                line += length + (line[length] == '\n');
            }
            /* The command is the same in every language. */
            FormatUiText(text, textSize, IDS_INI_NOT_FOUND, listed, "\"mailctl init\"");
        } else {
            FormatUiText(text, textSize, IDS_INIT_FAILED, reason);
        }
        return;
    }
    case ConnectionMailFile:
    case ConnectionMailBox: {
        /* Which file, and what to do: the user's words, not the library's. */
        char ini[MAX_PATH * 4] = "";
        NotesIniLocation(ini, sizeof ini);
        FormatUiText(text, textSize,
                     outcome->failedStep == ConnectionMailFile ? IDS_OPEN_MAIL_FILE_AT
                                                               : IDS_OPEN_MAIL_BOX_AT,
                     reason, outcome->place, ini);
        return;
    }
    case ConnectionMailServerName:
    case ConnectionMailFileName: {
        const char* name =
            outcome->failedStep == ConnectionMailServerName ? "MailServer" : "MailFile";
        if (status == NotesErrTooLarge) {
            char limit[16];
            std::snprintf(limit, sizeof limit, "%d", ConnectionNameLimit);
            FormatUiText(text, textSize, IDS_INI_VARIABLE_TOO_LONG, name, limit);
        } else {
            FormatUiText(text, textSize, IDS_INI_VARIABLE_MISSING, name);
        }
        return;
    }
    default: std::snprintf(text, textSize, "%s", reason); return;
    }
}

/* The text of the failed step's own "Error" box, shown before the reason,
 * or 0 for a step that has none. */
static int StepBoxText(ConnectionStep step) {
    switch (step) {
    case ConnectionMailFile: return IDS_OPEN_MAIL_FILE_FAILED;
    case ConnectionMailBox: return IDS_OPEN_MAIL_BOX_FAILED;
    case ConnectionFindInbox: return IDS_FIND_INBOX_FAILED;
    case ConnectionInboxView: return IDS_OPEN_VIEW_FAILED;
    default: return 0;
    }
}

/* The boxes of an open: the "Preferences" warning, then the failed step's
 * own "Error" box. Shown only once the tray thread is ready, since a box
 * shown while that thread makes its first window and loads its icons can
 * lock both threads under Wine. */
static void ShowOpenNotices(const ConnectionOutcome* outcome) {
    if (outcome->restartWarning) {
        char text[512], caption[64];
        MessageBoxA(nullptr, LoadUiText(IDS_RESTART_CLIENT, text, sizeof text),
                    LoadUiText(IDS_WARNING_CAPTION, caption, sizeof caption),
                    MB_OK | MB_ICONWARNING);
    }
    int stepBox = StepBoxText(outcome->failedStep);
    if (stepBox != 0) ShowErrorTextBox(nullptr, stepBox);
}

/* The user's settings, as read at the start and chosen since, and the time
 * from the end of one poll to the next that they give. Main thread. */
static NotifierSettings settings = DefaultSettings();
static DWORD pollCycle = PollCycleMilliseconds;

void UseSettings(const NotifierSettings* chosen) {
    settings = *chosen;
    pollCycle = settings.pollSeconds * 1000;
    noticeSoundOn = settings.playSound;
    tipTellsCount.store(settings.tipTellsCount ? 1 : 0);
    NameMailboxes(&settings);
}

static void FollowWatchedMailboxes(const NotifierSettings* before);

/* Reads the settings and whether notices are to be on, before the icon
 * shows them; a value that cannot be read stands at its default, which the
 * user is told once (its variable is written over with it). */
static void TakeUpRemembered(void) {
    char damaged[1024];
    NotifierSettings kept;
    ReadSettings(&kept, damaged, sizeof damaged);
    UseSettings(&kept);
    int activeDamaged = 0;
    notifyActive.store((uint16_t)ReadRememberedNotify(&activeDamaged));
    composeRequested.store(0);
    settingsRequested.store(0);
    ShowTrayIcon();
    if (!activeDamaged && damaged[0] == '\0') return;
    char active[512] = "";
    if (activeDamaged) LoadUiText(IDS_DAMAGED_ACTIVE, active, sizeof active);
    char text[sizeof damaged + sizeof active + 2];
    snprintf(text, sizeof text, "%s%s%s", active, activeDamaged && damaged[0] ? "\n" : "", damaged);
    /* The defaults stand: a warning, not an error, said once the polls go
     * on, so that the box holds no mail back. */
    SayLater(text);
    if (activeDamaged) MendNotifySetting();
    NotesStatus mended = KeepSettings(&settings);
    if (mended != NotesOk) SayNotKeptOnce(mended);
}

/* Runs "Settings" and, on OK, keeps and applies what the user chose. */
static void EditAndKeepSettings(void) {
    /* Both are large (every mailbox and its rules): kept off the stack of
     * the dialog loops that run this. */
    static NotifierSettings chosen, before;
    chosen = settings;
    if (!EditSettings(&chosen)) return;
    NotesStatus kept = KeepSettings(&chosen);
    /* Said at every OK: the user would take the settings for kept. */
    if (kept != NotesOk) SayNotKept(kept, IDS_SETTINGS_NOT_KEPT);
    before = settings;
    UseSettings(&chosen);
    FollowWatchedMailboxes(&before);
    RefreshTrayState();
}

int RunNotifier(HINSTANCE instance, int argc, char** argv) {
    /* Before anything is loaded: DLLs come from the system's folder only,
     * never from the folder the notifier runs from (a zip unpacked in
     * Downloads, a folder the user may write) nor the working folder. The
     * common controls come by the manifest, from the system's side-by-side
     * store. */
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    char startupErrorText[ErrorTextBufferSize];
    startupErrorText[0] = 0;
    quitRequested.store(0);
    appInstance = instance;

    TakeStartArguments(argc, argv);
    HANDLE instanceMutex = nullptr;
    if (!ClaimInstance(&instanceMutex)) {
        return 1;
    }
    RegisterRestart();
    /* Under Wine each thread's first window is a good part of a start, so
     * the tray thread readies its window and icons while the connection is
     * opened, and the main window is made while the icon is added. But the
     * main thread makes no window and shows no box until the tray thread's
     * own are ready: under Wine two threads making their first windows and
     * loading their first icons at once can lock each other for good. The
     * icon comes only once the connection is open, and goes again if the
     * main window fails. */
    /* Before the tray thread, which raises its requests on it. */
    requestEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE trayReady = StartTrayThread();
    ConnectionOutcome outcome;
    int opened = OpenMailConnection(argc, argv, &outcome) == NotesOk;
    WaitForTrayReady(trayReady);
    ShowOpenNotices(&outcome);
    if (!opened) {
        WriteOpenFailure(&outcome, startupErrorText, sizeof startupErrorText);
    } else {
        /* Notification as the user left it, and nothing asked for, before
         * the icon can show it (its image says whether notification is on);
         * from then on only the user's clicks change the flags. */
        TakeUpRemembered();
        if (CreateMainWindow(instance, startupErrorText, ErrorTextCapacity)) {
            RunPollLoop();
            /* Quit is sure now (a draft was given up first): the icon goes
             * at once, before anything else is closed. */
            HideTrayIcon();
            KeepNotifySetting(0);
            /* What could not be said before the end, now. */
            if (WarningsPending()) SayPendingWarnings();
            DestroyMainWindow();
        } else {
            HideTrayIcon();
        }
        CloseMailConnection();
    }
    if (startupErrorText[0] != 0) {
        ShowErrorBox(nullptr, startupErrorText);
    }
    /* The tray thread, still running, raises nothing more on it. */
    HANDLE event = requestEvent.exchange(nullptr);
    if (event != nullptr) {
        CloseHandle(event);
    }
    if (instanceMutex != nullptr) {
        CloseHandle(instanceMutex);
    }
    return 1;
}

/* Set while the loop has a dialog up (a notice and what opens from it, or a
 * compose form): a request is then served from inside the dialog's loop. */
static int dialogUp = 0;

/* ---- polls, at every interval, also while a dialog is open -----------------
 *
 * A notice left open over lunch must not still say "1 new mail" after ten
 * more came, and a mail that comes while the user writes must show on the
 * envelope: while a dialog is open the polls go on from inside its loop, on
 * this thread, at the same pace (a timer of the hidden window). Such a poll
 * counts the mail on the envelope and in the open notice's "and N more"
 * line, but opens no second notice over the dialog. A mail whose notice
 * could not come (a dialog was open, or the moment was wrong: NoticeHeldNow)
 * is held, the newest only, and its notice comes, with the count of all
 * that came meanwhile, as soon as nothing is open and the moment is right:
 * at the next poll, when a dialog closes, or when Windows says a setting
 * changed (presentation mode, the lock). */

/* The identifier of the hidden window's timer of polls within a dialog. */
#define DialogPollTimer 1

/* The state of the polls of each mailbox (0 the user's own mail file),
 * the loop's and those within a dialog. */
static PollState pollStates[MailboxesMost];
/* The user's name as the rules compare it with To; empty when not known. */
static char userName[NotesMaxUserName * 3];
/* Set once the user was told that a mailbox could not be opened; cleared
 * when the user changes that mailbox. */
static int openFailureSaid[MailboxesMost];
/* Whether the held notice is of an important sender's mail: it comes also
 * in quiet hours and while Windows holds notices back. */
static int heldImportant = 0;
/* When the next poll is due (a tick count). */
static DWORD pollDue = 0;
/* The newest mail whose notice is held, owned here; null when none. */
static MailSummary* heldSummary = nullptr;
/* The mail of the last Windows notification, for its click; owned here. */
static MailSummary* balloonSummary = nullptr;
/* Set when Windows said that a setting changed: the moment may be right
 * now for a held notice. */
static int momentChanged = 0;

/* Arms the timer of the hidden window for the poll due next, for as long as
 * a dialog is open. */
static void ArmDialogPoll(void) {
    int32_t left = (int32_t)(pollDue - GetTickCount());
    SetTimer(mainWindow, DialogPollTimer, left > 10 ? (UINT)left : 10, nullptr);
}

/* ---- the other mail files ------------------------------------------------ */

/* Opens the mail file of mailbox `mailbox` (1 to OtherMailboxesMost) as
 * the settings name it, with its poll state taken up afresh (its own kept
 * mark, when the file is the one it was kept for). A failure is said once
 * in the run, in its own words, and the others go on: the next poll tries
 * again. Returns 1 when it is open. */
static int OpenWatchedMailbox(int mailbox) {
    const WatchedMailbox& box = settings.others[mailbox - 1];
    ConnectionStep step;
    NotesStatus status = OpenOtherMailbox(mailbox, box.server, box.file, &step);
    if (status == NotesOk) {
        pollStates[mailbox] = NewPollState();
        pollStates[mailbox].mailbox = mailbox;
        ResumePollState(&pollStates[mailbox], settings.announceMissed);
        return 1;
    }
    if (openFailureSaid[mailbox]) return 0;
    openFailureSaid[mailbox] = 1;
    char where[2 * ConnectionNameLimit + 8], reason[ErrorTextBufferSize];
    char text[ErrorTextBufferSize + 1024];
    if (box.server[0] != '\0')
        snprintf(where, sizeof where, "%s!!%s", box.server, box.file);
    else
        snprintf(where, sizeof where, "%s", box.file);
    WriteUiStatusText(status, reason, sizeof reason);
    FormatUiText(text, sizeof text, IDS_MAILBOX_NOT_OPENED, box.label, where, reason);
    SayLater(text);
    return 0;
}

/* Whether `a` and `b` name the same mail file. */
static int SameMailFile(const WatchedMailbox& a, const WatchedMailbox& b) {
    return strcmp(a.server, b.server) == 0 && strcmp(a.file, b.file) == 0;
}

/* After the settings changed from `before`: a mailbox gone or moved to
 * another file is closed, and one that came or moved is opened. */
static void FollowWatchedMailboxes(const NotifierSettings* before) {
    for (int mailbox = 1; mailbox <= OtherMailboxesMost; mailbox++) {
        const WatchedMailbox& was = before->others[mailbox - 1];
        const WatchedMailbox& now = settings.others[mailbox - 1];
        if (SameMailFile(was, now) && (now.file[0] == '\0' || MailboxDatabase(mailbox) != 0))
            continue;
        CloseOtherMailbox(mailbox);
        openFailureSaid[mailbox] = 0;
        if (now.file[0] != '\0') OpenWatchedMailbox(mailbox);
    }
}

/* One poll of mailbox `mailbox`, opening it first when it could not be
 * opened before. A new mail is counted on the envelope at once; its notice
 * is held (heldSummary) unless the open notice counts it or the user's
 * rules keep it quiet. */
static void PollMailbox(int mailbox) {
    if (mailbox > 0) {
        if (settings.others[mailbox - 1].file[0] == '\0') return;
        if (MailboxDatabase(mailbox) == 0 && !OpenWatchedMailbox(mailbox)) return;
    }
    /* A poll that fails is quiet: the next one tries again. */
    MailSummary* summary = nullptr;
    CheckInbox(&pollStates[mailbox], &summary);
    if (summary == nullptr) return;
    /* Counted before the notice, which tells how many came. */
    CountNewMails(pollStates[mailbox].arrived, summary->from,
                  summary->hasPosted ? &summary->posted : nullptr, mailbox);
    MailVerdict verdict = JudgeMail(&settings, summary, userName);
    /* The open notice says that it came; one kept quiet only counts; an
     * important sender's held mail is not put aside for another's. */
    if (FollowNewMailCount() || verdict == MailCountedOnly ||
        (heldSummary != nullptr && heldImportant && verdict != MailImportant)) {
        FreeMailSummary(summary);
        return;
    }
    FreeMailSummary(heldSummary);
    heldSummary = summary;
    heldImportant = verdict == MailImportant;
}

/* One poll of every mailbox, due now. */
static void PollNow(void) {
    pollDue = GetTickCount() + pollCycle;
    if (notifyActive.load() == 0) return;
    KeepMarksAgainstOthers();
    for (int mailbox = 0; mailbox < MailboxesMost; mailbox++) PollMailbox(mailbox);
}

/* Runs the notice of the held mail when nothing is open and the moment is
 * right, again while another is held when it ends. A held mail that the
 * user has looked at meanwhile (the envelope clicked, the client opened)
 * needs no notice, nor does one held while notification was switched off. */
static void ShowHeldNotice(void) {
    while (heldSummary != nullptr && !dialogUp) {
        if (WaitingNewMails() == 0 || notifyActive.load() == 0) {
            FreeMailSummary(heldSummary);
            heldSummary = nullptr;
            return;
        }
        int important = heldImportant;
        if (!important && NoticeHeldNow(&settings) != NoticeWelcome) return;
        MailSummary* summary = heldSummary;
        heldSummary = nullptr;
        heldImportant = 0;
        if (settings.showAsBalloon) {
            /* Windows shows it, holds it back when it must, and says when
             * it is clicked (mailViewRequested). */
            ShowMailBalloon(summary->from, summary->subject, WaitingNewMails(), settings.playSound,
                            important);
            FreeMailSummary(balloonSummary);
            balloonSummary = summary;
            return;
        }
        dialogUp = 1;
        ArmDialogPoll();
        ShowArrivalDialog(summary);
        KillTimer(mainWindow, DialogPollTimer);
        dialogUp = 0;
        FreeMailSummary(summary);
    }
}

/* Runs one of the tray's dialogs (`run`) with the polls going on within it,
 * then shows a notice held meanwhile. */
static void RunDialogWithPolls(void (*run)(void)) {
    dialogUp = 1;
    ArmDialogPoll();
    run();
    KillTimer(mainWindow, DialogPollTimer);
    dialogUp = 0;
}

/* The Quick view of the mail whose notification was clicked, once. */
static void ViewBalloonMail(void) {
    MailSummary* summary = balloonSummary;
    balloonSummary = nullptr;
    if (summary != nullptr) ShowMailQuickView(summary);
    FreeMailSummary(summary);
}

/* The tray's Compose, as the loop serves it. */
static void ComposeNewMail(void) {
    ComposeMail(nullptr);
}

/* A request that came while a dialog is up, served at once. Quit takes down
 * every open dialog and box (a WM_QUIT ends each modal loop, which passes
 * it on) once nothing written would be lost; the loop then ends as it
 * would between polls. Compose opens the form over the dialog, or brings
 * the open form to the front. Between polls the loop serves the request
 * itself. */
static void ServeRequestInDialog(void) {
    if (!dialogUp) {
        return;
    }
    if (quitRequested.load() != 0) {
        if (!AgreeToQuitWithDraft()) {
            quitRequested.store(0); /* the user keeps the draft: no quit */
            return;
        }
        PostQuitMessage(0);
        return;
    }
    if (composeRequested.load() != 0) {
        composeRequested.store(0);
        ComposeMail(nullptr);
    }
    if (settingsRequested.load() != 0) {
        settingsRequested.store(0);
        EditAndKeepSettings();
    }
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == RequestMessage) {
        ServeRequestInDialog();
        return 0;
    }
    if (message == WM_TIMER && wParam == DialogPollTimer) {
        /* A poll due while a dialog is open; the next one a cycle later. */
        if (dialogUp && quitRequested.load() == 0 && mailConnection.mailFileDb != 0)
            PollNow();
        else
            pollDue = GetTickCount() + pollCycle; /* no poll now: the next one a cycle on */
        if (dialogUp)
            ArmDialogPoll();
        else
            KillTimer(window, DialogPollTimer);
        return 0;
    }
    if (message == WM_SETTINGCHANGE) {
        /* Presentation mode or the lock may have changed: a held notice
         * may come (the loop looks, outside any dialog). */
        momentChanged = 1;
        return 0;
    }
    /* A written draft holds the session back from the compose form itself,
     * whose caption Windows shows beside the reason; this window, hidden
     * and untitled, lets the session end (DefWindowProc). */
    if (message == WM_ENDSESSION && wParam != 0) {
        quitRequested.store(1);
        HideTrayIconAtSessionEnd();
        KeepNotifySetting(1);
        CloseMailConnection();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int CreateMainWindow(HINSTANCE instance, char* errorText, uint32_t errorCapacity) {
    WNDCLASSA windowClass = {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_ACTIVE));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    /* The system's window colour, as every colour of the program: a high
     * contrast theme makes it black. */
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = MainWindowClass;
    RegisterClassA(&windowClass); /* a class left from before serves as well */

    /* Not topmost: every dialog it owns would be, and stay above the user's
     * programs; the notice makes itself topmost on its own. */
    mainWindow = CreateWindowExA(0, MainWindowClass, nullptr, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                 instance, nullptr);
    if (mainWindow != nullptr) {
        requestWindow.store(mainWindow);
        return 1;
    }
    char code[16];
    std::snprintf(code, sizeof code, "%lu", (unsigned long)GetLastError());
    FormatUiText(errorText, (size_t)errorCapacity + 1, IDS_WINDOWS_ERROR, code);
    return 0;
}

/* Destroys the hidden main window, if there is one, and forgets it. */
void DestroyMainWindow(void) {
    requestWindow.store(nullptr);
    if (mainWindow != nullptr) {
        DestroyWindow(mainWindow);
    }
    mainWindow = nullptr;
}

HANDLE StartTrayThread(void) {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, TrayThreadMain, ready, 0, nullptr);
    if (thread == nullptr) {
        if (ready != nullptr) {
            CloseHandle(ready);
        }
        return nullptr;
    }
    CloseHandle(thread);
    return ready;
}

void WaitForTrayReady(HANDLE ready) {
    if (ready == nullptr) {
        return;
    }
    if (WaitForSingleObject(ready, TrayReadyWaitMilliseconds) == WAIT_OBJECT_0) {
        CloseHandle(ready);
    }
}

/* Hands every message waiting for the main thread to its window. */
static void DispatchWaitingMessages(void) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

/* Whether the tray asked for Quit, Compose or Settings, or a held notice
 * may come since Windows changed a setting. */
static int Requested(void) {
    return quitRequested.load() != 0 || composeRequested.load() != 0 ||
           settingsRequested.load() != 0 || mailViewRequested.load() != 0 ||
           (momentChanged && heldSummary != nullptr);
}

/* Sleeps until the tick count `due` or until the tray raises a request,
 * whichever comes first, answering at once every message sent or posted to
 * the main thread meanwhile (a broadcast of the shell or an installer, the
 * end of the session). Returns 1 when the moment has come, 0 for a
 * request. Without the tray's event the flags are looked at every
 * RequestFallbackMilliseconds; a wait that fails is made up by a sleep of
 * the same length. */
static int WaitUntilDue(DWORD due) {
    for (;;) {
        if (Requested()) {
            return 0;
        }
        /* The tick count wraps every 49.7 days: the distance is what counts. */
        int32_t left = (int32_t)(due - GetTickCount());
        if (left <= 0) {
            return 1;
        }
        HANDLE event = requestEvent.load();
        DWORD count = event != nullptr ? 1 : 0;
        DWORD wait = (DWORD)left;
        if (count == 0 && wait > RequestFallbackMilliseconds) {
            wait = RequestFallbackMilliseconds;
        }
        DWORD result =
            MsgWaitForMultipleObjects(count, count ? &event : nullptr, FALSE, wait, QS_ALLINPUT);
        if (result == WAIT_TIMEOUT && wait == (DWORD)left) {
            /* The whole wait is over: the moment has come, even when the
             * tick count, coarser than the wait, says a millisecond more
             * (another wait for it would be a wakeup for nothing). */
            return 1;
        }
        if (result == WAIT_OBJECT_0 + count) {
            DispatchWaitingMessages();
        } else if (result == WAIT_FAILED) {
            Sleep(wait < RequestFallbackMilliseconds ? wait : RequestFallbackMilliseconds);
        }
    }
}

void RunPollLoop(void) {
    /* Opened at the start to say at once when it cannot be; the icon is on
     * its way now, and nothing is sent yet. */
    LetMailBoxGo();
    pollStates[0] = NewPollState();
    ResumePollState(&pollStates[0], settings.announceMissed);
    if (ReadUserName(userName, sizeof userName) != NotesOk) userName[0] = '\0';
    for (int mailbox = 1; mailbox <= OtherMailboxesMost; mailbox++) {
        openFailureSaid[mailbox] = 0;
        if (settings.others[mailbox - 1].file[0] != '\0') OpenWatchedMailbox(mailbox);
    }
    heldSummary = nullptr;
    heldImportant = 0;
    balloonSummary = nullptr;
    momentChanged = 0;
    mailViewRequested.store(0);

    pollDue = GetTickCount() + pollCycle;
    if (WarningsPending()) RunDialogWithPolls(SayPendingWarnings);
    for (;;) {
        int due = WaitUntilDue(pollDue);
        /* A switch on the icon is kept at the next wake. */
        KeepNotifySetting(0);
        if (quitRequested.load() != 0) break;
        if (composeRequested.load() != 0) {
            /* Cleared first: a request made while the form is open brings
             * it to the front (ServeRequestInDialog). */
            composeRequested.store(0);
            RunDialogWithPolls(ComposeNewMail);
        } else if (settingsRequested.load() != 0) {
            settingsRequested.store(0);
            RunDialogWithPolls(EditAndKeepSettings);
            /* A new pace counts from now. */
            pollDue = GetTickCount() + pollCycle;
        } else if (mailViewRequested.load() != 0) {
            mailViewRequested.store(0);
            RunDialogWithPolls(ViewBalloonMail);
        } else if (due) {
            PollNow();
        }
        momentChanged = 0;
        ShowHeldNotice();
        if (!dialogUp && WarningsPending()) RunDialogWithPolls(SayPendingWarnings);
        /* The next poll a whole cycle after a notice, so that one that
         * stayed open a while is not followed at once by the next. */
        if (due) pollDue = GetTickCount() + pollCycle;
    }
    FreeMailSummary(heldSummary);
    heldSummary = nullptr;
    FreeMailSummary(balloonSummary);
    balloonSummary = nullptr;
}
