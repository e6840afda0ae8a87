/*
 * win32_double.h: the Win32 subset of platform/native/platform.h, done in
 * memory for unit tests.
 *
 * What it gives a test:
 * - a log of every call in order, with its arguments as text;
 * - message boxes answered from a queue the test fills (unanswered: IDOK for
 *   MB_OK boxes, IDNO for MB_YESNO), each recorded with owner, text, caption
 *   and type;
 * - dialogs run for real: DialogBoxParamA calls the dialog procedure with
 *   WM_INITDIALOG and then performs the script queued for that template, step
 *   by step, until EndDialog was called; it returns EndDialog's result.
 *   Control texts are kept per dialog window and control id. Dialogs nest: a
 *   step may open another dialog, whose own script then runs;
 * - Sleep and the waits in virtual time: nothing waits, the clock advances,
 *   and actions the test scheduled for a moment run when the clock passes
 *   it; a wait ends early when an event it waits for is set or, for
 *   MsgWaitForMultipleObjects, when a message is queued. Events are
 *   unnamed, manual-reset or auto-reset (a wait that ends on one clears it);
 * - windows with their window procedures, a scripted message queue for
 *   GetMessageA (empty: WM_QUIT), menus, the notification-area icon;
 * - threads: CreateThread records the start and, unless told otherwise, runs
 *   the routine at once on the calling thread to its end.
 */
#ifndef TESTS_DOUBLES_WIN32_DOUBLE_H
#define TESTS_DOUBLES_WIN32_DOUBLE_H

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "call_log.h"
#include "platform.h"

namespace win32double {

/* One call: the function's name and its arguments as text. Numbers and
 * handles in decimal (a null handle is "0"), texts as given, a null text
 * "(null)", a resource number "#N", an output pointer "out". */
using Call = calllog::Call;

/* The ID of the thread that runs the test: the program's main thread. */
constexpr DWORD MainThreadId = 1;
/* The program's process, and the one of the program the user works in. */
constexpr DWORD ProgramProcessId = 4100;
constexpr DWORD UserProgramProcessId = 5200;

/* Forgets everything and starts the virtual clock at 0. */
void Reset();

/* ---- the log ------------------------------------------------------------- */
const std::vector<Call>& Calls();
std::vector<std::string> CallNames();
int CountCalls(const std::string& name);
/* Where the first call named `name` at or after position `from` is in the
 * log; -1 when there is none. */
int FindCall(const std::string& name, int from = 0);
void ClearCalls();
/* Until Reset, GetTickCount runs `milliseconds` behind the clock of the
 * waits, as Windows' tick count, coarser than its waits, may say a wait of
 * N ms took N - 1. */
void SetTickCountLag(DWORD milliseconds);
/* Until Reset, calls are not logged: for the benchmarks, whose millions of
 * calls would otherwise fill the memory and cost the time of the log. */
void KeepNoLog();

/* ---- Windows' documented rules ------------------------------------------ */
/* The parameter rules of Windows' documentation that the double keeps, for
 * the calls the program makes. A call that breaks one is refused as Windows
 * refuses it (its failing return value and GetLastError's code), recorded,
 * and fails the running test with the rule's text: Wine accepts much of
 * what Windows refuses, so only here does such a fault show. The table with
 * each rule's page is in win32_double.cpp. */
enum class Rule {
    ConvertUnknownCodePage,
    ConvertUnknownFlags,
    ConvertUtf8WideFlags,
    ConvertUtf8DefaultChar,
    ConvertInvalidCharsFlag,
    ConvertUtf8NarrowFlags,
    ConvertEmptyInput,
    ConvertOutputWithoutBuffer,
    ConvertSameBuffer,
    NotifyIconRecordSize,
    NotifyIconFlags,
    NotifyIconTipUnterminated,
    NotifyIconTipSuppressed,
    NotifyIconWindow,
    TrackPopupMenuFlags,
    TrackPopupMenuReserved,
    TrackPopupMenuOwner,
    MessageBoxOwner,
    MessageBoxType,
    DestroyWindowOfOtherThread,
    EndDialogOfOtherThread,
    ShutdownBlockReasonOfOtherThread,
    DllDirectoriesFlags,
    RestartFlags,
    RestartCommandLineTooLong,
    SetFocusOfOtherThread,
    HookNeedsModule,
    SetWindowPosFlags,
    DateFormatFlags,
    PlaySoundModule,
    MsgWaitHandles,
    SharedImageOfOwnSize,
    ComNotInitialized,
    TimerOfOtherThread,
    NotifyIconInfoUnterminated,
    NotifyIconBalloonIcon,
    EndOfRules /* not a rule: the count of them */
};
/* The rule's text, the sentence of Microsoft's documentation that says it,
 * and the page that sentence stands on. */
const char* RuleText(Rule rule);
const char* RuleQuote(Rule rule);
const char* RulePage(Rule rule);
/* The rules broken since Reset, in order. */
const std::vector<Rule>& BrokenRules();
/* For the double's own tests of a rule: until Reset, a broken rule is
 * refused and recorded but fails no test. */
void ExpectBrokenRules();

/* ---- the end of the session ---------------------------------------------- */
/* The reason that blocks the end of the session for `window` (its ASCII
 * letters; others "?"), empty when none. */
std::string ShutdownBlockReason(HWND window);

/* ---- code pages ---------------------------------------------------------- */
/* The code page that CP_ACP stands for, as GetACP gives it (default 1252).
 * The conversions know 1252, 1250, 1251, 1253, 936, 932, 949, 950 and 65001. */
void SetAnsiCodePage(UINT codePage);

/* ---- the shell's folders and shortcuts ----------------------------------- */
/* What SHGetFolderPathA gives for the folder `csidl` until Reset: by default
 * the Startup folders of the user jroe (CSIDL_STARTUP) and of every user
 * (CSIDL_COMMON_STARTUP), and C:\Program Files and C:\Program Files (x86)
 * (CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86); any other folder fails.
 * "" makes it fail. */
void SetShellFolder(int csidl, const std::string& path);
/* A shortcut the program saved through the shell's link object; the file
 * is then there for GetFileAttributesA. */
struct ShortcutRecord {
    std::string path; /* as saved, UTF-16 made UTF-8 */
    std::string target, workingFolder, arguments, description;
};
const std::vector<ShortcutRecord>& SavedShortcuts();
/* A shortcut that is there before the test, as another program or the
 * user made it: its file is there, and the link object loads it. It counts
 * among SavedShortcuts. */
void PutShortcut(const ShortcutRecord& shortcut);
/* COM objects handed out and not released yet; the calling threads' open
 * CoInitializeEx calls. */
int LiveComObjects();
int OpenComApartments();
/* The next save of a shortcut fails with `result`. */
void FailShortcutSave(HRESULT result);

/* ---- the user's locale ---------------------------------------------------- */
/* The user's time zone as minutes east of UTC, and the pictures of the
 * short date and of the time without seconds that the user's locale gives
 * (as Windows spells them: d dd M MM yy yyyy h hh H HH mm ss tt). Default:
 * 0, "M/d/yyyy" and "h:mm tt", as English (United States) in UTC. */
void SetUserLocale(int minutesEastOfUtc, const std::string& shortDate,
                   const std::string& timeWithoutSeconds);
/* The user's locale's own ANSI code page and its time markers (tt), in
 * UTF-8, until Reset (1252, "AM" and "PM"). GetDateFormatA and
 * GetTimeFormatA give their text in that code page unless asked for the
 * process's with LOCALE_USE_CP_ACP. */
void SetUserLocaleLetters(UINT codePage, const std::string& am, const std::string& pm);
/* What GetLocalTime gives until Reset (1 June 2026, 12:00 unless set). */
void SetLocalNow(WORD year, WORD month, WORD day, WORD hour, WORD minute);

/* ---- the user's moment ----------------------------------------------------- */
/* What SHQueryUserNotificationState gives until Reset (QUNS_ACCEPTS_NOTIFICATIONS);
 * 0 makes it fail. */
void SetUserNotificationState(int state);
/* The role and the name (UTF-8) that the accessibility service was given
 * for the client object of `window`; 0 and "" when none (or cleared). */
long AccessibleRoleOf(HWND window);
std::string AccessibleNameOf(HWND window);
/* Sends `message` to the control `control` through the subclass the
 * program set on it (SetWindowSubclass), else to the control itself. */
LRESULT SendThroughSubclass(HWND control, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
/* The windows whose alert event (EVENT_SYSTEM_ALERT) was raised, in order. */
std::vector<HWND> RaisedAlerts();
/* The timers the program has set and not killed: window and id. */
int LiveTimers();

/* ---- failures ------------------------------------------------------------ */
/* The nth call (1 = the next one) of `name` from now on fails: it returns
 * 0 / null / FALSE (GetMessageA and DialogBoxParamA: -1, as on Windows), and
 * GetLastError gives `lastError`. A call that cannot fail (Sleep,
 * GetLastError, DefWindowProcA) or a misspelt name fails the test. */
void FailCall(const std::string& name, int nth, DWORD lastError = 5);
/* Failures set with FailCall that have not happened yet. */
int PendingFailures();

/* ---- message boxes ------------------------------------------------------- */
struct MessageBoxRecord {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    uint64_t at; /* virtual time in ms */
};
const std::vector<MessageBoxRecord>& MessageBoxes();
void QueueMessageBoxAnswer(int answer);
/* Runs `action` while the next message box is up (before it is answered). */
void OnNextMessageBox(std::function<void()> action);

/* Runs `hook` at the start of every Shell_NotifyIconA call, with what the
 * program passed, until the next Reset. */
void OnShellNotifyIcon(std::function<void(DWORD message, const NOTIFYICONDATAA* data)> hook);

/* Runs `hook` at the start of every PostMessageA call, with its window and
 * message, until the next Reset. */
void OnPostMessage(std::function<void(HWND window, UINT message)> hook);

/* ---- dialogs ------------------------------------------------------------- */
/* One step of a dialog's script. */
struct DialogStep {
    enum Kind { Command, SetText, Type, Run, Select } kind;
    WPARAM wParam = 0;                /* Command: sent as WM_COMMAND */
    int controlId = 0;                /* SetText, Type, Select: the control */
    int item = 0;                     /* Select: the list box item clicked */
    std::string text;                 /* SetText: its new text; Type: the keys */
    std::function<void(HWND)> action; /* Run: anything, given the dialog window */
};
DialogStep Command(WPARAM wParam);
DialogStep SetText(int controlId, const std::string& text);
DialogStep Run(std::function<void(HWND)> action);
/* The user clicks item `item` of the list box `controlId`: it is selected,
 * and the list box tells its dialog (LBN_SELCHANGE), as it does only for
 * user input: "This notification code is not sent if the LB_SETSEL,
 * LB_SETCURSEL, LB_SELECTSTRING, LB_SELITEMRANGE or LB_SELITEMRANGEEX
 * message changes the selection."
 * (https://learn.microsoft.com/en-us/windows/win32/Controls/lbn-selchange) */
DialogStep Select(int controlId, int item);
/* The user types `keys` (text in the program's code page) into the edit
 * control `controlId`, at the start of its text, where the form puts the
 * caret. An edit control takes what the user types only up to its limit:
 * "Before EM_SETLIMITTEXT is called, the default limit for the amount of
 * text a user can enter in an edit control is 32,767 characters", and the
 * limit "does not affect any text already in the edit control" nor "the
 * length of the text copied to the edit control by the WM_SETTEXT message"
 * (https://learn.microsoft.com/windows/win32/controls/em-setlimittext): the
 * keys past the limit are refused. */
DialogStep Type(int controlId, const std::string& keys);
/* What the procedure of the running dialog `window` answered with
 * SetWindowLongPtrA(DWLP_MSGRESULT) for the message it handled last. */
LONG_PTR DialogMessageResult(HWND window);

/* The script for the next dialog opened from `templateId`. Scripts of one
 * template are used in the order queued. A dialog whose script is used up
 * before EndDialog fails the test and ends with -1. */
void QueueDialog(int templateId, std::vector<DialogStep> steps);

struct DialogRecord {
    int templateId;
    HWND owner;
    HWND window;
    LPARAM initParam;
    INT_PTR initAnswer;                  /* what WM_INITDIALOG answered */
    std::vector<INT_PTR> commandAnswers; /* what each scripted command answered */
    bool ended = false;
    bool endedByQuit = false;                      /* WM_QUIT took it down */
    INT_PTR result = 0;                            /* EndDialog's result */
    std::map<int, std::string> texts;              /* control texts when the dialog ended */
    std::map<int, UINT> checks;                    /* check boxes' states then */
    std::set<int> disabled;                        /* controls switched off then */
    std::map<int, std::vector<std::string>> lists; /* list boxes' items then */
    std::map<int, int> selections;                 /* and their selected item (-1: none) */
    uint64_t openedAt = 0;
};
/* Every dialog in the order opened. */
const std::vector<DialogRecord>& Dialogs();
/* The text of a control of a dialog still running (from inside a step). */
std::string ControlText(HWND dialog, int controlId);
/* The handle GetDlgItem gives for control `controlId` of `dialog` (made on
 * first use; null when the dialog is not running), and the control that has
 * the keyboard focus (null: none). */
HWND ControlHandle(HWND dialog, int controlId);
HWND FocusedControl();
/* The id of a control handle from GetDlgItem; 0 for anything else. */
int ControlIdOf(HWND control);
/* Text measured in a control: its client area (default 200 x 20 pixels) and
 * the width of every UTF-16 unit of a text (default 6 pixels; 13 high),
 * until Reset. Device contexts from GetDC not released yet. */
void SetControlClientWidth(int controlId, int width);
void SetByteWidth(int pixels);
int OpenDeviceContexts();

/* A dialog's or message box's modal loop, between the steps of a script: the
 * messages queued for windows of the calling thread are dispatched (each
 * first offered to the thread's WH_MSGFILTER hooks, as the loop does with
 * CallMsgFilter), and a WM_QUIT ends the dialog with 0 and is left queued
 * for the loop outside, as Windows' modal loops pass it on. */

/* Offers `message` to the calling thread's WH_MSGFILTER hooks as a dialog's
 * modal loop does (code MSGF_DIALOGBOX) before it hands a message to the
 * dialog; true when a hook took it, so that the dialog never sees it. */
bool FilterDialogMessage(const MSG& message);
struct HookRecord {
    int hookId;
    HOOKPROC proc;
    HINSTANCE module;
    DWORD threadId;
    HHOOK handle;
    bool removed = false;
};
const std::vector<HookRecord>& Hooks();
/* The keys that GetKeyState reports down (its high bit), until Reset. */
void SetKeysDown(std::vector<int> virtualKeys);

struct WindowPosRecord {
    HWND window;
    HWND insertAfter;
    int x, y, width, height;
    UINT flags;
};
const std::vector<WindowPosRecord>& WindowPositions();

/* Make DialogBoxParamA of the next dialog fail (-1) without running it. */
void FailNextDialog();
/* Scripts queued for `templateId` and not yet used. */
int QueuedDialogs(int templateId);

/* ---- virtual time -------------------------------------------------------- */
uint64_t Now();
/* Runs `action` once, during the Sleep that carries the clock to or past `ms`. */
void At(uint64_t ms, std::function<void()> action);
/* Runs `action` after the nth Sleep (1 = the next one) has returned. */
void AfterSleep(int nth, std::function<void()> action);
/* How many times Sleep was called since Reset. */
uint64_t Sleeps();

/* ---- windows, messages, menus, the tray ---------------------------------- */
struct WindowRecord {
    HWND window;
    DWORD exStyle;
    std::string className;
    std::string windowName; /* "(null)" for none */
    DWORD style;
    int x, y, width, height;
    HWND parent;
    HINSTANCE instance;
    WNDPROC windowProc; /* from the registered class */
    bool destroyed = false;
    bool minimised = false;
    DWORD thread = MainThreadId; /* the thread that made it */
};
const std::vector<WindowRecord>& Windows();
const std::vector<WNDCLASSA>& RegisteredClasses();
/* Messages that GetMessageA hands out, in order; when none is left it gives
 * WM_QUIT (returns 0). */
void QueueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* The command TrackPopupMenu reports to its owner as WM_COMMAND; 0: the menu
 * is dismissed without a choice. Unqueued: dismissed. */
void QueueMenuChoice(UINT commandId);

struct NotifyRecord {
    DWORD message; /* NIM_ADD, NIM_MODIFY, NIM_DELETE */
    NOTIFYICONDATAA data;
    DWORD size; /* cbSize as passed */
};
const std::vector<NotifyRecord>& NotifyCalls();
/* The version the icon `id` of `window` asked for with NIM_SETVERSION (0:
 * none); NIM_SETVERSION calls are not among NotifyCalls. Until Reset, a
 * shell that knows no version 4 refuses it. */
UINT NotifyIconVersion(HWND window, UINT id);
void RefuseNotifyIconVersion4();
/* The tip the shell shows for the icon: the last one given, or "" when the
 * icon is gone or its version suppresses a tip sent without NIF_SHOWTIP. */
std::string ShownTrayTip(HWND window, UINT id);
bool TrayIconPresent(HWND window, UINT id);
/* ---- files with contents (the runtime's file layer) ---------------------- */
/* Puts a file at `path` holding `data`, owned by `owner` ("" : the user the
 * program runs as, "jroe") with the access rules `dacl` (a name the double
 * keeps and copies as Windows copies a DACL). */
void PutFile(const std::string& path, const std::string& data, const std::string& owner = "",
             const std::string& dacl = "inherited");
/* The contents of the file at `path` into *data; false when it has none. */
bool FileData(const std::string& path, std::string* data);
std::string FileOwner(const std::string& path);
std::string FileAccessRules(const std::string& path);
/* Another program opens the file at `path` with `access` and `share` (as
 * CreateFile takes them) and holds it until ReleaseFile. */
HANDLE HoldFile(const std::string& path, DWORD access, DWORD share);
void ReleaseFile(HANDLE held);
/* File handles open now, the program's and those held by HoldFile. */
int OpenFiles();

/* ---- the console (mailctl) ------------------------------------------------ */
/* The command line GetCommandLineW gives until Reset ("notifier.exe"). */
void SetCommandLine(const std::u16string& line);
/* The console's output code page, as GetConsoleOutputCP gives it until
 * Reset (437); 0: the process has no console. */
void SetConsoleCodePage(UINT codePage);
UINT ConsoleCodePage();
/* Argument vectors of CommandLineToArgvW not freed yet. */
int LiveArgumentVectors();

/* The shell ends (Explorer quits or the session ends): every icon is gone,
 * and NIM_MODIFY or NIM_DELETE of one fails until it is added again. */
void EndShell();
/* The foreground window, which has the keyboard: at Reset the window of
 * another program that the user works in (UserProgramWindow). A dialog
 * that shows itself activated takes it; when an active dialog or box ends,
 * Windows activates its owner. SetForegroundWindow succeeds only while the
 * foreground is the program's own (or nobody's), as the foreground lock
 * allows; a test sets it as the user would by clicking. */
const HWND UserProgramWindow = (HWND)(uintptr_t)0x5EED;
HWND Foreground();
void SetForeground(HWND window);
/* Whether the dialog `window` (running or ended) stays above every other
 * program's windows: made topmost itself with SetWindowPos, or owned by a
 * window that is topmost, directly or through its owners. "An owned window
 * is always above its owner in the z-order", and "when a window is made a
 * topmost window, all of its owned windows are also made topmost windows"
 * (https://learn.microsoft.com/windows/win32/winmsg/window-features). */
bool DialogIsTopmost(HWND window);
/* How often NIM_SETFOCUS gave the keyboard back to the notification area. */
int TrayFocusReturns();

/* What GetSystemMetrics gives for `index` until Reset (the small icon's
 * size is 16 unless set; anything else 0). */
void SetSystemMetric(int index, int value);

struct MenuRelabel {
    UINT item;
    BOOL byPosition;
    MENUITEMINFOA info;
    std::string text; /* dwTypeData copied */
};
const std::vector<MenuRelabel>& MenuRelabels();
/* Menus loaded and not yet destroyed. */
int OpenMenus();
void SetCursorPosition(LONG x, LONG y);
/* The handles that LoadIconA, LoadCursorA and GetStockObject give for a
 * resource number or a stock object. */
HICON IconHandle(int resourceId);
HCURSOR CursorHandle(int resourceId);
HGDIOBJ StockObject(int object);

/* ---- threads and processes ---------------------------------------------- */
/* The thread the program runs on: the main thread's ID, or that of a
 * CreateThread routine while it runs. Windows remember the thread that made
 * them. */
DWORD CurrentThread();
/* Runs `action` as the thread that made `window` (as the system runs that
 * window's procedure for a message sent to it), then goes back. */
void RunOnThreadOf(HWND window, const std::function<void()>& action);
/* false: CreateThread only records the start, and the routine never runs. */
void SetRunThreads(bool run);
struct ThreadRecord {
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    HANDLE handle = nullptr;
    DWORD threadId = 0;
    bool ran = false;   /* the routine ran to its end */
    DWORD exitCode = 0; /* what it returned */
};
/* Every thread started, in order. A test may run one that did not run
 * itself: record.start(record.parameter). */
const std::vector<ThreadRecord>& Threads();
/* Thread and process handles given out and not yet closed. */
int OpenHandles();
/* Files that GetFileAttributesA finds (paths as the program asks for them). */
void AddFile(const std::string& path);
/* Folders that GetFileAttributesA finds (FILE_ATTRIBUTE_DIRECTORY). */
void AddDirectory(const std::string& path);
void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);
/* One CreateProcessA call, recorded whether it succeeded or not; texts that
 * were null show as "(null)". */
struct ProcessRecord {
    std::string applicationName;
    std::string commandLine;
};
const std::vector<ProcessRecord>& Processes();

/* ---- named mutexes, folders, the module ---------------------------------- */
/* A handle on the mutex `name` held elsewhere (another process): the next
 * CreateMutexA of that name reports ERROR_ALREADY_EXISTS. */
void HoldMutex(const std::string& name);
/* Handles open on the mutex `name`, the program's and HoldMutex's. */
int MutexHolders(const std::string& name);
/* The folder that GetFullPathNameA puts before a relative name
 * (default "C:\setup"). */
void SetCurrentDirectory(const std::string& folder);
/* What GetModuleFileNameA gives (default
 * "C:\Program Files\Notes mail notifier\notifier.exe"). */
void SetModulePath(const std::string& path);
/* Messages queued and not yet taken. */
int QueuedMessages();

/* The instance handle the double gives tests to pass as appInstance. */
HINSTANCE TestInstance();

} // namespace win32double

#endif
