/*
 * tray.cpp: the tray thread. It owns a hidden tool window that receives the
 * notification-area icon's mouse events and the context menu's commands,
 * shows the icon whose image and tip say whether notification is on and
 * whether new mail is waiting (once the frame has said that the start
 * succeeded), and steers the main thread only through the request flags.
 *
 * Nothing here calls the Notes library or shows a dialog; its own failures
 * are shown in plain "Error" message boxes that block this thread alone.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mail/mail.h"
#include "res/resource.h"
#include "ui/internal.h"

/* The shell's tip field, terminator included. */
#define TrayTipBufferSize 128
#define TrayWindowClass "Corvane_UserInterface"
#define TrayWindowName "Corvane_UserInterface_wnd"

/* Posted to the tray window when the new mails' count changed; lParam is
 * an owned record of the newest mail, or 0. */
#define TrayNewsMessage 0x807C /* WM_APP + 0x7C */

/* Posted to the tray window with an owned TrayNews whose labels name the
 * mailboxes watched now. */
#define TrayLabelsMessage 0x807E /* WM_APP + 0x7E */

/* Posted to the tray window with an owned TrayBalloon: new mail shown as
 * the icon's Windows notification. */
#define TrayBalloonMessage 0x807D /* WM_APP + 0x7D */

/* A notification's texts, made on the main thread, and its flags. */
struct TrayBalloon {
    char title[64];
    char text[256];
    DWORD flags;
};

/* Posted by the tray window to itself for a right click or the menu key:
 * the menu, at the place in wParam when lParam is 1, else at the pointer. */
#define TrayOpenMenuMessage 0x807B /* WM_APP + 0x7B */

/* The shell takes the whole notification record (the icon asks for the
 * version 4 events) and the oldest layout of the menu item record: eleven
 * 32-bit fields up to the text and its length, 44 bytes on 32-bit Windows;
 * 64-bit builds take the same layout with their wider handles. */
static_assert(sizeof(void*) != 4 || TrayMenuItemRecordSize == 44,
              "the menu item record must be 44 bytes with 32-bit pointers");
static_assert(TrayMenuItemRecordSize <= sizeof(MENUITEMINFOA),
              "the menu item record is a prefix of MENUITEMINFOA");
static_assert(sizeof(((NOTIFYICONDATAA*)nullptr)->szTip) == TrayTipBufferSize,
              "the tip fills the record's 128-character field");
static_assert(sizeof(((NOTIFYICONDATAA*)nullptr)->szInfo) ==
                      sizeof(((TrayBalloon*)nullptr)->text) &&
                  sizeof(((NOTIFYICONDATAA*)nullptr)->szInfoTitle) ==
                      sizeof(((TrayBalloon*)nullptr)->title),
              "the notification's texts fill the record's fields");

TrayState trayState;
std::atomic<uint32_t> newMailCount{0};
std::atomic<uint32_t> mailboxNewMails[MailboxesMost];
SharedFlag tipTellsCount{1};

/* The message the shell broadcasts when it has (re)started and every icon
 * must be added again; 0 until registered, or when registration failed. */
static UINT taskbarCreatedMessage;

/* Whether the shell gives the icon its version 4 events (NIN_SELECT for a
 * click, and Space or Enter; WM_CONTEXTMENU for a right click, the menu key
 * and Shift+F10), else only mouse messages. The tray thread's own. */
static int iconGivesEvents;

static void ShowTrayMenu(HWND window);
static void ShowTrayMenuAt(HWND window, POINT at);
static void ToggleActive(HWND window);

/* What the main thread told of the newest mail (TrayNewsMessage): who sent
 * it and when, as shown, and the labels of the mailboxes then watched
 * (all empty while only the user's own is). The tray thread's own. */
struct TrayNews {
    char sender[TrayTipBufferSize];
    char when[64];
    char labels[MailboxesMost][MailboxLabelSize];
};
static TrayNews newestMail;

/* The labels of the mailboxes watched now, as the dialogs and the tip name
 * them; all empty while only the user's own is watched. Main thread. */
static char mailboxLabels[MailboxesMost][MailboxLabelSize];

/* Builds the notification record for the icon of `window`: `flags` selects
 * what the shell reads, `callbackMessage` and `icon` fill their fields, and
 * the tip is `tip` (empty when null). The whole structure is cleared first,
 * whatever its size on this platform. */
static NOTIFYICONDATAA MakeNotifyRecord(HWND window, UINT flags, UINT callbackMessage, HICON icon,
                                        const char* tip) {
    NOTIFYICONDATAA record = {};
    record.cbSize = TrayNotifyRecordSize;
    record.hWnd = window;
    record.uID = TrayIconId;
    /* With version 4 the shell shows the standard tip only when asked. */
    record.uFlags = (flags & NIF_TIP) != 0 ? flags | NIF_SHOWTIP : flags;
    record.uCallbackMessage = callbackMessage;
    record.hIcon = icon;
    if (tip != nullptr) {
        snprintf(record.szTip, sizeof record.szTip, "%s", tip);
    }
    return record;
}

/* The image that says whether notification is on now, and whether new
 * mail is waiting. */
static HICON CurrentIcon(void) {
    if (notifyActive.load() == 0) return trayState.inactiveIcon;
    return newMailCount.load() != 0 ? trayState.waitingIcon : trayState.activeIcon;
}

/* Adds to the tip in `out` (outSize bytes) a line for each watched mailbox
 * with mail waiting, while they fit whole; nothing while only the user's
 * own is watched. */
static void AddMailboxCounts(char* out, size_t outSize) {
    for (int mailbox = 0; mailbox < MailboxesMost; mailbox++) {
        const char* label = newestMail.labels[mailbox];
        uint32_t waiting = mailboxNewMails[mailbox].load();
        if (label[0] == '\0' || waiting == 0) continue;
        char number[16], line[TrayTipBufferSize];
        if (waiting > MailCountShownMost)
            snprintf(number, sizeof number, "%u+", (unsigned)MailCountShownMost);
        else
            snprintf(number, sizeof number, "%u", (unsigned)waiting);
        FormatUiText(line, sizeof line, IDS_TIP_IN, number, label);
        size_t used = strlen(out), length = strlen(line);
        if (used + length >= outSize) return;
        memcpy(out + used, line, length + 1);
    }
}

/* The tip that says how things are now into `out` (outSize bytes): the
 * program's name, and whether notices are off or how many new mails are
 * waiting, the last from whom and when. */
static void WriteTrayTip(char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return;
    uint32_t count = newMailCount.load();
    if (notifyActive.load() == 0) {
        LoadUiText(IDS_TIP_OFF, out, outSize);
        return;
    }
    if (count == 0 || tipTellsCount.load() == 0) {
        LoadUiText(IDS_APP_NAME, out, outSize);
        return;
    }
    const char* sender = newestMail.sender;
    if (sender[0] == '\0') {
        FormatCountText(out, outSize, IDS_TIP_ONE, count);
        AddMailboxCounts(out, outSize);
        return;
    }
    char at[80] = "";
    if (newestMail.when[0] != '\0') FormatUiText(at, sizeof at, IDS_TIP_AT, newestMail.when);
    /* The sender gets what the rest leaves, cut at a whole letter and
     * marked when that is not all of the name. */
    char rest[TrayTipBufferSize * 2];
    FormatCountText(rest, sizeof rest, IDS_TIP_ONE_FROM, count, "", at);
    size_t fixed = strlen(rest);
    size_t room = outSize - 1 > fixed ? outSize - 1 - fixed : 0;
    size_t length = strlen(sender);
    char shown[TrayTipBufferSize];
    if (length <= room && length < sizeof shown) {
        memcpy(shown, sender, length + 1);
    } else {
        char mark[8];
        CutMark(mark);
        size_t markLength = strlen(mark);
        size_t keep = room > markLength ? room - markLength : 0;
        if (keep > sizeof shown - markLength - 1) keep = sizeof shown - markLength - 1;
        keep = WholeLettersWithin(GetACP(), sender, length, keep);
        memcpy(shown, sender, keep);
        memcpy(shown + keep, mark, markLength + 1);
    }
    FormatCountText(out, outSize, IDS_TIP_ONE_FROM, count, shown, at);
    AddMailboxCounts(out, outSize);
}

/* Tells the shell the image and tip that say how things are now. A
 * refusal is not reported: the icon stays as it was. */
static void ShowTrayState(HWND window) {
    char tip[TrayTipBufferSize];
    WriteTrayTip(tip, sizeof tip);
    NOTIFYICONDATAA record = MakeNotifyRecord(window, NIF_ICON | NIF_TIP, 0, CurrentIcon(), tip);
    Shell_NotifyIconA(NIM_MODIFY, &record);
}

/* Adds the icon of `window` with its callback message, tip and the current
 * image. Returns the shell's result: nonzero when the icon was added. */
static BOOL AddTrayIcon(HWND window) {
    char tip[TrayTipBufferSize];
    WriteTrayTip(tip, sizeof tip);
    NOTIFYICONDATAA record = MakeNotifyRecord(window, NIF_MESSAGE | NIF_ICON | NIF_TIP,
                                              TrayCallbackMessage, CurrentIcon(), tip);
    if (!Shell_NotifyIconA(NIM_ADD, &record)) return FALSE;
    /* With version 4 the keyboard reaches the icon too; a shell that has no
     * such version sends the mouse messages alone. */
    NOTIFYICONDATAA version = MakeNotifyRecord(window, 0, 0, nullptr, nullptr);
    version.uVersion = NOTIFYICON_VERSION_4;
    iconGivesEvents = Shell_NotifyIconA(NIM_SETVERSION, &version) ? 1 : 0;
    return TRUE;
}

/* Removes the icon of `window`. Returns the shell's result. */
static BOOL RemoveTrayIcon(HWND window) {
    NOTIFYICONDATAA record = MakeNotifyRecord(window, NIF_ICON, 0, trayState.inactiveIcon, nullptr);
    return Shell_NotifyIconA(NIM_DELETE, &record);
}

/* Adds the icon, once, when the frame has given its word; a failure is
 * told in its own box. Runs on the tray thread. */
static void ShowIconOnce(HWND window) {
    if (trayState.iconWanted.load() == 0 || trayState.iconShown.exchange(1) != 0) return;
    /* The frame sets notification as the user left it before its word, so
     * the first image already says whether it is on. */
    if (!AddTrayIcon(window)) {
        ShowErrorTextBox(nullptr, IDS_TRAY_ADD_FAILED);
        return;
    }
    /* The word taken back while the icon was being added: whichever of the
     * two threads comes second takes it away. */
    if (trayState.iconWanted.load() == 0 && trayState.iconShown.exchange(0) != 0)
        RemoveTrayIcon(window);
}

void ShowTrayIcon(void) {
    /* Both sides store, then look at what the other stored: whichever comes
     * second sees the first, so the icon is never left waiting. */
    trayState.iconWanted.store(1);
    HWND window = trayState.windowReady.load();
    if (window != nullptr) PostMessageA(window, TrayShowIconMessage, 0, 0);
}

/* Takes the icon away; returns 0 when the shell refused to remove a shown
 * icon. */
static int TakeIconAway(void) {
    /* A tray window not ready yet will find the word taken back. A shown
     * icon is taken away from this thread: the shell takes a removal from
     * any thread, and the tray thread may be busy yet (under Wine, closing
     * the menu just used for Quit keeps it for a second or two). */
    trayState.iconWanted.store(0);
    HWND window = trayState.windowReady.load();
    return window == nullptr || trayState.iconShown.exchange(0) == 0 || RemoveTrayIcon(window);
}

void HideTrayIcon(void) {
    if (!TakeIconAway()) ShowErrorTextBox(nullptr, IDS_TRAY_DELETE_FAILED);
}

void HideTrayIconAtSessionEnd(void) {
    TakeIconAway();
}

/* Tells the frame, through `ready` (null: nobody waits), that the setup
 * is over, well or not: from now on the main thread may make windows. */
static void SetupOver(HANDLE ready) {
    if (ready != nullptr) {
        SetEvent(ready);
    }
}

/* Shows the box of a setup step that failed (its text's id); then the
 * setup is over. */
static DWORD SetupFailed(HANDLE ready, int textId) {
    ShowErrorTextBox(nullptr, textId);
    SetupOver(ready);
    return 0;
}

/* The image `id` at the size of the notification area's icons (16 pixels
 * at 96 DPI, 24 at 144): each size is drawn of its own, so that the shell
 * need not scale a larger one. Kept for the life of the process. */
static HICON LoadTrayImage(int id) {
    return (HICON)LoadImageA(appInstance, MAKEINTRESOURCEA(id), IMAGE_ICON,
                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                             LR_DEFAULTCOLOR);
}

/* Shows `balloon` as the notification of the icon of `window`, with the
 * envelope as its own icon (loaded once, at the size of large icons). A
 * shell that shows none says nothing back: the envelope still shows the
 * mail waiting. */
static void ShowBalloon(HWND window, const TrayBalloon* balloon) {
    if (trayState.balloonIcon == nullptr)
        trayState.balloonIcon = (HICON)LoadImageA(appInstance, MAKEINTRESOURCEA(IDI_ACTIVE),
                                                  IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                  GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR);
    NOTIFYICONDATAA record = MakeNotifyRecord(window, NIF_INFO, 0, nullptr, nullptr);
    memcpy(record.szInfoTitle, balloon->title, sizeof record.szInfoTitle);
    memcpy(record.szInfo, balloon->text, sizeof record.szInfo);
    record.dwInfoFlags = balloon->flags;
    if (trayState.balloonIcon == nullptr)
        record.dwInfoFlags &= ~(DWORD)(NIIF_USER | NIIF_LARGE_ICON);
    record.hBalloonIcon = trayState.balloonIcon;
    Shell_NotifyIconA(NIM_MODIFY, &record);
}

void ShowMailBalloon(const char* sender, const char* subject, uint32_t waiting, int withSound,
                     int important) {
    TrayBalloon* balloon = (TrayBalloon*)calloc(1, sizeof(TrayBalloon));
    if (balloon == nullptr) return; /* the envelope still says that mail waits */
    LoadUiText(IDS_BALLOON_TITLE, balloon->title, sizeof balloon->title);
    char more[128] = "";
    if (waiting >= 2) {
        char count[120];
        snprintf(more, sizeof more, "\n%s",
                 FormatCountText(count, sizeof count, IDS_MORE_ONE, waiting - 1));
    }
    FormatUiText(balloon->text, sizeof balloon->text, IDS_BALLOON_TEXT, sender ? sender : "",
                 subject ? subject : "", more);
    /* Windows holds it back in quiet time and "do not disturb", but for an
     * important sender's mail, which the user wants to see at any time;
     * its own sound comes with it unless the user switched the sound off. */
    balloon->flags = NIIF_USER | NIIF_LARGE_ICON | (important ? 0 : NIIF_RESPECT_QUIET_TIME) |
                     (withSound ? 0 : NIIF_NOSOUND);
    HWND window = trayState.windowReady.load();
    if (window == nullptr || !PostMessageA(window, TrayBalloonMessage, 0, (LPARAM)balloon))
        free(balloon);
}

DWORD WINAPI TrayThreadMain(LPVOID readyEvent) {
    HANDLE ready = (HANDLE)readyEvent;
    taskbarCreatedMessage = RegisterWindowMessageA("TaskbarCreated");

    WNDCLASSA windowClass = {};
    windowClass.style = CS_GLOBALCLASS | CS_DBLCLKS;
    windowClass.lpfnWndProc = TrayWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = appInstance;
    windowClass.hIcon = nullptr;
    windowClass.hCursor = nullptr;
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = TrayWindowClass;
    if (RegisterClassA(&windowClass) == 0) {
        return SetupFailed(ready, IDS_TRAY_CLASS_FAILED);
    }

    trayState.window = CreateWindowExA(WS_EX_TOOLWINDOW, TrayWindowClass, TrayWindowName, WS_POPUP,
                                       0, 0, 0, 0, nullptr, nullptr, appInstance, nullptr);
    if (trayState.window == nullptr) {
        return SetupFailed(ready, IDS_TRAY_WINDOW_FAILED);
    }

    trayState.activeIcon = LoadTrayImage(IDI_ACTIVE);
    if (trayState.activeIcon == nullptr) {
        return SetupFailed(ready, IDS_TRAY_ICON_FAILED);
    }
    trayState.inactiveIcon = LoadTrayImage(IDI_INACTIVE);
    if (trayState.inactiveIcon == nullptr) {
        return SetupFailed(ready, IDS_TRAY_ICON_FAILED);
    }
    trayState.waitingIcon = LoadTrayImage(IDI_WAITING);
    if (trayState.waitingIcon == nullptr) {
        return SetupFailed(ready, IDS_TRAY_ICON_FAILED);
    }

    trayState.menuOpen = 0;
    trayState.windowReady.store(trayState.window);
    SetupOver(ready);
    ShowIconOnce(trayState.window);

    /* Only WM_QUIT (0) ends the loop, and nobody posts it; -1 means the call
     * itself failed and left the record unfilled, so it is not dispatched.
     * The icons go with the process. */
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        DispatchMessageA(&message);
    }
    return 0;
}

/* Runs the chosen menu command `commandId` (the whole 32-bit wParam of the
 * WM_COMMAND) for the tray window `window`. Ids that are no command of the
 * menu do nothing. */
static void RunTrayCommand(HWND window, uint32_t commandId) {
    switch (commandId) {
    case IDM_TRAY_COMPOSE: RaiseRequest(composeRequested); break;
    case IDM_TRAY_OPEN_MAIL:
        if (LaunchNotesMail()) NewMailsLookedAt();
        break;
    case IDM_TRAY_TOGGLE: ToggleActive(window); break;
    case IDM_TRAY_QUIT: RequestQuit(window); break;
    case IDM_TRAY_SETTINGS: RaiseRequest(settingsRequested); break;
    default: break;
    }
}

LRESULT CALLBACK TrayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KILLFOCUS) {
        trayState.menuOpen = 0;
    } else if (message == WM_COMMAND) {
        if (trayState.menuOpen != 0) {
            trayState.menuOpen = 0;
            RunTrayCommand(window, (uint32_t)wParam);
        }
    } else if (message == TrayCallbackMessage) {
        if (iconGivesEvents) {
            /* The event in the low word, the icon in the high one; the place
             * (the pointer's, or the icon's for the keyboard) in wParam. */
            UINT event = LOWORD(lParam);
            if (event == NIN_SELECT || event == NIN_KEYSELECT) {
                ToggleActive(window);
            } else if (event == NIN_BALLOONUSERCLICK) {
                RaiseRequest(mailViewRequested);
            } else if (event == WM_CONTEXTMENU) {
                PostMessageA(window, TrayOpenMenuMessage, wParam, 1);
            }
        } else if (lParam == NIN_BALLOONUSERCLICK) {
            RaiseRequest(mailViewRequested);
        } else if (lParam == WM_LBUTTONDOWN) {
            ToggleActive(window);
        } else if (lParam == WM_RBUTTONDOWN) {
            PostMessageA(window, TrayOpenMenuMessage, 0, 0);
        }
    } else if (message == TrayOpenMenuMessage) {
        /* The menu's own loop runs here, after the shell's message has been
         * answered: run inside it, it would hold the shell (under Wine the
         * desktop's keyboard with it, so that the menu got no key). */
        if (lParam != 0) {
            POINT at = {GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)};
            ShowTrayMenuAt(window, at);
        } else {
            ShowTrayMenu(window);
        }
    } else if (message == TrayShowIconMessage) {
        ShowIconOnce(window);
    } else if (message == TrayBalloonMessage) {
        TrayBalloon* balloon = (TrayBalloon*)lParam;
        if (balloon != nullptr && trayState.iconShown.load() != 0) ShowBalloon(window, balloon);
        free(balloon);
    } else if (message == TrayNewsMessage) {
        /* Word of a newer mail (owned, passed in lParam), or of mails
         * looked at (0): the icon and tip follow. */
        TrayNews* news = (TrayNews*)lParam;
        if (news != nullptr) {
            newestMail = *news;
            free(news);
        }
        if (trayState.iconShown.load() != 0) ShowTrayState(window);
    } else if (message == TrayLabelsMessage) {
        /* The mailboxes watched now (an owned record in lParam). */
        TrayNews* news = (TrayNews*)lParam;
        if (news != nullptr) {
            memcpy(newestMail.labels, news->labels, sizeof newestMail.labels);
            free(news);
        }
        if (trayState.iconShown.load() != 0) ShowTrayState(window);
    } else if (taskbarCreatedMessage != 0 && message == taskbarCreatedMessage) {
        /* A new shell knows no icons. After Quit the icon stays away: the
         * process is on its way out; before the frame's word it is not there
         * yet. A failure here has nobody to tell. */
        if (quitRequested.load() == 0 && trayState.iconShown) {
            AddTrayIcon(window);
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

/* Shows the context menu of `window` at the cursor, its third item saying
 * what choosing it would do, and runs the command chosen from it. The menu
 * is flagged open only while it is on screen. Does nothing while the menu is
 * flagged open or when the menu cannot be loaded. */
static void ShowTrayMenu(HWND window) {
    if (trayState.menuOpen != 0) {
        return;
    }
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    ShowTrayMenuAt(window, cursor);
}

static void ShowTrayMenuAt(HWND window, POINT cursor) {
    if (trayState.menuOpen != 0) {
        return;
    }
    HMENU menu = LoadMenuA(appInstance, MAKEINTRESOURCEA(IDM_TRAY));
    if (menu == nullptr) {
        return;
    }
    HMENU popup = GetSubMenu(menu, 0);
    if (popup == nullptr) {
        /* A menu without its popup has nothing to show; flagging it open
         * would only block the next right clicks. */
        DestroyMenu(menu);
        return;
    }
    trayState.menuOpen = 1;
    /* Where the keyboard goes back once what the menu opens is closed. */
    NoteKeyboardHome();
    /* Without the foreground the menu would not close when the user clicks
     * elsewhere. */
    SetForegroundWindow(window);

    char label[64];
    LoadUiText(notifyActive.load() != 0 ? IDS_MENU_DEACTIVATE : IDS_MENU_ACTIVATE, label,
               sizeof label);
    MENUITEMINFOA item = {};
    item.cbSize = TrayMenuItemRecordSize;
    item.fMask = MIIM_TYPE;
    item.fType = MFT_STRING;
    item.fState = 0;
    item.dwTypeData = label; /* only read by the call */
    item.cch = (UINT)strlen(label);
    SetMenuItemInfoA(popup, 2, TRUE, &item);

    /* The choice comes back from the call itself, so that the menu is over
     * whatever happened once it returns: dismissed with Escape, a click
     * elsewhere or a second right click, the flag is cleared here and the
     * next right click opens the menu again. */
    UINT chosen = (UINT)TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                       cursor.x, cursor.y, 0, window, nullptr);
    trayState.menuOpen = 0;
    /* Lets the menu's own loop end before the next one starts, else the
     * next menu may close as soon as it opens. */
    PostMessageA(window, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (chosen != 0) {
        RunTrayCommand(window, chosen);
    }
    /* A keyboard user goes on in the notification area when nothing else
     * takes the keyboard: the menu dismissed, or notification switched. */
    if (iconGivesEvents && (chosen == 0 || chosen == IDM_TRAY_TOGGLE)) {
        NOTIFYICONDATAA record = MakeNotifyRecord(window, 0, 0, nullptr, nullptr);
        Shell_NotifyIconA(NIM_SETFOCUS, &record);
    }
}

/* Switches notification on or off and shows the matching image and tip on
 * the icon of `window`. A failed swap is not reported; the flag stays
 * changed. */
static void ToggleActive(HWND window) {
    uint16_t nowActive = notifyActive.load() == 0 ? 1 : 0;
    notifyActive.store(nowActive);
    ShowTrayState(window);
}

void CountNewMails(uint32_t count, const char* sender, const NotesTimeParts* posted, int mailbox) {
    newMailCount.fetch_add(count);
    if (mailbox >= 0 && mailbox < MailboxesMost) mailboxNewMails[mailbox].fetch_add(count);
    TrayNews* news = (TrayNews*)calloc(1, sizeof(TrayNews));
    if (news == nullptr) return; /* the count is right; the tip tells no name */
    memcpy(news->labels, mailboxLabels, sizeof news->labels);
    if (sender != nullptr) snprintf(news->sender, sizeof news->sender, "%s", sender);
    if (posted != nullptr) FormatMailTimeBrief(posted, news->when, sizeof news->when);
    HWND window = trayState.windowReady.load();
    if (window == nullptr || !PostMessageA(window, TrayNewsMessage, 0, (LPARAM)news)) free(news);
}

uint32_t WaitingNewMails(void) {
    return newMailCount.load();
}

uint32_t WaitingNewMailsIn(int mailbox) {
    return mailbox >= 0 && mailbox < MailboxesMost ? mailboxNewMails[mailbox].load() : 0;
}

void NameMailboxes(const NotifierSettings* settings) {
    memset(mailboxLabels, 0, sizeof mailboxLabels);
    int others = 0;
    for (int slot = 0; slot < OtherMailboxesMost; slot++) {
        const WatchedMailbox& box = settings->others[slot];
        if (box.file[0] == '\0') continue;
        snprintf(mailboxLabels[slot + 1], sizeof mailboxLabels[0], "%s", box.label);
        others++;
    }
    if (others > 0) LoadUiText(IDS_OWN_MAILBOX, mailboxLabels[0], sizeof mailboxLabels[0]);
    /* The tip names them from now; told only when they changed (at the
     * start the tray has none, as while only the user's own is watched). */
    static char toldLabels[MailboxesMost][MailboxLabelSize];
    if (memcmp(toldLabels, mailboxLabels, sizeof toldLabels) == 0) return;
    memcpy(toldLabels, mailboxLabels, sizeof toldLabels);
    TrayNews* news = (TrayNews*)calloc(1, sizeof(TrayNews));
    if (news == nullptr) return;
    memcpy(news->labels, mailboxLabels, sizeof news->labels);
    HWND window = trayState.windowReady.load();
    if (window == nullptr || !PostMessageA(window, TrayLabelsMessage, 0, (LPARAM)news)) free(news);
}

const char* MailboxLabel(int mailbox) {
    return mailbox >= 0 && mailbox < MailboxesMost ? mailboxLabels[mailbox] : "";
}

void NewMailsLookedAt(void) {
    for (auto& waiting : mailboxNewMails) waiting.store(0);
    if (newMailCount.exchange(0) == 0) return;
    RefreshTrayState();
}

void RefreshTrayState(void) {
    HWND window = trayState.windowReady.load();
    if (window != nullptr) PostMessageA(window, TrayNewsMessage, 0, 0);
}

void RequestQuit(HWND window) {
    (void)window;
    RaiseRequest(quitRequested);
}
