/*
 * win32_double_state.h: the state of the Win32 double and the helpers that
 * its files share: win32_double.cpp (the state, the test's side), and the
 * program's side by area: win32_windows.cpp (windows and messages),
 * win32_dialogs.cpp (dialogs and message boxes), win32_menus.cpp (menus, the
 * notification area, the sound), win32_threads.cpp (time, waits, threads
 * and events), win32_files.cpp (files, the environment, processes).
 * Everything is guarded by `lock`. Tests use win32_double.h.
 */
#ifndef TESTS_DOUBLES_WIN32_DOUBLE_STATE_H
#define TESTS_DOUBLES_WIN32_DOUBLE_STATE_H

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "call_log.h"
#include "win32_double.h"

namespace win32double {
inline namespace state {

/* Windows error codes that the double sets. */
constexpr DWORD ErrorFileNotFound = 2;
constexpr DWORD ErrorInvalidHandle = 6;
constexpr DWORD ErrorEnvvarNotFound = 203;
constexpr DWORD ErrorInvalidWindowHandle = 1400;
constexpr DWORD ErrorInvalidMenuHandle = 1401;
constexpr DWORD ErrorClassAlreadyExists = 1410;
constexpr DWORD ErrorCannotFindWndClass = 1407;
constexpr DWORD FileAttributeNormal = 0x80;
const char* const DefaultCurrentDirectory = "C:\\setup";
const char* const DefaultModulePath = "C:\\Program Files\\Notes mail notifier\\notifier.exe";

/* A dialog that is running: its record's index and its control texts. */
struct RunningDialog {
    size_t record;
    std::map<int, std::string> texts;
    std::map<int, UINT> checks;  /* check boxes' states */
    std::set<int> disabled;      /* controls EnableWindow switched off */
    DWORD thread = MainThreadId; /* the thread whose DialogBoxParamA runs it */
    DLGPROC proc = nullptr;
    bool shownInactive = false;       /* shown by SetWindowPos with SWP_NOACTIVATE */
    std::map<int, size_t> textLimits; /* EM_SETLIMITTEXT, in UTF-16 units */
    LONG_PTR messageResult = 0;       /* DWLP_MSGRESULT */
    std::map<int, std::vector<std::string>> lists = {}; /* list boxes' items */
    std::map<int, int> selections = {};                 /* list boxes' selected item; -1: none */
};

struct Scheduled {
    uint64_t at;
    uint64_t order; /* ties run in the order scheduled */
    std::function<void()> action;
};

struct AfterSleepAction {
    uint64_t sleepNumber; /* runs at the end of this Sleep (1 = the first) */
    std::function<void()> action;
};

struct Menu {
    bool loaded; /* from LoadMenuA; false: a submenu of one */
    HMENU parent;
    bool open = true;
};

/* The index of the first of `count` handles that is a set event, clearing
 * it when it resets itself; -1 when none is set. */
int TakeSetEvent(DWORD count, const HANDLE* handles);

/* Whether `handle` is a kernel handle the double gave out and nobody closed. */
bool IsOpenHandle(HANDLE handle);

/* A new fake handle value, distinct from every other the double made. */
uintptr_t NewHandle();

std::string Lower(const std::string& text);

std::string Num(long long value);

std::string Unsigned(unsigned long long value);

std::string Ptr(const void* pointer);

/* A text argument: as given, "(null)" for none, "#N" for a resource
 * number made with MAKEINTRESOURCEA. */
std::string Str(LPCSTR text);

void Log(const char* name, std::vector<std::string> args);

/* Counts this call against the pending failures; true (with the last error
 * set) when it must fail now. */
bool Fails(const char* name);

WindowRecord* FindWindow(HWND window);

const WNDCLASSA* FindClass(LPCSTR name);

/* Whether `menu` is a live menu or a submenu of one. */
bool IsMenu(HMENU menu);

/* Puts the At() actions in the order of their moments, those of one moment
 * in the order they were scheduled. */
void SortScheduled();

/* Takes the At() actions that are due and the AfterSleep actions of this
 * Sleep, in the order they must run. */
std::vector<std::function<void()>> TakeDue();

/* Runs the scheduled actions in the order of their moments, up to `until`,
 * and stops as soon as `done` holds after one of them: then true, the clock
 * at that action's moment. Otherwise false, the clock at `until`. */
bool RunScheduledUntil(uint64_t until, const std::function<bool()>& done);

/* The TPM_ flags of TrackPopupMenu: alignment, buttons, notification,
 * animation, the return of the command and the layout. */
constexpr UINT TrackPopupMenuKnownFlags = 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x0020 |
                                          0x0040 | 0x0080 | 0x0100 | 0x0400 | 0x0800 | 0x1000 |
                                          0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000;

/* Whether a message box's `type` is one Windows takes: one button set of
 * the seven, one icon of the four, one default button of the four, one
 * modality of the three, other bits only among the defined flags, and a
 * service notification only without an owner. */
bool MessageBoxTypeIsValid(HWND owner, UINT type);

/* ---- the state (defined in win32_double.cpp) ------------------------------ */

extern std::vector<Rule> brokenRules;
extern std::map<HWND, std::string> shutdownBlockReasons;
extern bool expectBrokenRules;
extern UINT ansiCodePage;
extern thread_local DWORD currentThread;
extern std::recursive_mutex lock;
extern calllog::CallLog callLog;
extern DWORD lastError;
extern std::vector<MessageBoxRecord> messageBoxes;
extern std::deque<int> messageBoxAnswers;
extern std::deque<std::function<void()>> messageBoxActions;
extern std::function<void(DWORD, const NOTIFYICONDATAA*)> notifyHook;
extern std::function<void(HWND, UINT)> postHook;
extern std::map<int, std::deque<std::vector<DialogStep>>> dialogScripts;
extern std::vector<DialogRecord> dialogs;
extern std::map<HWND, RunningDialog> runningDialogs;
extern bool failNextDialog;
extern std::map<std::pair<HWND, int>, HWND> controlHandles;
extern std::map<HWND, std::pair<HWND, int>> controls;
extern HWND focus;
extern std::vector<WindowPosRecord> windowPositions;
extern std::vector<HookRecord> hooks;
extern std::vector<int> keysDown;
extern std::map<int, int> controlWidths;
extern int byteWidth;
extern std::map<HDC, HWND> deviceContexts;
extern uint64_t now;
extern uint64_t scheduleOrder;
extern uint64_t sleeps;
extern std::vector<Scheduled> scheduled;
extern std::vector<AfterSleepAction> afterSleep;
extern std::vector<WindowRecord> windows;
extern std::vector<WNDCLASSA> classes;
extern std::deque<std::string> classNames;
extern ATOM nextAtom;
extern std::deque<MSG> messageQueue;
extern std::deque<UINT> menuChoices;
extern std::vector<NotifyRecord> notifyCalls;
/* What the shell knows of an icon it has. */
struct TrayIcon {
    UINT version = 0;
    std::string tip;
    bool showTip = false; /* the record that set the tip asked NIF_SHOWTIP */
};
extern std::map<std::pair<HWND, UINT>, TrayIcon> trayIcons;
extern int trayFocusReturns;
extern HWND foreground;
extern std::set<HWND> openBoxes; /* message boxes on screen */
extern bool refuseVersion4;
extern std::map<int, int> systemMetrics;
extern std::vector<MenuRelabel> menuRelabels;
extern std::map<HMENU, Menu> menus;
extern std::map<std::pair<HMENU, int>, HMENU> subMenus;
extern POINT cursor;
extern std::map<std::string, UINT> windowMessages;
extern bool runThreads;
extern std::vector<ThreadRecord> threads;
extern std::map<HANDLE, bool> kernelHandles;
extern std::vector<std::string> files;
extern std::vector<std::string> directories;
extern std::map<std::string, std::string> environment;
extern std::vector<ProcessRecord> processes;
extern std::map<std::string, int> mutexes;
extern std::map<HANDLE, std::string> mutexHandles;
extern std::map<HANDLE, bool> events;
extern std::map<HANDLE, bool> autoResetEvents;
extern std::string currentDirectory;
extern std::string modulePath;
extern uintptr_t nextHandle;
extern bool logging;
extern uint64_t tickCountLag;

} // namespace state
} // namespace win32double

#endif
