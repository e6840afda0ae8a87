/*
 * win32_double.cpp: the in-memory Win32 subset for unit tests: its state and
 * the test's side of it. The functions of platform/native/platform.h are
 * defined by area in the win32_*.cpp files beside it. Calls are
 * logged with their arguments; dialogs, window procedures, scheduled actions
 * and thread routines run on the calling thread. A mutex guards the state,
 * and it is never held while program code or a test's action runs, so a
 * procedure may call back into the double and a second thread may log.
 */
#include "win32_double.h"

#include <gtest/gtest.h>

#include "win32_double_internal.h"
#include "win32_double_state.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <mutex>

namespace win32double {
// Holds the double's whole state as plain globals, with the helpers that work on it. Being inline,
// its names are reachable as members of win32double without a qualifier. Apart from
// RunScheduledUntil, the helpers here take no lock, so a caller that touches shared state must
// already hold it. A global added here also needs a line in Reset, or its value leaks from one
// test into the next.
inline namespace state {

/* The calls that FailCall can make fail (Sleep, GetLastError and
 * DefWindowProcA cannot). A name not here is a typo in a test. */
const char* const FailableCalls[] = {"CloseHandle",
                                     "CreateEventA",
                                     "CreateMutexA",
                                     "CloseWindow",
                                     "CreateProcessA",
                                     "CreateThread",
                                     "CreateWindowExA",
                                     "DestroyMenu",
                                     "DestroyWindow",
                                     "DialogBoxParamA",
                                     "DispatchMessageA",
                                     "EndDialog",
                                     "GetCursorPos",
                                     "GetDlgItem",
                                     "GetDlgItemTextA",
                                     "GetEnvironmentVariableA",
                                     "GetFileAttributesA",
                                     "GetMessageA",
                                     "GetModuleFileNameA",
                                     "GetStockObject",
                                     "GetSubMenu",
                                     "LoadCursorA",
                                     "LoadIconA",
                                     "LoadImageA",
                                     "LoadMenuA",
                                     "MessageBoxA",
                                     "MsgWaitForMultipleObjects",
                                     "PostMessageA",
                                     "RegisterClassA",
                                     "RegisterWindowMessageA",
                                     "SetDlgItemTextA",
                                     "SetEvent",
                                     "SetFocus",
                                     "SetForegroundWindow",
                                     "SetWindowPos",
                                     "SetWindowsHookExA",
                                     "SetMenuItemInfoA",
                                     "SetTimer",
                                     "SHQueryUserNotificationState",
                                     "Shell_NotifyIconA",
                                     "TrackPopupMenu",
                                     "WaitForSingleObject"};

/* Windows' parameter rules, by Rule: what the call must be given, the
 * sentence of Microsoft's documentation that says so, the error the call
 * fails with otherwise, and the page of that documentation. */
struct RuleEntry {
    // The key FindRule searches by. The first match wins, so a rule should have one entry.
    Rule rule;
    const char* text;
    const char* quote;
    // Refuse stores this as the last error. An entry with 0 therefore clears the last error when
    // its rule is broken.
    DWORD error;
    const char* page;
};
#define MSDN "https://learn.microsoft.com/windows/win32/"
// Searched from the front by rule, so the order matters only for the first entry, which FindRule
// also returns for a rule that has no text.
const RuleEntry Rules[] = {
    {Rule::ConvertUnknownCodePage, "a code page that the system has",
     "This parameter can be set to the value of any code page that is installed or available in "
     "the operating system.",
     87, MSDN "api/stringapiset/nf-stringapiset-multibytetowidechar"},
    {Rule::ConvertUnknownFlags, "only the conversion flags that Windows defines",
     "ERROR_INVALID_FLAGS. The values supplied for flags were not valid.", 1004,
     MSDN "api/stringapiset/nf-stringapiset-widechartomultibyte"},
    {Rule::ConvertUtf8WideFlags,
     "WideCharToMultiByte into UTF-8 takes no flag but WC_ERR_INVALID_CHARS",
     "For the code page 65001 (UTF-8) or the code page 54936 (GB18030, Windows Vista and later), "
     "dwFlags must be set to either 0 or WC_ERR_INVALID_CHARS. Otherwise, the function fails "
     "with ERROR_INVALID_FLAGS.",
     1004, MSDN "api/stringapiset/nf-stringapiset-widechartomultibyte"},
    {Rule::ConvertUtf8DefaultChar,
     "WideCharToMultiByte into UTF-8 takes no default character and no used-default flag",
     "For the CP_UTF7 and CP_UTF8 settings for CodePage, this parameter must be set to NULL. "
     "Otherwise, the function fails with ERROR_INVALID_PARAMETER.",
     87, MSDN "api/stringapiset/nf-stringapiset-widechartomultibyte"},
    {Rule::ConvertInvalidCharsFlag, "WC_ERR_INVALID_CHARS only with UTF-8 or GB18030",
     "Note that this flag only applies when CodePage is specified as CP_UTF8 or 54936. It cannot "
     "be used with other code page values.",
     1004, MSDN "api/stringapiset/nf-stringapiset-widechartomultibyte"},
    {Rule::ConvertUtf8NarrowFlags,
     "MultiByteToWideChar from UTF-8 takes no flag but MB_ERR_INVALID_CHARS",
     "For UTF-8 or code page 54936 (GB18030, starting with Windows Vista), dwFlags must be set to "
     "either 0 or MB_ERR_INVALID_CHARS. Otherwise, the function fails with ERROR_INVALID_FLAGS.",
     1004, MSDN "api/stringapiset/nf-stringapiset-multibytetowidechar"},
    {Rule::ConvertEmptyInput, "an input length of 0 is refused (-1 means up to the NUL)",
     "Note that, if cbMultiByte is 0, the function fails.", 87,
     MSDN "api/stringapiset/nf-stringapiset-multibytetowidechar"},
    {Rule::ConvertOutputWithoutBuffer, "an output length above 0 needs an output buffer",
     "ERROR_INSUFFICIENT_BUFFER. A supplied buffer size was not large enough, or it was "
     "incorrectly set to NULL.",
     122, MSDN "api/stringapiset/nf-stringapiset-widechartomultibyte"},
    {Rule::ConvertSameBuffer, "input and output are different buffers",
     "The lpMultiByteStr and lpWideCharStr pointers must not be the same. If they are the same, "
     "the function fails, and GetLastError returns the value ERROR_INVALID_PARAMETER.",
     87, MSDN "api/stringapiset/nf-stringapiset-multibytetowidechar"},
    {Rule::NotifyIconRecordSize, "cbSize is the size of one of the NOTIFYICONDATA layouts",
     "The size of this structure, in bytes.", 87, MSDN "api/shellapi/ns-shellapi-notifyicondataa"},
    {Rule::NotifyIconFlags, "uFlags holds only the NIF_ flags that the record's layout carries",
     "Flags that either indicate which of the other members of the structure contain valid data "
     "or provide additional information to the tooltip as to how it should display.",
     87, MSDN "api/shellapi/ns-shellapi-notifyicondataa"},
    {Rule::NotifyIconTipUnterminated, "szTip is a NUL-terminated text within its 128 characters",
     "A null-terminated string that specifies the text for a standard tooltip. It can have a "
     "maximum of 64 characters, including the terminating null character. For Windows 2000 and "
     "later, szTip can have a maximum of 128 characters, including the terminating null "
     "character.",
     87, MSDN "api/shellapi/ns-shellapi-notifyicondataa"},
    {Rule::NotifyIconTipSuppressed, "with version 4 a tip is shown only when NIF_SHOWTIP asks",
     "Normally, when uVersion is set to NOTIFYICON_VERSION_4, the standard tooltip is "
     "suppressed and can be replaced by the application-drawn, pop-up UI. If the application "
     "wants to show the standard tooltip with NOTIFYICON_VERSION_4, it can specify NIF_SHOWTIP "
     "to indicate the standard tooltip should still be shown.",
     0, MSDN "api/shellapi/ns-shellapi-notifyicondataa"},
    {Rule::NotifyIconWindow, "hWnd is the window that receives the icon's messages",
     "A handle to the window that receives notifications associated with an icon in the "
     "notification area.",
     1400, MSDN "api/shellapi/ns-shellapi-notifyicondataa"},
    {Rule::TrackPopupMenuFlags, "only the TPM_ flags that TrackPopupMenu defines",
     "Use zero of more of these flags to specify function options.", 1004,
     MSDN "api/winuser/nf-winuser-trackpopupmenu"},
    {Rule::TrackPopupMenuReserved, "nReserved is 0", "Reserved; must be zero.", 87,
     MSDN "api/winuser/nf-winuser-trackpopupmenu"},
    {Rule::TrackPopupMenuOwner,
     "hWnd is a window of the program, which receives the menu's messages",
     "A handle to the window that owns the shortcut menu. This window receives all messages from "
     "the menu. [...] However, you must still pass a window handle in hWnd. It can be any window "
     "handle from your application.",
     1400, MSDN "api/winuser/nf-winuser-trackpopupmenu"},
    {Rule::MessageBoxOwner, "the owner is null or an existing window",
     "A handle to the owner window of the message box to be created. If this parameter is NULL, "
     "the message box has no owner window.",
     1400, MSDN "api/winuser/nf-winuser-messageboxa"},
    {Rule::MessageBoxType,
     "uType holds one button set, one icon, one default button among the buttons, and "
     "defined flags only",
     "This parameter can be a combination of flags from the following groups of flags. To "
     "indicate the buttons displayed in the message box, specify one of the following values.",
     87, MSDN "api/winuser/nf-winuser-messageboxa"},
    {Rule::DestroyWindowOfOtherThread,
     "a thread cannot destroy a window that another thread created",
     "A thread cannot use DestroyWindow to destroy a window created by a different thread.", 5,
     MSDN "api/winuser/nf-winuser-destroywindow"},
    {Rule::ShutdownBlockReasonOfOtherThread,
     "ShutdownBlockReasonCreate and ...Destroy are called on the thread that made the window",
     "This function can only be called from the thread that created the window specified by the "
     "hWnd parameter. Otherwise, the function fails and the last error code is "
     "ERROR_ACCESS_DENIED.",
     5, MSDN "api/winuser/nf-winuser-shutdownblockreasoncreate"},
    {Rule::DllDirectoriesFlags,
     "SetDefaultDllDirectories takes only the LOAD_LIBRARY_SEARCH_ flags it lists",
     "The directories to search. This parameter can be any combination of the following values.",
     87, MSDN "api/libloaderapi/nf-libloaderapi-setdefaultdlldirectories"},
    {Rule::RestartFlags, "RegisterApplicationRestart takes only the RESTART_NO_ flags",
     "This parameter can be 0 or one or more of the following values.", 87,
     MSDN "api/winbase/nf-winbase-registerapplicationrestart"},
    {Rule::RestartCommandLineTooLong,
     "RegisterApplicationRestart's command line is at most RESTART_MAX_CMD_LINE (1024) characters",
     "The maximum size of the command line that you can specify is RESTART_MAX_CMD_LINE "
     "characters.",
     87, MSDN "api/winbase/nf-winbase-registerapplicationrestart"},
    {Rule::SetFocusOfOtherThread,
     "SetFocus gives the keyboard only to a window of the calling thread's message queue",
     "If the hWnd parameter is invalid or the window is not attached to the calling thread's "
     "message queue, the return value is NULL.",
     5, MSDN "api/winuser/nf-winuser-setfocus"},
    {Rule::HookNeedsModule,
     "a hook of every thread (thread ID 0) needs the module of its procedure; a hook of one "
     "thread of this process takes a null module",
     "A handle to the DLL containing the hook procedure pointed to by the lpfn parameter. The "
     "hMod parameter must be set to NULL if the dwThreadId parameter specifies a thread created "
     "by the current process and if the hook procedure is within the code associated with the "
     "current process.",
     1428, MSDN "api/winuser/nf-winuser-setwindowshookexa"},
    {Rule::SetWindowPosFlags, "only the SWP_ flags that Windows defines",
     "The window sizing and positioning flags. This parameter can be a combination of the "
     "following values.",
     87, MSDN "api/winuser/nf-winuser-setwindowpos"},
    {Rule::DateFormatFlags,
     "a picture of its own and a format of the locale (DATE_SHORTDATE, DATE_LONGDATE, "
     "TIME_NOSECONDS with a picture) exclude each other",
     "Flags specifying various function options that can be set if lpFormat is set to NULL.", 1004,
     MSDN "api/datetimeapi/nf-datetimeapi-getdateformatex"},
    {Rule::PlaySoundModule, "the module is null unless the sound is a resource (SND_RESOURCE)",
     "Handle to the executable file that contains the resource to be loaded. This parameter must "
     "be NULL unless SND_RESOURCE is specified in fdwSound.",
     87, "https://learn.microsoft.com/previous-versions/dd743680(v=vs.85)"},
    {Rule::SharedImageOfOwnSize,
     "LR_SHARED is for images of the system's own size: a shared handle is one image per "
     "resource",
     "Do not use LR_SHARED for images that have non-standard sizes, that may change after "
     "loading, or that are loaded from a file.",
     87, MSDN "api/winuser/nf-winuser-loadimagea"},
    {Rule::NotifyIconInfoUnterminated,
     "szInfo is a NUL-terminated text within its 256 characters, szInfoTitle within its 64",
     "A null-terminated string that specifies the text to display in a balloon notification. It "
     "can have a maximum of 256 characters, including the terminating null character [...] A "
     "null-terminated string that specifies a title for a balloon notification. [...] It can have "
     "a maximum of 64 characters, including the terminating null character",
     87, MSDN "api/shellapi/ns-shellapi-notifyicondataa"},
    {Rule::NotifyIconBalloonIcon,
     "a notification with NIIF_USER in the whole record names its icon in hBalloonIcon",
     "Windows Vista and later: Use the icon identified in hBalloonIcon as the notification "
     "balloon's title icon.",
     87, MSDN "api/shellapi/ns-shellapi-notifyicondataa"},
    {Rule::TimerOfOtherThread, "a timer is set on a window of the calling thread",
     "A handle to the window to be associated with the timer. This window must be owned by the "
     "calling thread.",
     5, MSDN "api/winuser/nf-winuser-settimer"},
    {Rule::ComNotInitialized,
     "COM objects are made only on a thread that has called CoInitializeEx, and "
     "CoUninitialize pairs a CoInitializeEx that succeeded",
     "CoInitializeEx must be called at least once, and is usually called only once, for each "
     "thread that uses the COM library. [...] A thread must call CoUninitialize once for each "
     "successful call it has made to the CoInitialize or CoInitializeEx function, including any "
     "call that returns S_FALSE.",
     0x800401F0, MSDN "api/combaseapi/nf-combaseapi-coinitializeex"},
    {Rule::MsgWaitHandles,
     "MsgWaitForMultipleObjects waits for at most MAXIMUM_WAIT_OBJECTS - 1 (63) handles, given "
     "in an array",
     "The number of object handles in the array pointed to by pHandles. The maximum number of "
     "object handles is MAXIMUM_WAIT_OBJECTS minus one.",
     87, MSDN "api/winuser/nf-winuser-msgwaitformultipleobjects"},
    {Rule::EndDialogOfOtherThread,
     "EndDialog is called from the dialog's own procedure, on the dialog's thread",
     "An application calls EndDialog from within the dialog box procedure; the function must not "
     "be used for any other purpose.",
     5, MSDN "api/winuser/nf-winuser-enddialog"},
};
#undef MSDN

// A rule without an entry fails the running test and yields the first entry, so callers can use
// the returned reference without a check.
const RuleEntry& FindRule(Rule rule) {
    for (const RuleEntry& entry : Rules)
        if (entry.rule == rule) return entry;
    ADD_FAILURE() << "the double has no text for rule " << (int)rule;
    return Rules[0];
}

// Filled by Refuse in the order the calls came. A rule broken twice stands here twice.
std::vector<Rule> brokenRules;
std::map<HWND, std::string> shutdownBlockReasons;
// While true, Refuse still records the rule and sets the error but no longer fails the test.
bool expectBrokenRules = false;
UINT ansiCodePage = 1252;
/* The program's thread as the double sees it: each real thread starts as the
 * main thread, and a CreateThread routine runs as its own. */
thread_local DWORD currentThread = MainThreadId;

// Recursive, so a thread that already holds it can call another function that takes it without
// blocking itself.
std::recursive_mutex lock;

// The length is computed from FailableCalls, so a new name in that list needs no other change
// here.
calllog::CallLog callLog{{}, {}, FailableCalls, sizeof FailableCalls / sizeof FailableCalls[0]};
// One value for all threads. Fails, SetError and Refuse write it.
DWORD lastError = 0;

std::vector<MessageBoxRecord> messageBoxes;
std::deque<int> messageBoxAnswers;
std::deque<std::function<void()>> messageBoxActions;
std::function<void(DWORD, const NOTIFYICONDATAA*)> notifyHook;
std::function<void(HWND, UINT)> postHook;

// Template id to the scripts waiting for it. Each inner vector is the list of steps passed to one
// QueueDialog call.
std::map<int, std::deque<std::vector<DialogStep>>> dialogScripts;
std::vector<DialogRecord> dialogs;
// Dialogs still open. ControlText looks here before it falls back to the records in dialogs.
std::map<HWND, RunningDialog> runningDialogs;
bool failNextDialog = false;
// This map and the next are inverses of each other. ControlHandle fills both, and an entry in one
// without the other would make ControlHandle and ControlIdOf disagree.
std::map<std::pair<HWND, int>, HWND> controlHandles; /* (dialog, id) -> control */
std::map<HWND, std::pair<HWND, int>> controls;       /* control -> (dialog, id) */
HWND focus = nullptr;
std::vector<WindowPosRecord> windowPositions;
std::vector<HookRecord> hooks;
std::vector<int> keysDown;
std::map<int, int> controlWidths; /* control id -> client width */
int byteWidth = 6;
std::map<HDC, HWND> deviceContexts; /* open DC -> its window */

// Virtual time in milliseconds. RunScheduledUntil moves it without any real waiting.
uint64_t now = 0;
// Numbers the At calls, so that actions set for the same time run in the order they were
// scheduled.
uint64_t scheduleOrder = 0;
uint64_t sleeps = 0;
std::vector<Scheduled> scheduled;
std::vector<AfterSleepAction> afterSleep;

std::vector<WindowRecord> windows;
// The position in this vector gives a class its atom (see FindClass), so entries must not be
// reordered or removed one by one.
std::vector<WNDCLASSA> classes;
// A deque rather than a vector, because push_back leaves the existing strings where they are. A
// growing vector could move them and leave the class name pointers dangling.
std::deque<std::string> classNames; /* owns the names the class copies point to */
// Must start at the same value that FindClass subtracts, so that the first atom maps to index 0.
ATOM nextAtom = 0xC001;
std::deque<MSG> messageQueue;
std::deque<UINT> menuChoices;
std::vector<NotifyRecord> notifyCalls;
std::map<std::pair<HWND, UINT>, TrayIcon> trayIcons;
int trayFocusReturns = 0;
HWND foreground = UserProgramWindow;
std::set<HWND> openBoxes;
bool refuseVersion4 = false;
std::map<int, int> systemMetrics;
std::vector<MenuRelabel> menuRelabels;
std::map<HMENU, Menu> menus;
std::map<std::pair<HMENU, int>, HMENU> subMenus; /* (menu, position) -> popup */
POINT cursor = {0, 0};
std::map<std::string, UINT> windowMessages; /* names lower case */

bool runThreads = true;
std::vector<ThreadRecord> threads;
// A closed handle keeps its entry with the value false, so the size of the map is not the number
// of open handles.
std::map<HANDLE, bool> kernelHandles;           /* handle -> still open */
std::vector<std::string> files;                 /* lower case */
std::vector<std::string> directories;           /* lower case */
std::map<std::string, std::string> environment; /* names lower case */
std::vector<ProcessRecord> processes;
std::map<std::string, int> mutexes; /* name -> handles open on it */
std::map<HANDLE, std::string> mutexHandles;
std::map<HANDLE, bool> events;          /* event -> set */
std::map<HANDLE, bool> autoResetEvents; /* event -> a wait that ends on it clears it */
std::string currentDirectory = DefaultCurrentDirectory;
std::string modulePath = DefaultModulePath;

// Reset leaves this one alone, so a handle left over from an earlier test does not equal one made
// in a later test. Starting at 0x10000 also keeps handles above the 16-bit range that Str and
// FindClass read as ids and atoms.
uintptr_t nextHandle = 0x10000;

// Finds the first set event in array order and returns its index, or -1 if none is set. Handles
// that are not events are passed over. With {A unset, B set, C set} the result is 1, and C stays
// set for a later wait.
int TakeSetEvent(DWORD count, const HANDLE* handles) {
    for (DWORD i = 0; i < count; i++) {
        auto found = events.find(handles[i]);
        if (found == events.end() || !found->second) continue;
        // Only the event that ends the wait is cleared, and only if it resets itself. A
        // manual-reset event stays set for the next waiter. An event with no entry in
        // autoResetEvents gets false here and counts as manual.
        if (autoResetEvents[handles[i]]) found->second = false;
        return (int)i;
    }
    return -1;
}

// False both for a handle that was closed and for one the double never gave out.
bool IsOpenHandle(HANDLE handle) {
    auto it = kernelHandles.find(handle);
    return it != kernelHandles.end() && it->second;
}

// The counter goes up before it is returned, so the first handle is 0x10010 and the next 0x10020.
uintptr_t NewHandle() {
    nextHandle += 0x10;
    return nextHandle;
}

// Used for names that Windows compares without case. The cast to unsigned char is needed because
// tolower is undefined for negative values, which a plain char above 127 can have.
std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = (char)std::tolower((unsigned char)c);
    return out;
}

std::string Num(long long value) {
    return std::to_string(value);
}
std::string Unsigned(unsigned long long value) {
    return std::to_string(value);
}
// Writes the address as a decimal number, so a test that compares logged arguments must format its
// own handles the same way.
std::string Ptr(const void* pointer) {
    return std::to_string((uintptr_t)pointer);
}

// Turns a string argument into text for the log. Win32 passes resource ids and atoms in string
// parameters as small integers, so a value below 0x10000 is printed as a number and not read as an
// address: id 101 becomes "#101". That test must come before the text is read.
std::string Str(LPCSTR text) {
    if (!text) return "(null)";
    if ((uintptr_t)text < 0x10000) return "#" + std::to_string((uintptr_t)text);
    return text;
}

bool logging = true;       /* KeepNoLog */
uint64_t tickCountLag = 0; /* SetTickCountLag */

void Log(const char* name, std::vector<std::string> args) {
    if (logging) calllog::Record(callLog, name, std::move(args));
}

// Asks the call log whether this call is due to fail. Only then is the last error written; a call
// that goes through leaves the earlier error in place.
bool Fails(const char* name) {
    uint32_t error = 0;
    if (!calllog::Due(callLog, name, &error)) return false;
    lastError = error;
    return true;
}

// Destroyed windows keep their record in the list but are not found here. The pointer leads into
// the vector, so it must not be kept across anything that adds a window.
WindowRecord* FindWindow(HWND window) {
    for (WindowRecord& record : windows)
        if (record.window == window && !record.destroyed) return &record;
    return nullptr;
}

// Accepts a class name or an atom, as the Win32 calls do. Names are compared without case. Null
// and unknown classes give null, and the pointer is good only until another class is registered.
const WNDCLASSA* FindClass(LPCSTR name) {
    if (!name) return nullptr;
    if ((uintptr_t)name < 0x10000) { /* an atom */
        // Atom 0xC001 is index 0 and 0xC003 is index 2. A number below 0xC001 wraps round to a
        // huge unsigned index, so the range check on the next line refuses it too.
        size_t index = (uintptr_t)name - 0xC001;
        return index < classes.size() ? &classes[index] : nullptr;
    }
    for (const WNDCLASSA& c : classes)
        if (Lower(c.lpszClassName) == Lower(name)) return &c;
    return nullptr;
}

// Climbs from a popup through its parents until it meets a loaded menu. Each menu on the way must
// be open, so closing the loaded menu makes the popups under it invalid without touching their
// entries. A parent that is not in the map ends the climb with false.
bool IsMenu(HMENU menu) {
    auto it = menus.find(menu);
    if (it == menus.end() || !it->second.open) return false;
    if (it->second.loaded) return true;
    return IsMenu(it->second.parent);
}

// Earliest time first, and for equal times the one scheduled first. Actions added as (50, order
// 0), (20, order 1), (50, order 2) end up as 1, 0, 2.
void SortScheduled() {
    std::stable_sort(scheduled.begin(), scheduled.end(),
                     [](const Scheduled& a, const Scheduled& b) {
                         return a.at != b.at ? a.at < b.at : a.order < b.order;
                     });
}

// Removes the actions whose time has come and hands them over in running order, without running
// them, so that the caller can release the lock first. With now at 50 and actions at 10, 50 and
// 60, the first two are taken and the third stays.
std::vector<std::function<void()>> TakeDue() {
    std::vector<std::function<void()>> due;
    SortScheduled();
    while (!scheduled.empty() && scheduled.front().at <= now) {
        due.push_back(std::move(scheduled.front().action));
        scheduled.erase(scheduled.begin());
    }
    return due;
}

// Advances the virtual clock from one scheduled time to the next and runs what is due, until
// done() holds after a batch (true) or nothing is left up to the time limit (false). With until
// 100 and actions at 30, 30 and 120, the clock goes to 30, both actions run, then it goes to 100
// and the result is false. done() is not asked before the first batch, so a caller whose condition
// may already hold must test it beforehand.
bool RunScheduledUntil(uint64_t until, const std::function<bool()>& done) {
    for (;;) {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            SortScheduled();
            // An action set for exactly the limit still runs. Otherwise the full time has passed,
            // and the clock is set to the limit outright, so until should not lie before now.
            if (scheduled.empty() || scheduled.front().at > until) {
                now = until;
                return false;
            }
            // An action scheduled for a time already past runs at the present time; the clock does
            // not go back for it.
            if (scheduled.front().at > now) now = scheduled.front().at;
            due = TakeDue();
        }
        // The lock is released here, so an action can call into the double and can schedule more
        // work. Something it adds for the current time is picked up in the next round of the loop,
        // before the clock moves.
        for (auto& action : due) action();
        std::lock_guard<std::recursive_mutex> guard(lock);
        // Asked once for the whole batch and under the lock, so actions due at the same time all
        // run even if the first one already fulfils the condition.
        if (done()) return true;
    }
}

// Splits the type into its groups and checks each one, then the remaining bits. 0x24 has button
// set 4 and icon 0x20 and passes; 0x60 has icon 0x60, which is above 0x40, and is refused. The
// owner matters only for a service notification.
bool MessageBoxTypeIsValid(HWND owner, UINT type) {
    const UINT buttons = type & 0xF, icon = type & 0xF0, defaultButton = type & 0xF00,
               modality = type & 0x3000;
    const UINT serviceNotification = 0x00200000;
    // Together these cover every bit up to 0x200000, so 0x400000 is the lowest bit refused as
    // undefined. Bad values inside a group are caught by the range checks, not by this mask.
    const UINT defined = 0xF | 0xF0 | 0xF00 | 0x3000 | 0x4000 | 0x8000 | 0x10000 | 0x20000 |
                         0x40000 | 0x80000 | 0x100000 | serviceNotification;
    // Buttons, icon and default button are numbers held in bit fields, not independent flags, so
    // they are compared by size. The two modality bits are each allowed, but not both together.
    if (buttons > 6 || icon > 0x40 || defaultButton > 0x300 || modality == 0x3000) return false;
    if (type & ~defined) return false;
    // A service notification may appear when no user is logged on, so Windows requires a null
    // owner with it.
    if ((type & serviceNotification) && owner) return false;
    return true;
}

} // namespace state

/* ---- the test's side ----------------------------------------------------- */

void Reset() {
    // Held to the end, so no other thread sees a half-cleared state. The vectors that functions
    // such as Calls and Windows return by reference are emptied in place, so a test must not keep
    // references to their elements across a Reset.
    std::lock_guard<std::recursive_mutex> guard(lock);
    calllog::Clear(callLog);
    logging = true;
    tickCountLag = 0;
    lastError = 0;
    messageBoxes.clear();
    messageBoxAnswers.clear();
    messageBoxActions.clear();
    notifyHook = nullptr;
    postHook = nullptr;
    dialogScripts.clear();
    dialogs.clear();
    runningDialogs.clear();
    failNextDialog = false;
    controlHandles.clear();
    controls.clear();
    focus = nullptr;
    windowPositions.clear();
    hooks.clear();
    keysDown.clear();
    controlWidths.clear();
    byteWidth = 6;
    deviceContexts.clear();
    now = 0;
    scheduleOrder = 0;
    sleeps = 0;
    scheduled.clear();
    afterSleep.clear();
    windows.clear();
    // The class copies point into classNames, so both lists are cleared together, and the atom
    // counter starts again with them. Otherwise the next class would get an atom that FindClass
    // maps to the wrong index.
    classes.clear();
    classNames.clear();
    nextAtom = 0xC001;
    messageQueue.clear();
    menuChoices.clear();
    notifyCalls.clear();
    trayIcons.clear();
    trayFocusReturns = 0;
    foreground = UserProgramWindow;
    openBoxes.clear();
    refuseVersion4 = false;
    systemMetrics.clear();
    menuRelabels.clear();
    menus.clear();
    subMenus.clear();
    cursor = POINT{0, 0};
    windowMessages.clear();
    runThreads = true;
    threads.clear();
    kernelHandles.clear();
    files.clear();
    directories.clear();
    environment.clear();
    processes.clear();
    mutexes.clear();
    mutexHandles.clear();
    events.clear();
    autoResetEvents.clear();
    currentDirectory = DefaultCurrentDirectory;
    modulePath = DefaultModulePath;
    brokenRules.clear();
    shutdownBlockReasons.clear();
    expectBrokenRules = false;
    ansiCodePage = 1252;
    // The variable is thread-local, so this resets only the thread that calls Reset.
    currentThread = MainThreadId;
    // These parts of the double keep state of their own outside this list and clear it through
    // their own functions.
    internal::ResetUserLocale();
    internal::ResetFileSystem();
    internal::ResetConsole();
    internal::ResetShell();
    internal::ResetMoment();
}

// An empty string can mean that the window has no reason or that its reason is empty; the two look
// the same here.
std::string ShutdownBlockReason(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = shutdownBlockReasons.find(window);
    return it == shutdownBlockReasons.end() ? std::string() : it->second;
}

const char* RuleText(Rule rule) {
    return FindRule(rule).text;
}

const char* RulePage(Rule rule) {
    return FindRule(rule).page;
}
const char* RuleQuote(Rule rule) {
    return FindRule(rule).quote;
}

// Returns the live list and not a copy, so later refusals and a Reset show through the reference.
// The lock is not held while the caller reads it, so other threads should be finished by then.
const std::vector<Rule>& BrokenRules() {
    return brokenRules;
}

// Stays in force until Reset, for all rules. The test then checks for itself in BrokenRules that
// the expected one was recorded.
void ExpectBrokenRules() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    expectBrokenRules = true;
}

void SetAnsiCodePage(UINT codePage) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    ansiCodePage = codePage;
}

// Makes the double take the caller for the thread that created the window while the action runs,
// which matters for the calls bound to a window's own thread. No real thread is switched; only the
// thread-local ID changes, and it is put back afterwards. For an unknown or destroyed window the
// ID stays as it is.
void RunOnThreadOf(HWND window, const std::function<void()>& action) {
    DWORD thread;
    {
        // Covers only the lookup. The thread ID is copied out because the record may move or
        // change once the lock is released and the action runs.
        std::lock_guard<std::recursive_mutex> guard(lock);
        WindowRecord* record = FindWindow(window);
        thread = record ? record->thread : currentThread;
    }
    DWORD caller = currentThread;
    currentThread = thread;
    action();
    currentThread = caller;
}

DWORD CurrentThread() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return currentThread;
}

namespace internal {

// Lets the other parts of the double lock the same mutex. SetError, AnsiCodePage and Refuse take
// no lock themselves, so their callers need this one where threads can meet.
std::recursive_mutex& StateLock() {
    return lock;
}

void LogCall(const char* name, std::vector<std::string> args) {
    Log(name, std::move(args));
}

void SetError(DWORD error) {
    lastError = error;
}

UINT AnsiCodePage() {
    return ansiCodePage;
}

// Records the broken rule, sets the error Windows would give and, unless the test expects broken
// rules, fails the test with the rule's text. It does not end the call that was refused; the
// caller must still return its own failure value.
void Refuse(const char* call, Rule rule) {
    const RuleEntry& entry = FindRule(rule);
    brokenRules.push_back(rule);
    lastError = entry.error;
    if (!expectBrokenRules)
        ADD_FAILURE() << call << " refused, as Windows refuses it: " << entry.text << ": \""
                      << entry.quote << "\" (" << entry.page << ")";
}

} // namespace internal

const std::vector<Call>& Calls() {
    return callLog.calls;
}

// Gives a copy made under the lock, so it stays unchanged while other threads go on logging.
std::vector<std::string> CallNames() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return calllog::Names(callLog);
}

int CountCalls(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return calllog::Count(callLog, name);
}

// Searches from the given index on and returns -1 if the name does not occur. For a log of A, B,
// A, searching A from 0 gives 0 and from 1 gives 2, so passing the last result plus 1 finds the
// next call. A negative start counts as 0.
int FindCall(const std::string& name, int from) {
    std::vector<std::string> names = CallNames();
    for (int i = from < 0 ? 0 : from; i < (int)names.size(); i++)
        if (names[i] == name) return i;
    return -1;
}

void SetTickCountLag(DWORD milliseconds) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    tickCountLag = milliseconds;
}

// Calls logged so far are kept; new ones are dropped until Reset turns the log on again.
void KeepNoLog() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    logging = false;
}

// Empties the list of calls only. Failures arranged with FailCall stay pending, which makes this
// usable between the setup and the tested step.
void ClearCalls() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    callLog.calls.clear();
}

// When the arranged call comes due, Fails puts this error into the last error.
void FailCall(const std::string& name, int nth, DWORD error) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    calllog::Schedule(callLog, "Win32 double", name, nth, error);
}

int PendingFailures() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return (int)callLog.failures.size();
}

const std::vector<MessageBoxRecord>& MessageBoxes() {
    return messageBoxes;
}

void QueueMessageBoxAnswer(int answer) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    messageBoxAnswers.push_back(answer);
}

void OnNextMessageBox(std::function<void()> action) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    messageBoxActions.push_back(std::move(action));
}

// There is one hook at a time: a new one replaces the old, and an empty function removes it.
// OnPostMessage works the same way.
void OnShellNotifyIcon(std::function<void(DWORD, const NOTIFYICONDATAA*)> hook) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    notifyHook = std::move(hook);
}

void OnPostMessage(std::function<void(HWND, UINT)> hook) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    postHook = std::move(hook);
}

// Like the other step makers below, it starts from a zeroed step and fills in only the fields its
// kind uses. The step does nothing until it is passed to QueueDialog.
DialogStep Command(WPARAM wParam) {
    DialogStep step{};
    step.kind = DialogStep::Command;
    step.wParam = wParam;
    return step;
}

DialogStep SetText(int controlId, const std::string& text) {
    DialogStep step{};
    step.kind = DialogStep::SetText;
    step.controlId = controlId;
    step.text = text;
    return step;
}

DialogStep Type(int controlId, const std::string& keys) {
    DialogStep step{};
    step.kind = DialogStep::Type;
    step.controlId = controlId;
    step.text = keys;
    return step;
}

DialogStep Select(int controlId, int item) {
    DialogStep step{};
    step.kind = DialogStep::Select;
    step.controlId = controlId;
    step.item = item;
    return step;
}

DialogStep Run(std::function<void(HWND)> action) {
    DialogStep step{};
    step.kind = DialogStep::Run;
    step.action = std::move(action);
    return step;
}

// Scripts for the same template line up behind one another, so a dialog the program opens twice
// needs two calls.
void QueueDialog(int templateId, std::vector<DialogStep> steps) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    dialogScripts[templateId].push_back(std::move(steps));
}

int QueuedDialogs(int templateId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = dialogScripts.find(templateId);
    return it == dialogScripts.end() ? 0 : (int)it->second.size();
}

const std::vector<DialogRecord>& Dialogs() {
    return dialogs;
}

// Reads the texts of a dialog that is open, or else those kept in the record of one that has been
// shown. A control without a text gives an empty string; a handle that is no dialog at all also
// fails the test, so that a wrong handle is not mistaken for an empty control.
std::string ControlText(HWND dialog, int controlId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = runningDialogs.find(dialog);
    if (it != runningDialogs.end()) {
        auto text = it->second.texts.find(controlId);
        return text == it->second.texts.end() ? std::string() : text->second;
    }
    for (const DialogRecord& record : dialogs) {
        if (record.window == dialog) {
            auto text = record.texts.find(controlId);
            return text == record.texts.end() ? std::string() : text->second;
        }
    }
    ADD_FAILURE() << "ControlText: " << Ptr(dialog) << " is no dialog";
    return std::string();
}

// Gives 0 once the dialog is no longer running, so read it while the dialog is open.
LONG_PTR DialogMessageResult(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto running = runningDialogs.find(window);
    return running == runningDialogs.end() ? 0 : running->second.messageResult;
}

// Makes a control's handle the first time it is asked for and returns the same one from then on,
// so handles can be compared. After the dialog has ended the result is null, even for a control
// that had a handle before. Control ids are not checked against the dialog's template.
HWND ControlHandle(HWND dialog, int controlId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (runningDialogs.find(dialog) == runningDialogs.end()) return nullptr;
    auto key = std::make_pair(dialog, controlId);
    auto found = controlHandles.find(key);
    if (found != controlHandles.end()) return found->second;
    HWND control = (HWND)NewHandle();
    controlHandles[key] = control;
    controls[control] = key;
    return control;
}

void SetControlClientWidth(int controlId, int width) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    controlWidths[controlId] = width;
}

void SetByteWidth(int pixels) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    byteWidth = pixels;
}

int OpenDeviceContexts() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return (int)deviceContexts.size();
}

HWND FocusedControl() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return focus;
}

// The reverse of ControlHandle. It gives 0 for a handle that ControlHandle did not make.
int ControlIdOf(HWND control) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = controls.find(control);
    return found == controls.end() ? 0 : found->second.second;
}

// Offers a message to the current thread's message filter hooks, as the dialog loop of Windows
// does, and reports whether one of them took it. The first hook that returns nonzero ends the
// round, so later ones do not see the message.
bool FilterDialogMessage(const MSG& message) {
    std::vector<HOOKPROC> procs;
    {
        // The procedures are collected under the lock and called after it is released, because a
        // hook is program code and may install or remove hooks. Calling them from inside this loop
        // could invalidate it.
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (const HookRecord& hook : hooks)
            if (!hook.removed && hook.hookId == WH_MSGFILTER && hook.threadId == currentThread)
                procs.push_back(hook.proc);
    }
    // A hook gets a pointer it may write through, so it is given a copy and the caller's message
    // stays untouched. All hooks share this copy, so a later one sees what an earlier one changed.
    MSG copy = message;
    for (HOOKPROC proc : procs)
        if (proc(MSGF_DIALOGBOX, 0, (LPARAM)&copy) != 0) return true;
    return false;
}

const std::vector<HookRecord>& Hooks() {
    return hooks;
}

void SetKeysDown(std::vector<int> virtualKeys) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    keysDown = std::move(virtualKeys);
}

const std::vector<WindowPosRecord>& WindowPositions() {
    return windowPositions;
}

void FailNextDialog() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    failNextDialog = true;
}

uint64_t Now() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return now;
}

// The time is absolute on the virtual clock, not a delay: for 20 ms from now, pass Now() + 20.
// Adding an action does not run it, even if its time has passed; it waits for the next time the
// schedule is worked through.
void At(uint64_t ms, std::function<void()> action) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    scheduled.push_back(Scheduled{ms, scheduleOrder++, std::move(action)});
}

// Counts from the present, not from the start of the test.
void AfterSleep(int nth, std::function<void()> action) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The count starts at the next sleep, so 0 or less would name one that has already happened
    // and the action would wait for nothing.
    if (nth < 1) {
        ADD_FAILURE() << "AfterSleep: nth must be 1 or more, not " << nth;
        return;
    }
    // Stored as a total: after 3 sleeps so far, nth 2 is kept as 5.
    afterSleep.push_back(AfterSleepAction{sleeps + (uint64_t)nth, std::move(action)});
}

uint64_t Sleeps() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return sleeps;
}

const std::vector<WindowRecord>& Windows() {
    return windows;
}
const std::vector<WNDCLASSA>& RegisteredClasses() {
    return classes;
}

// Puts the message straight at the end of the queue. It is not logged as a call and does not reach
// the OnPostMessage hook, so it looks like input from outside the program. Time and cursor
// position stay zero.
void QueueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    messageQueue.push_back(msg);
}

void QueueMenuChoice(UINT commandId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    menuChoices.push_back(commandId);
}

const std::vector<NotifyRecord>& NotifyCalls() {
    return notifyCalls;
}
void SetSystemMetric(int index, int value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    systemMetrics[index] = value;
}

// The result is 0 for a missing icon as well as for one without a version; TrayIconPresent tells
// them apart.
UINT NotifyIconVersion(HWND window, UINT id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = trayIcons.find({window, id});
    return found == trayIcons.end() ? 0 : found->second.version;
}

// The tip a user would see, which is not always the one that was set. An icon with version 4 and
// the tip "Ready" gives an empty string until it also asks for the standard tip; with an older
// version the same icon gives "Ready".
std::string ShownTrayTip(HWND window, UINT id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = trayIcons.find({window, id});
    if (found == trayIcons.end()) return "";
    if (found->second.version == 4 && !found->second.showTip) return "";
    return found->second.tip;
}

bool TrayIconPresent(HWND window, UINT id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return trayIcons.count({window, id}) != 0;
}

// Drops the icons as the end of the taskbar's process would, without telling the program. The
// recorded notify calls remain, so a test can check that the program adds its icon again.
void EndShell() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    trayIcons.clear();
}

HWND Foreground() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return foreground;
}

// Decides whether a dialog stands above normal windows, by its own placement or through its
// owners, since Windows keeps an owned window above its owner. If dialog B belongs to dialog A and
// A to a window with WS_EX_TOPMOST, the loop goes from A to the window and returns true.
bool DialogIsTopmost(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (const WindowPosRecord& position : windowPositions)
        if (position.window == window && position.insertAfter == HWND_TOPMOST) return true;
    HWND owner = nullptr;
    // There is no break, so if several records carry the handle, the last one supplies the owner.
    for (const DialogRecord& dialog : dialogs)
        if (dialog.window == window) owner = dialog.owner;
    // The limit of 64 steps ends the climb if the owner records should form a circle.
    for (int depth = 0; owner != nullptr && depth < 64; depth++) {
        const WindowRecord* record = FindWindow(owner);
        // A live program window settles the question by its extended style, and its own owner is
        // not looked at. Only an owner that is itself a dialog leads further up.
        if (record) return (record->exStyle & WS_EX_TOPMOST) != 0;
        HWND next = nullptr;
        for (const DialogRecord& dialog : dialogs)
            if (dialog.window == owner) next = dialog.owner;
        for (const WindowPosRecord& position : windowPositions)
            if (position.window == owner && position.insertAfter == HWND_TOPMOST) return true;
        owner = next;
    }
    return false;
}

void SetForeground(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    foreground = window;
}

int TrayFocusReturns() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return trayFocusReturns;
}

void RefuseNotifyIconVersion4() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    refuseVersion4 = true;
}

const std::vector<MenuRelabel>& MenuRelabels() {
    return menuRelabels;
}

// Popups are left out because they live and die with the loaded menu they belong to; counting them
// would report one menu several times.
int OpenMenus() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    int count = 0;
    for (const auto& [handle, menu] : menus)
        if (menu.loaded && menu.open) ++count;
    return count;
}

void SetCursorPosition(LONG x, LONG y) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    cursor = POINT{x, y};
}

// Computed from the id alone, so a test can work out the handle to expect without loading
// anything: id 101 is 0x7100065. Icons, cursors and stock objects each have their own base, and
// the mask keeps an id within 16 bits, so the three ranges cannot overlap.
HICON IconHandle(int resourceId) {
    return (HICON)(uintptr_t)(0x7100000 + (resourceId & 0xFFFF));
}
HCURSOR CursorHandle(int resourceId) {
    return (HCURSOR)(uintptr_t)(0x7200000 + (resourceId & 0xFFFF));
}
HGDIOBJ StockObject(int object) {
    return (HGDIOBJ)(uintptr_t)(0x7300000 + (object & 0xFFFF));
}

void SetRunThreads(bool run) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    runThreads = run;
}

const std::vector<ThreadRecord>& Threads() {
    return threads;
}

// Counts the entries marked open, because closed handles stay in the map.
int OpenHandles() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    int count = 0;
    for (const auto& [handle, open] : kernelHandles)
        if (open) ++count;
    return count;
}

// Paths are stored in lower case so that lookups ignore case, as Windows does. Adding a path twice
// makes two entries, and RemoveFile takes away one at a time.
void AddFile(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    files.push_back(Lower(path));
}

namespace internal {
// Returns false and changes nothing if the file is not listed. Otherwise the entry and the stored
// contents go together, so a file made later under the same path does not inherit old contents. It
// takes no lock itself.
bool RemoveFile(const std::string& path) {
    auto found = std::find(files.begin(), files.end(), Lower(path));
    if (found == files.end()) return false;
    files.erase(found);
    ForgetFileContents(path);
    return true;
}
} // namespace internal

void AddDirectory(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    directories.push_back(Lower(path));
}

// Only the name is put in lower case, because Windows ignores case there; the value is kept as
// given. An empty value still counts as a variable that is set, unlike one removed with
// UnsetEnvironment.
void SetEnvironment(const std::string& name, const std::string& value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    environment[Lower(name)] = value;
}

void UnsetEnvironment(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    environment.erase(Lower(name));
}

const std::vector<ProcessRecord>& Processes() {
    return processes;
}

HINSTANCE TestInstance() {
    return (HINSTANCE)(uintptr_t)0x400000;
}

// Raises the count for the name without making a handle, as if another process had the mutex open.
// The program therefore has no handle with which it could bring this count down. Names are kept
// with their case.
void HoldMutex(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    mutexes[name]++;
}

// The total includes the holds added by HoldMutex, so a test that used it must allow for them.
int MutexHolders(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = mutexes.find(name);
    return it == mutexes.end() ? 0 : it->second;
}

// The folder is stored as given and is not added to the known directories; use AddDirectory if it
// should also exist.
void SetCurrentDirectory(const std::string& folder) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    currentDirectory = folder;
}

void SetModulePath(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    modulePath = path;
}

int QueuedMessages() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return (int)messageQueue.size();
}

} // namespace win32double
