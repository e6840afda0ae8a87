/*
 * win32_double.cpp: the in-memory Win32 subset for unit tests.
 *
 * Every function of platform/native/platform.h is defined here. Calls are
 * logged with their arguments; dialogs, window procedures, scheduled actions
 * and thread routines run on the calling thread. A mutex guards the state,
 * and it is never held while program code or a test's action runs, so a
 * procedure may call back into the double and a second thread may log.
 */
#include "win32_double.h"

#include <gtest/gtest.h>

#include "win32_double_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <mutex>

namespace win32double {
namespace {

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
                                     "Shell_NotifyIconA",
                                     "TrackPopupMenu",
                                     "WaitForSingleObject"};

/* Windows' parameter rules, by Rule: what the call must be given, the
 * error it fails with otherwise, and the page of the documentation. */
struct RuleEntry {
    Rule rule;
    const char* text;
    DWORD error;
    const char* page;
};
const RuleEntry Rules[] = {
    {Rule::ConvertUnknownCodePage, "a code page that the system has", 87,
     "https://learn.microsoft.com/windows/win32/api/stringapiset/"
     "nf-stringapiset-multibytetowidechar"},
    {Rule::ConvertUnknownFlags, "only the conversion flags that Windows defines", 1004,
     "https://learn.microsoft.com/windows/win32/api/stringapiset/"
     "nf-stringapiset-widechartomultibyte"},
    {Rule::ConvertUtf8WideFlags,
     "WideCharToMultiByte into UTF-8 takes no flag but WC_ERR_INVALID_CHARS", 1004,
     "https://learn.microsoft.com/windows/win32/api/stringapiset/"
     "nf-stringapiset-widechartomultibyte"},
    {Rule::ConvertUtf8DefaultChar,
     "WideCharToMultiByte into UTF-8 takes no default character and no used-default flag", 87,
     "https://learn.microsoft.com/windows/win32/api/stringapiset/"
     "nf-stringapiset-widechartomultibyte"},
    {Rule::ConvertInvalidCharsFlag, "WC_ERR_INVALID_CHARS only with UTF-8 or GB18030", 1004,
     "https://learn.microsoft.com/windows/win32/api/stringapiset/"
     "nf-stringapiset-widechartomultibyte"},
    {Rule::ConvertUtf8NarrowFlags,
     "MultiByteToWideChar from UTF-8 takes no flag but MB_ERR_INVALID_CHARS", 1004,
     "https://learn.microsoft.com/windows/win32/api/stringapiset/"
     "nf-stringapiset-multibytetowidechar"},
    {Rule::ConvertEmptyInput, "an input length of 0 is refused (-1 means up to the NUL)", 87,
     "https://learn.microsoft.com/windows/win32/api/stringapiset/"
     "nf-stringapiset-multibytetowidechar"},
    {Rule::ConvertOutputWithoutBuffer, "an output length above 0 needs an output buffer", 87,
     "https://learn.microsoft.com/windows/win32/api/stringapiset/"
     "nf-stringapiset-widechartomultibyte"},
    {Rule::ConvertSameBuffer, "input and output are different buffers", 87,
     "https://learn.microsoft.com/windows/win32/api/stringapiset/"
     "nf-stringapiset-multibytetowidechar"},
    {Rule::NotifyIconRecordSize, "cbSize is the size of one of the NOTIFYICONDATA layouts", 87,
     "https://learn.microsoft.com/windows/win32/api/shellapi/ns-shellapi-notifyicondataa"},
    {Rule::NotifyIconFlags, "uFlags holds only the NIF_ flags that the record's layout carries", 87,
     "https://learn.microsoft.com/windows/win32/api/shellapi/ns-shellapi-notifyicondataa"},
    {Rule::NotifyIconTipUnterminated, "szTip is a NUL-terminated text within its 64 characters", 87,
     "https://learn.microsoft.com/windows/win32/api/shellapi/ns-shellapi-notifyicondataa"},
    {Rule::NotifyIconWindow, "hWnd is the window that receives the icon's messages", 1400,
     "https://learn.microsoft.com/windows/win32/api/shellapi/nf-shellapi-shell_notifyicona"},
    {Rule::TrackPopupMenuFlags, "only the TPM_ flags that TrackPopupMenu defines", 1004,
     "https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-trackpopupmenu"},
    {Rule::TrackPopupMenuReserved, "nReserved is 0", 87,
     "https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-trackpopupmenu"},
    {Rule::TrackPopupMenuOwner,
     "hWnd is a window of the calling thread, which receives the menu's messages", 1400,
     "https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-trackpopupmenu"},
    {Rule::MessageBoxOwner, "the owner is null or an existing window", 1400,
     "https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-messageboxa"},
    {Rule::MessageBoxType,
     "uType holds one button set, one icon, one default button among the buttons, and "
     "defined flags only",
     87, "https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-messageboxa"},
    {Rule::DestroyWindowOfOtherThread,
     "a thread cannot destroy a window that another thread created", 5,
     "https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-destroywindow"},
    {Rule::ShutdownBlockReasonOfOtherThread,
     "ShutdownBlockReasonCreate and ...Destroy are called on the thread that made the window", 5,
     "https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-shutdownblockreasoncreate"},
    {Rule::DllDirectoriesFlags,
     "SetDefaultDllDirectories takes only the LOAD_LIBRARY_SEARCH_ flags it lists, at least one",
     87,
     "https://learn.microsoft.com/windows/win32/api/libloaderapi/nf-libloaderapi-"
     "setdefaultdlldirectories"},
    {Rule::RestartFlags, "RegisterApplicationRestart takes only the RESTART_NO_ flags", 87,
     "https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-registerapplicationrestart"},
    {Rule::RestartCommandLineTooLong,
     "RegisterApplicationRestart's command line is at most RESTART_MAX_CMD_LINE (1024) characters",
     87,
     "https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-registerapplicationrestart"},
    {Rule::SetFocusOfOtherThread,
     "SetFocus gives the keyboard only to a window of the calling thread's message queue", 5,
     "https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-setfocus"},
    {Rule::HookNeedsModule,
     "a hook of every thread (thread ID 0) needs the module of its procedure; a hook of one "
     "thread of this process takes a null module",
     1428, "https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-setwindowshookexa"},
    {Rule::SetWindowPosFlags, "only the SWP_ flags that Windows defines", 87,
     "https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-setwindowpos"},
    {Rule::DateFormatFlags,
     "a picture of its own and a format of the locale (DATE_SHORTDATE, DATE_LONGDATE, "
     "TIME_NOSECONDS with a picture) exclude each other",
     1004, "https://learn.microsoft.com/windows/win32/api/datetimeapi/nf-datetimeapi-getdateformata"},
    {Rule::PlaySoundModule, "the module is null unless the sound is a resource (SND_RESOURCE)",
     87, "https://learn.microsoft.com/previous-versions/dd743680(v=vs.85)"},
    {Rule::SharedImageOfOwnSize,
     "LR_SHARED is for images of the system's own size: a shared handle is one image per "
     "resource",
     87, "https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-loadimagea"},
    {Rule::ComNotInitialized,
     "COM objects are made only on a thread that has called CoInitializeEx, and "
     "CoUninitialize pairs a CoInitializeEx that succeeded",
     0x800401F0, "https://learn.microsoft.com/windows/win32/api/combaseapi/nf-combaseapi-cocreateinstance"},
    {Rule::MsgWaitHandles,
     "MsgWaitForMultipleObjects waits for at most MAXIMUM_WAIT_OBJECTS - 1 (63) handles, given "
     "in an array",
     87,
     "https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-msgwaitformultipleobjects"},
    {Rule::EndDialogOfOtherThread,
     "EndDialog is called from the dialog's own procedure, on the dialog's thread", 5,
     "https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-enddialog"},
};

const RuleEntry& FindRule(Rule rule) {
    for (const RuleEntry& entry : Rules)
        if (entry.rule == rule) return entry;
    ADD_FAILURE() << "the double has no text for rule " << (int)rule;
    return Rules[0];
}

std::vector<Rule> brokenRules;
std::map<HWND, std::string> shutdownBlockReasons;
bool expectBrokenRules = false;
UINT ansiCodePage = 1252;
/* The program's thread as the double sees it: each real thread starts as the
 * main thread, and a CreateThread routine runs as its own. */
thread_local DWORD currentThread = MainThreadId;

std::recursive_mutex lock;

calllog::CallLog callLog{{}, {}, FailableCalls, sizeof FailableCalls / sizeof FailableCalls[0]};
DWORD lastError = 0;

std::vector<MessageBoxRecord> messageBoxes;
std::deque<int> messageBoxAnswers;
std::deque<std::function<void()>> messageBoxActions;
std::function<void(DWORD, const NOTIFYICONDATAA*)> notifyHook;
std::function<void(HWND, UINT)> postHook;

std::map<int, std::deque<std::vector<DialogStep>>> dialogScripts;
std::vector<DialogRecord> dialogs;
std::map<HWND, RunningDialog> runningDialogs;
bool failNextDialog = false;
std::map<std::pair<HWND, int>, HWND> controlHandles; /* (dialog, id) -> control */
std::map<HWND, std::pair<HWND, int>> controls;        /* control -> (dialog, id) */
HWND focus = nullptr;
std::vector<WindowPosRecord> windowPositions;
std::vector<HookRecord> hooks;
std::vector<int> keysDown;
std::map<int, int> controlWidths; /* control id -> client width */
int byteWidth = 6;
std::map<HDC, HWND> deviceContexts; /* open DC -> its window */

uint64_t now = 0;
uint64_t scheduleOrder = 0;
uint64_t sleeps = 0;
std::vector<Scheduled> scheduled;
std::vector<AfterSleepAction> afterSleep;

std::vector<WindowRecord> windows;
std::vector<WNDCLASSA> classes;
std::deque<std::string> classNames; /* owns the names the class copies point to */
ATOM nextAtom = 0xC001;
std::deque<MSG> messageQueue;
std::deque<UINT> menuChoices;
std::vector<NotifyRecord> notifyCalls;
std::map<std::pair<HWND, UINT>, UINT> iconVersions;
bool refuseVersion4 = false;
std::map<int, int> systemMetrics;
std::vector<MenuRelabel> menuRelabels;
std::map<HMENU, Menu> menus;
std::map<std::pair<HMENU, int>, HMENU> subMenus; /* (menu, position) -> popup */
POINT cursor = {0, 0};
std::map<std::string, UINT> windowMessages; /* names lower case */

bool runThreads = true;
std::vector<ThreadRecord> threads;
std::map<HANDLE, bool> kernelHandles;           /* handle -> still open */
std::vector<std::string> files;                 /* lower case */
std::vector<std::string> directories;           /* lower case */
std::map<std::string, std::string> environment; /* names lower case */
std::vector<ProcessRecord> processes;
std::map<std::string, int> mutexes; /* name -> handles open on it */
std::map<HANDLE, std::string> mutexHandles;
std::map<HANDLE, bool> events; /* event -> set */
std::map<HANDLE, bool> autoResetEvents; /* event -> a wait that ends on it clears it */
std::string currentDirectory = DefaultCurrentDirectory;
std::string modulePath = DefaultModulePath;

uintptr_t nextHandle = 0x10000;

/* The index of the first of `count` handles that is a set event, clearing
 * it when it resets itself; -1 when none is set. */
int TakeSetEvent(DWORD count, const HANDLE* handles) {
    for (DWORD i = 0; i < count; i++) {
        auto found = events.find(handles[i]);
        if (found == events.end() || !found->second) continue;
        if (autoResetEvents[handles[i]]) found->second = false;
        return (int)i;
    }
    return -1;
}

/* Whether `handle` is a kernel handle the double gave out and nobody closed. */
bool IsOpenHandle(HANDLE handle) {
    auto it = kernelHandles.find(handle);
    return it != kernelHandles.end() && it->second;
}

/* A new fake handle value, distinct from every other the double made. */
uintptr_t NewHandle() {
    nextHandle += 0x10;
    return nextHandle;
}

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
std::string Ptr(const void* pointer) {
    return std::to_string((uintptr_t)pointer);
}

/* A text argument: as given, "(null)" for none, "#N" for a resource
 * number made with MAKEINTRESOURCEA. */
std::string Str(LPCSTR text) {
    if (!text) return "(null)";
    if ((uintptr_t)text < 0x10000) return "#" + std::to_string((uintptr_t)text);
    return text;
}

bool logging = true;    /* KeepNoLog */
uint64_t tickCountLag = 0; /* SetTickCountLag */

void Log(const char* name, std::vector<std::string> args) {
    if (logging) calllog::Record(callLog, name, std::move(args));
}

/* Counts this call against the pending failures; true (with the last error
 * set) when it must fail now. */
bool Fails(const char* name) {
    uint32_t error = 0;
    if (!calllog::Due(callLog, name, &error)) return false;
    lastError = error;
    return true;
}

WindowRecord* FindWindow(HWND window) {
    for (WindowRecord& record : windows)
        if (record.window == window && !record.destroyed) return &record;
    return nullptr;
}

const WNDCLASSA* FindClass(LPCSTR name) {
    if (!name) return nullptr;
    if ((uintptr_t)name < 0x10000) { /* an atom */
        size_t index = (uintptr_t)name - 0xC001;
        return index < classes.size() ? &classes[index] : nullptr;
    }
    for (const WNDCLASSA& c : classes)
        if (Lower(c.lpszClassName) == Lower(name)) return &c;
    return nullptr;
}

/* Whether `menu` is a live menu or a submenu of one. */
bool IsMenu(HMENU menu) {
    auto it = menus.find(menu);
    if (it == menus.end() || !it->second.open) return false;
    if (it->second.loaded) return true;
    return IsMenu(it->second.parent);
}

/* Puts the At() actions in the order of their moments, those of one moment
 * in the order they were scheduled. */
void SortScheduled() {
    std::stable_sort(scheduled.begin(), scheduled.end(),
                     [](const Scheduled& a, const Scheduled& b) {
                         return a.at != b.at ? a.at < b.at : a.order < b.order;
                     });
}

/* Takes the At() actions that are due and the AfterSleep actions of this
 * Sleep, in the order they must run. */
std::vector<std::function<void()>> TakeDue() {
    std::vector<std::function<void()>> due;
    SortScheduled();
    while (!scheduled.empty() && scheduled.front().at <= now) {
        due.push_back(std::move(scheduled.front().action));
        scheduled.erase(scheduled.begin());
    }
    return due;
}

/* Runs the scheduled actions in the order of their moments, up to `until`,
 * and stops as soon as `done` holds after one of them: then true, the clock
 * at that action's moment. Otherwise false, the clock at `until`. */
bool RunScheduledUntil(uint64_t until, const std::function<bool()>& done) {
    for (;;) {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            SortScheduled();
            if (scheduled.empty() || scheduled.front().at > until) {
                now = until;
                return false;
            }
            if (scheduled.front().at > now) now = scheduled.front().at;
            due = TakeDue();
        }
        for (auto& action : due) action();
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (done()) return true;
    }
}

/* The TPM_ flags of TrackPopupMenu: alignment, buttons, notification,
 * animation, the return of the command and the layout. */
constexpr UINT TrackPopupMenuKnownFlags = 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x0020 |
                                          0x0040 | 0x0080 | 0x0100 | 0x0400 | 0x0800 | 0x1000 |
                                          0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000;

/* Whether a message box's `type` is one Windows takes: one button set of
 * the seven, one icon of the four, one default button of the four, one
 * modality of the three, other bits only among the defined flags, and a
 * service notification only without an owner. */
bool MessageBoxTypeIsValid(HWND owner, UINT type) {
    const UINT buttons = type & 0xF, icon = type & 0xF0, defaultButton = type & 0xF00,
               modality = type & 0x3000;
    const UINT serviceNotification = 0x00200000;
    const UINT defined = 0xF | 0xF0 | 0xF00 | 0x3000 | 0x4000 | 0x8000 | 0x10000 | 0x20000 |
                         0x40000 | 0x80000 | 0x100000 | serviceNotification;
    if (buttons > 6 || icon > 0x40 || defaultButton > 0x300 || modality == 0x3000) return false;
    if (type & ~defined) return false;
    if ((type & serviceNotification) && owner) return false;
    return true;
}

} // namespace

/* ---- the test's side ----------------------------------------------------- */

void Reset() {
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
    classes.clear();
    classNames.clear();
    nextAtom = 0xC001;
    messageQueue.clear();
    menuChoices.clear();
    notifyCalls.clear();
    iconVersions.clear();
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
    currentThread = MainThreadId;
    internal::ResetUserLocale();
    internal::ResetShell();
}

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

const std::vector<Rule>& BrokenRules() {
    return brokenRules;
}

void ExpectBrokenRules() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    expectBrokenRules = true;
}

void SetAnsiCodePage(UINT codePage) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    ansiCodePage = codePage;
}

void RunOnThreadOf(HWND window, const std::function<void()>& action) {
    DWORD thread;
    {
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

void Refuse(const char* call, Rule rule) {
    const RuleEntry& entry = FindRule(rule);
    brokenRules.push_back(rule);
    lastError = entry.error;
    if (!expectBrokenRules)
        ADD_FAILURE() << call << " refused, as Windows refuses it: " << entry.text << " ("
                      << entry.page << ")";
}

} // namespace internal

const std::vector<Call>& Calls() {
    return callLog.calls;
}

std::vector<std::string> CallNames() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return calllog::Names(callLog);
}

int CountCalls(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return calllog::Count(callLog, name);
}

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

void KeepNoLog() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    logging = false;
}

void ClearCalls() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    callLog.calls.clear();
}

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

void OnShellNotifyIcon(std::function<void(DWORD, const NOTIFYICONDATAA*)> hook) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    notifyHook = std::move(hook);
}

void OnPostMessage(std::function<void(HWND, UINT)> hook) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    postHook = std::move(hook);
}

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

DialogStep Run(std::function<void(HWND)> action) {
    DialogStep step{};
    step.kind = DialogStep::Run;
    step.action = std::move(action);
    return step;
}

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

int ControlIdOf(HWND control) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = controls.find(control);
    return found == controls.end() ? 0 : found->second.second;
}

bool FilterDialogMessage(const MSG& message) {
    std::vector<HOOKPROC> procs;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (const HookRecord& hook : hooks)
            if (!hook.removed && hook.hookId == WH_MSGFILTER && hook.threadId == currentThread)
                procs.push_back(hook.proc);
    }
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

void At(uint64_t ms, std::function<void()> action) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    scheduled.push_back(Scheduled{ms, scheduleOrder++, std::move(action)});
}

void AfterSleep(int nth, std::function<void()> action) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (nth < 1) {
        ADD_FAILURE() << "AfterSleep: nth must be 1 or more, not " << nth;
        return;
    }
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

UINT NotifyIconVersion(HWND window, UINT id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = iconVersions.find({window, id});
    return found == iconVersions.end() ? 0 : found->second;
}

void RefuseNotifyIconVersion4() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    refuseVersion4 = true;
}

const std::vector<MenuRelabel>& MenuRelabels() {
    return menuRelabels;
}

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

int OpenHandles() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    int count = 0;
    for (const auto& [handle, open] : kernelHandles)
        if (open) ++count;
    return count;
}

void AddFile(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    files.push_back(Lower(path));
}

namespace internal {
bool RemoveFile(const std::string& path) {
    auto found = std::find(files.begin(), files.end(), Lower(path));
    if (found == files.end()) return false;
    files.erase(found);
    return true;
}
} // namespace internal

void AddDirectory(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    directories.push_back(Lower(path));
}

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

void HoldMutex(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    mutexes[name]++;
}

int MutexHolders(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = mutexes.find(name);
    return it == mutexes.end() ? 0 : it->second;
}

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

using namespace win32double;

/* ---- the program's side: platform.h -------------------------------------- */

/* Advances the virtual clock and runs what falls due: the At() actions the
 * clock passed, then the AfterSleep actions of this Sleep. */
void WINAPI Sleep(DWORD milliseconds) {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("Sleep", {Unsigned(milliseconds)});
        now += milliseconds;
        ++sleeps;
    }
    /* An action may schedule another one that is due at once: keep going
     * until nothing is due. */
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            due = TakeDue();
        }
        if (due.empty()) break;
        for (auto& action : due) action();
    }
    for (;;) {
        std::function<void()> action;
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            auto it =
                std::find_if(afterSleep.begin(), afterSleep.end(),
                             [](const AfterSleepAction& a) { return a.sleepNumber <= sleeps; });
            if (it == afterSleep.end()) break;
            action = std::move(it->action);
            afterSleep.erase(it);
        }
        action();
    }
}

/* Keeps the reason of `window` (UTF-16 as given) for ShutdownBlockReason. */
BOOL WINAPI ShutdownBlockReasonCreate(HWND window, LPCWSTR reason) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    std::string text;
    for (const WCHAR* at = reason; at && *at; at++) text += *at < 0x80 ? (char)*at : '?';
    Log("ShutdownBlockReasonCreate", {Ptr(window), text});
    WindowRecord* record = FindWindow(window);
    if (!record) {
        lastError = ErrorInvalidWindowHandle;
        return FALSE;
    }
    if (record->thread != currentThread) {
        internal::Refuse("ShutdownBlockReasonCreate", Rule::ShutdownBlockReasonOfOtherThread);
        return FALSE;
    }
    shutdownBlockReasons[window] = text;
    return TRUE;
}

BOOL WINAPI ShutdownBlockReasonDestroy(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ShutdownBlockReasonDestroy", {Ptr(window)});
    WindowRecord* record = FindWindow(window);
    if (record && record->thread != currentThread) {
        internal::Refuse("ShutdownBlockReasonDestroy", Rule::ShutdownBlockReasonOfOtherThread);
        return FALSE;
    }
    return shutdownBlockReasons.erase(window) ? TRUE : FALSE;
}

HRESULT WINAPI RegisterApplicationRestart(LPCWSTR commandLine, DWORD flags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    std::string text;
    for (const WCHAR* at = commandLine; at && *at; at++) text += *at < 0x80 ? (char)*at : '?';
    Log("RegisterApplicationRestart", {commandLine ? text : "(null)", Unsigned(flags)});
    const HRESULT invalidArgument = (HRESULT)0x80070057; /* E_INVALIDARG */
    if (flags &
        ~(DWORD)(RESTART_NO_CRASH | RESTART_NO_HANG | 4 /* NO_PATCH */ | RESTART_NO_REBOOT)) {
        internal::Refuse("RegisterApplicationRestart", Rule::RestartFlags);
        return invalidArgument;
    }
    if (text.size() > 1024) {
        internal::Refuse("RegisterApplicationRestart", Rule::RestartCommandLineTooLong);
        return invalidArgument;
    }
    return 0;
}

/* Queues WM_QUIT for the calling thread's message loops. */
void WINAPI PostQuitMessage(int exitCode) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("PostQuitMessage", {Num(exitCode)});
    MSG msg{};
    msg.message = WM_QUIT;
    msg.wParam = (WPARAM)exitCode;
    messageQueue.push_back(msg);
}

BOOL WINAPI SetDefaultDllDirectories(DWORD directoryFlags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetDefaultDllDirectories", {Unsigned(directoryFlags)});
    /* LOAD_LIBRARY_SEARCH_APPLICATION_DIR, _DEFAULT_DIRS, _SYSTEM32, _USER_DIRS */
    const DWORD known = 0x200 | 0x1000 | 0x800 | 0x400;
    if (directoryFlags == 0 || (directoryFlags & ~known)) {
        internal::Refuse("SetDefaultDllDirectories", Rule::DllDirectoriesFlags);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetLastError(void) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetLastError", {});
    return lastError;
}

/* Records the thread and, unless told otherwise, runs its routine to the
 * end before returning. */
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                           LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                           LPDWORD threadId) {
    size_t index;
    bool run;
    HANDLE handle;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("CreateThread", {Ptr(attributes), Unsigned(stackSize), Ptr((const void*)start),
                             Ptr(parameter), Unsigned(flags), threadId ? "out" : "(null)"});
        if (Fails("CreateThread")) return nullptr;
        if (!start) {
            lastError = 87; /* ERROR_INVALID_PARAMETER */
            return nullptr;
        }
        handle = (HANDLE)NewHandle();
        kernelHandles[handle] = true;
        ThreadRecord record;
        record.start = start;
        record.parameter = parameter;
        record.handle = handle;
        record.threadId = (DWORD)(threads.size() + 100);
        threads.push_back(record);
        index = threads.size() - 1;
        if (threadId) *threadId = record.threadId;
        run = runThreads;
    }
    if (run) {
        DWORD caller = currentThread;
        currentThread = threads[index].threadId;
        DWORD code = start(parameter);
        currentThread = caller;
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (index < threads.size()) {
            threads[index].ran = true;
            threads[index].exitCode = code;
        }
    }
    return handle;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CloseHandle", {Ptr(handle)});
    if (Fails("CloseHandle")) return FALSE;
    if (!IsOpenHandle(handle)) {
        lastError = ErrorInvalidHandle;
        return FALSE;
    }
    kernelHandles[handle] = false;
    auto mutex = mutexHandles.find(handle);
    if (mutex != mutexHandles.end()) {
        mutexes[mutex->second]--;
        mutexHandles.erase(mutex);
    }
    return TRUE;
}

/* Attributes of the files and folders the test added; others are missing. */
DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetFileAttributesA", {Str(fileName)});
    if (Fails("GetFileAttributesA")) return INVALID_FILE_ATTRIBUTES;
    if (fileName) {
        std::string path = Lower(fileName);
        if (std::find(files.begin(), files.end(), path) != files.end()) return FileAttributeNormal;
        if (std::find(directories.begin(), directories.end(), path) != directories.end())
            return FILE_ATTRIBUTE_DIRECTORY;
    }
    lastError = ErrorFileNotFound;
    return INVALID_FILE_ATTRIBUTES;
}

/* The variable's length when it fits with its NUL; the size it needs
 * (NUL included) when it does not, leaving the buffer alone; 0 when unset. */
DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetEnvironmentVariableA", {Str(name), buffer ? "out" : "(null)", Unsigned(size)});
    if (Fails("GetEnvironmentVariableA")) return 0;
    auto it = name ? environment.find(Lower(name)) : environment.end();
    if (it == environment.end()) {
        lastError = ErrorEnvvarNotFound;
        return 0;
    }
    const std::string& value = it->second;
    if (!buffer || size <= value.size()) return (DWORD)value.size() + 1;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return (DWORD)value.size();
}

/* The first token of a command line: quoted, or up to the first blank. */
static std::string FirstToken(const char* commandLine) {
    if (!commandLine) return std::string();
    std::string line = commandLine;
    if (!line.empty() && line[0] == '"') {
        size_t end = line.find('"', 1);
        return line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return line.substr(0, line.find_first_of(" \t"));
}

/* Records the start; it succeeds when the program file is one the test
 * added (the application name, or else the command line's first token). */
BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                           LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                           DWORD creationFlags, LPVOID environmentBlock, LPCSTR currentDirectory,
                           LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CreateProcessA",
        {Str(applicationName), Str(commandLine), Ptr(processAttributes), Ptr(threadAttributes),
         Num(inheritHandles), Unsigned(creationFlags), Ptr(environmentBlock), Str(currentDirectory),
         Ptr(startupInfo), Ptr(processInformation)});
    processes.push_back(ProcessRecord{Str(applicationName), Str(commandLine)});
    if (Fails("CreateProcessA")) return FALSE;
    if (!startupInfo || !processInformation || (!applicationName && !commandLine)) {
        lastError = 87; /* ERROR_INVALID_PARAMETER */
        return FALSE;
    }
    std::string program = Lower(applicationName ? applicationName : FirstToken(commandLine));
    if (std::find(files.begin(), files.end(), program) == files.end()) {
        lastError = ErrorFileNotFound;
        return FALSE;
    }
    processInformation->hProcess = (HANDLE)NewHandle();
    processInformation->hThread = (HANDLE)NewHandle();
    kernelHandles[processInformation->hProcess] = true;
    kernelHandles[processInformation->hThread] = true;
    processInformation->dwProcessId = (DWORD)(1000 + processes.size());
    processInformation->dwThreadId = (DWORD)(2000 + processes.size());
    return TRUE;
}

static bool RunModalLoop();

/* Records the box, runs an OnNextMessageBox action while it is "up", and
 * answers from the queue (else IDNO for Yes/No boxes, IDOK for others). */
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::function<void()> action;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("MessageBoxA", {Ptr(owner), Str(text), Str(caption), Unsigned(type)});
        if (Fails("MessageBoxA")) return 0;
        if (owner && !FindWindow(owner) && runningDialogs.find(owner) == runningDialogs.end()) {
            internal::Refuse("MessageBoxA", Rule::MessageBoxOwner);
            return 0;
        }
        if (!MessageBoxTypeIsValid(owner, type)) {
            internal::Refuse("MessageBoxA", Rule::MessageBoxType);
            return 0;
        }
        messageBoxes.push_back(MessageBoxRecord{owner, Str(text), Str(caption), type, now});
        if (!messageBoxActions.empty()) {
            action = std::move(messageBoxActions.front());
            messageBoxActions.pop_front();
        }
    }
    if (action) action();
    /* The box's own modal loop: a WM_QUIT takes it down unanswered. */
    if (RunModalLoop()) return 0;
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!messageBoxAnswers.empty()) {
        int answer = messageBoxAnswers.front();
        messageBoxAnswers.pop_front();
        return answer;
    }
    return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
}

/* Registers a class under a copy of its name; a name taken already fails. */
ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("RegisterClassA", {windowClass ? Str(windowClass->lpszClassName) : "(null)"});
    if (Fails("RegisterClassA")) return 0;
    if (!windowClass || !windowClass->lpszClassName ||
        (uintptr_t)windowClass->lpszClassName < 0x10000) {
        lastError = 87;
        return 0;
    }
    if (FindClass(windowClass->lpszClassName)) {
        lastError = ErrorClassAlreadyExists;
        return 0;
    }
    WNDCLASSA copy = *windowClass;
    classNames.push_back(windowClass->lpszClassName);
    copy.lpszClassName = classNames.back().c_str();
    if (copy.lpszMenuName && (uintptr_t)copy.lpszMenuName >= 0x10000) {
        classNames.push_back(copy.lpszMenuName);
        copy.lpszMenuName = classNames.back().c_str();
    }
    classes.push_back(copy);
    return nextAtom++;
}

/* One number per name (case ignored), from 0xC000 up. */
UINT WINAPI RegisterWindowMessageA(LPCSTR name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("RegisterWindowMessageA", {Str(name)});
    if (Fails("RegisterWindowMessageA")) return 0;
    if (!name || !*name || (uintptr_t)name < 0x10000) {
        lastError = 87;
        return 0;
    }
    std::string key = Lower(name);
    auto it = windowMessages.find(key);
    if (it != windowMessages.end()) return it->second;
    UINT number = 0xC000 + (UINT)windowMessages.size();
    windowMessages[key] = number;
    return number;
}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("InitCommonControlsEx", {std::to_string(controls ? controls->dwICC : 0)});
    return TRUE;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("LoadIconA", {Ptr(instance), Str(name)});
    if (Fails("LoadIconA")) return nullptr;
    if ((uintptr_t)name >= 0x10000 || !name) {
        lastError = 1813; /* ERROR_RESOURCE_TYPE_NOT_FOUND: only numbered icons exist */
        return nullptr;
    }
    return IconHandle((int)(uintptr_t)name);
}

/* The icon of the numbered resource at the size asked, as LoadIconA's
 * handle; only icons exist, and a shared handle is refused for a size other
 * than the system's own (Windows keeps one shared image per resource, so
 * a second size asked for would get the first). */
HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height,
                         UINT flags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("LoadImageA", {Ptr(instance), Str(name), Unsigned(type), Num(width), Num(height),
                       Unsigned(flags)});
    if (Fails("LoadImageA")) return nullptr;
    if (type != IMAGE_ICON || (uintptr_t)name >= 0x10000 || !name) {
        lastError = 1813;
        return nullptr;
    }
    if ((flags & LR_SHARED) && (width != 0 || height != 0)) {
        internal::Refuse("LoadImageA", Rule::SharedImageOfOwnSize);
        return nullptr;
    }
    return IconHandle((int)(uintptr_t)name);
}

int WINAPI GetSystemMetrics(int index) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetSystemMetrics", {Num(index)});
    auto found = systemMetrics.find(index);
    if (found != systemMetrics.end()) return found->second;
    if (index == SM_CXSMICON || index == SM_CYSMICON) return 16;
    return 0;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("LoadCursorA", {Ptr(instance), Str(name)});
    if (Fails("LoadCursorA")) return nullptr;
    if ((uintptr_t)name >= 0x10000 || !name) {
        lastError = 1813;
        return nullptr;
    }
    return CursorHandle((int)(uintptr_t)name);
}

HGDIOBJ WINAPI GetStockObject(int object) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetStockObject", {Num(object)});
    if (Fails("GetStockObject")) return nullptr;
    return StockObject(object);
}

/* Creates a window of a registered class (by name or by atom). */
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID parameter) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CreateWindowExA",
        {Unsigned(exStyle), Str(className), Str(windowName), Unsigned(style), Num(x), Num(y),
         Num(width), Num(height), Ptr(parent), Ptr(menu), Ptr(instance), Ptr(parameter)});
    if (Fails("CreateWindowExA")) return nullptr;
    const WNDCLASSA* found = FindClass(className);
    if (!found) {
        lastError = ErrorCannotFindWndClass;
        return nullptr;
    }
    WindowRecord record{};
    record.window = (HWND)NewHandle();
    record.exStyle = exStyle;
    record.className = found->lpszClassName;
    record.windowName = windowName ? windowName : "(null)";
    record.style = style;
    record.x = x;
    record.y = y;
    record.width = width;
    record.height = height;
    record.parent = parent;
    record.instance = instance;
    record.windowProc = found->lpfnWndProc;
    record.thread = currentThread;
    windows.push_back(record);
    return record.window;
}

BOOL WINAPI DestroyWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("DestroyWindow", {Ptr(window)});
    if (Fails("DestroyWindow")) return FALSE;
    WindowRecord* record = FindWindow(window);
    if (!record) {
        lastError = ErrorInvalidWindowHandle;
        return FALSE;
    }
    if (record->thread != currentThread) {
        internal::Refuse("DestroyWindow", Rule::DestroyWindowOfOtherThread);
        return FALSE;
    }
    record->destroyed = true;
    return TRUE;
}

/* Minimises the window (it stays alive). */
BOOL WINAPI CloseWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CloseWindow", {Ptr(window)});
    if (Fails("CloseWindow")) return FALSE;
    WindowRecord* record = FindWindow(window);
    if (!record) {
        lastError = ErrorInvalidWindowHandle;
        return FALSE;
    }
    record->minimised = true;
    return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("DefWindowProcA", {Ptr(window), Unsigned(message), Unsigned(wParam), Num(lParam)});
    return 0;
}

/* The next queued message; when the queue is empty, WM_QUIT and FALSE. A
 * failure gives -1, as Windows does. */
BOOL WINAPI GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetMessageA",
        {message ? "out" : "(null)", Ptr(window), Unsigned(filterMin), Unsigned(filterMax)});
    if (Fails("GetMessageA")) return -1;
    if (!message) {
        lastError = 87;
        return -1;
    }
    if (messageQueue.empty()) {
        *message = MSG{};
        message->message = WM_QUIT;
        message->time = (DWORD)now;
        message->pt = cursor;
        return FALSE;
    }
    *message = messageQueue.front();
    messageQueue.pop_front();
    message->time = (DWORD)now;
    message->pt = cursor;
    return message->message == WM_QUIT ? FALSE : TRUE;
}

/* Calls the window procedure of the message's window. */
LRESULT WINAPI DispatchMessageA(const MSG* message) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("DispatchMessageA",
            {message ? Ptr(message->hwnd) : "(null)", message ? Unsigned(message->message) : "",
             message ? Unsigned(message->wParam) : "", message ? Num(message->lParam) : ""});
        if (Fails("DispatchMessageA") || !message) return 0;
        if (WindowRecord* record = FindWindow(message->hwnd)) proc = record->windowProc;
    }
    if (!proc) return 0;
    return proc(message->hwnd, message->message, message->wParam, message->lParam);
}

/* Calls the window procedure of `window` at once, on the thread that made
 * the window, as the system does. */
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("SendMessageA", {Ptr(window), Unsigned(message), Unsigned(wParam), Num(lParam)});
        if (WindowRecord* record = FindWindow(window)) proc = record->windowProc;
    }
    if (!proc) return 0;
    LRESULT result = 0;
    RunOnThreadOf(window, [&] { result = proc(window, message, wParam, lParam); });
    return result;
}

BOOL WINAPI SetForegroundWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetForegroundWindow", {Ptr(window)});
    if (Fails("SetForegroundWindow")) return FALSE;
    return (FindWindow(window) || runningDialogs.count(window)) ? TRUE : FALSE;
}

HWND WINAPI GetDlgItem(HWND dialog, int controlId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetDlgItem", {Ptr(dialog), Num(controlId)});
    if (Fails("GetDlgItem")) return nullptr;
    if (runningDialogs.find(dialog) == runningDialogs.end()) {
        lastError = ErrorInvalidWindowHandle;
        return nullptr;
    }
    return ControlHandle(dialog, controlId);
}

/* Gives the keyboard to a control of a running dialog of the calling
 * thread (or to nobody); returns the control that had it. */
HWND WINAPI SetFocus(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetFocus", {Ptr(window)});
    if (Fails("SetFocus")) return nullptr;
    if (window != nullptr) {
        DWORD thread = 0;
        auto control = controls.find(window);
        auto dialog = runningDialogs.find(control != controls.end() ? control->second.first
                                                                     : window);
        if (dialog != runningDialogs.end()) {
            thread = dialog->second.thread;
        } else if (WindowRecord* record = FindWindow(window)) {
            thread = record->thread;
        } else {
            lastError = ErrorInvalidWindowHandle;
            return nullptr;
        }
        if (thread != currentThread) {
            internal::Refuse("SetFocus", Rule::SetFocusOfOtherThread);
            return nullptr;
        }
    }
    HWND previous = focus;
    focus = window;
    return previous;
}

BOOL WINAPI IsChild(HWND parent, HWND window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("IsChild", {Ptr(parent), Ptr(window)});
    auto control = controls.find(window);
    return control != controls.end() && control->second.first == parent ? TRUE : FALSE;
}

HDC WINAPI GetDC(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetDC", {Ptr(window)});
    if (window != nullptr && !FindWindow(window) && !controls.count(window) &&
        !runningDialogs.count(window))
        return nullptr;
    HDC dc = (HDC)NewHandle();
    deviceContexts[dc] = window;
    return dc;
}

int WINAPI ReleaseDC(HWND window, HDC dc) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ReleaseDC", {Ptr(window), Ptr(dc)});
    auto found = deviceContexts.find(dc);
    /* A DC is released by the window it came from. */
    if (found == deviceContexts.end() || found->second != window) return 0;
    deviceContexts.erase(found);
    return 1;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SelectObject", {Ptr(dc), Ptr(object)});
    if (!deviceContexts.count(dc)) return nullptr;
    return (HGDIOBJ)(uintptr_t)0x5EC7; /* the font the DC had */
}

BOOL WINAPI GetClientRect(HWND window, RECT* rect) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetClientRect", {Ptr(window), "out"});
    auto control = controls.find(window);
    if (control == controls.end() || !rect) {
        lastError = ErrorInvalidWindowHandle;
        return FALSE;
    }
    auto width = controlWidths.find(control->second.second);
    *rect = RECT{0, 0, width == controlWidths.end() ? 200 : width->second, 20};
    return TRUE;
}

/* Every UTF-16 unit is as wide as SetByteWidth says. */
BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetTextExtentPoint32W", {Ptr(dc), text ? "text" : "(null)", Num(length), "out"});
    if (!deviceContexts.count(dc) || !size || length < 0) return FALSE;
    *size = SIZE{length * byteWidth, 13};
    return TRUE;
}

BOOL WINAPI PlaySoundA(LPCSTR sound, HINSTANCE module, DWORD flags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("PlaySoundA", {Str(sound), Ptr(module), Unsigned(flags)});
    if (module != nullptr && (flags & SND_RESOURCE) != SND_RESOURCE) {
        internal::Refuse("PlaySoundA", Rule::PlaySoundModule);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                         UINT flags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetWindowPos", {Ptr(window), Num((long long)(intptr_t)insertAfter), Num(x), Num(y),
                         Num(width), Num(height), Unsigned(flags)});
    if (Fails("SetWindowPos")) return FALSE;
    /* SWP_NOSIZE ... SWP_ASYNCWINDOWPOS: every flag Windows defines. */
    if (flags & ~0x7FFFu) {
        internal::Refuse("SetWindowPos", Rule::SetWindowPosFlags);
        return FALSE;
    }
    if (!FindWindow(window) && runningDialogs.find(window) == runningDialogs.end()) {
        lastError = ErrorInvalidWindowHandle;
        return FALSE;
    }
    windowPositions.push_back(WindowPosRecord{window, insertAfter, x, y, width, height, flags});
    return TRUE;
}

SHORT WINAPI GetKeyState(int virtualKey) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetKeyState", {Num(virtualKey)});
    for (int key : keysDown)
        if (key == virtualKey) return (SHORT)0x8000;
    return 0;
}

HHOOK WINAPI SetWindowsHookExA(int hookId, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetWindowsHookExA", {Num(hookId), Ptr((const void*)proc), Ptr(module), Unsigned(threadId)});
    if (Fails("SetWindowsHookExA")) return nullptr;
    if (!proc) {
        lastError = 87;
        return nullptr;
    }
    if (threadId == 0 && module == nullptr) {
        internal::Refuse("SetWindowsHookExA", Rule::HookNeedsModule);
        return nullptr;
    }
    HHOOK handle = (HHOOK)NewHandle();
    hooks.push_back(HookRecord{hookId, proc, module, threadId, handle});
    return handle;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("UnhookWindowsHookEx", {Ptr(hook)});
    for (HookRecord& record : hooks) {
        if (record.handle == hook && !record.removed) {
            record.removed = true;
            return TRUE;
        }
    }
    lastError = 1404; /* ERROR_INVALID_HOOK_HANDLE */
    return FALSE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    (void)hook;
    (void)code;
    (void)wParam;
    (void)lParam;
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CallNextHookEx", {Ptr(hook), Num(code)});
    return 0;
}

DWORD WINAPI GetCurrentThreadId(void) {
    return currentThread;
}

/* The modal loop of a dialog or message box of the calling thread: hands
 * out the messages queued for the thread's windows, each offered to its
 * message-filter hooks first, until none is left; true when a WM_QUIT came,
 * which stays queued for the loop outside. */
static bool RunModalLoop() {
    for (;;) {
        MSG message{};
        DLGPROC dialogProc = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            auto it = messageQueue.begin();
            for (; it != messageQueue.end(); ++it) {
                if (it->message == WM_QUIT && it->hwnd == nullptr) return true;
                WindowRecord* record = FindWindow(it->hwnd);
                if (record && record->thread == currentThread) break;
                auto running = runningDialogs.find(it->hwnd);
                if (running != runningDialogs.end() && running->second.thread == currentThread) {
                    dialogProc = running->second.proc;
                    break;
                }
            }
            if (it == messageQueue.end()) return false;
            message = *it;
            messageQueue.erase(it);
        }
        if (FilterDialogMessage(message)) continue;
        if (dialogProc) {
            /* A message posted to a dialog goes to its procedure. */
            dialogProc(message.hwnd, message.message, message.wParam, message.lParam);
            continue;
        }
        DispatchMessageA(&message);
    }
}

/* Runs a modal dialog: WM_INITDIALOG, then the template's next script until
 * EndDialog. Returns EndDialog's result, or -1 when the dialog could not run
 * or its script ran out. */
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner,
                               DLGPROC dialogProc, LPARAM initParam) {
    HWND window;
    size_t recordIndex;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("DialogBoxParamA", {Ptr(instance), Str(templateName), Ptr(owner),
                                Ptr((const void*)dialogProc), Num(initParam)});
        if (Fails("DialogBoxParamA")) return -1;
        if (failNextDialog) {
            failNextDialog = false;
            return -1;
        }
        if (!templateName || (uintptr_t)templateName >= 0x10000 || !dialogProc) {
            ADD_FAILURE() << "DialogBoxParamA: the double runs numbered templates with a procedure";
            return -1;
        }
        window = (HWND)NewHandle();
        DialogRecord record{};
        record.templateId = (int)(uintptr_t)templateName;
        record.owner = owner;
        record.window = window;
        record.initParam = initParam;
        record.openedAt = now;
        dialogs.push_back(record);
        recordIndex = dialogs.size() - 1;
        runningDialogs[window] = RunningDialog{recordIndex, {}, {}, {}, currentThread, dialogProc};
    }
    int templateId = (int)(uintptr_t)templateName;

    INT_PTR initAnswer = dialogProc(window, WM_INITDIALOG, 0, initParam);
    auto ended = [&] {
        std::lock_guard<std::recursive_mutex> guard(lock);
        return dialogs[recordIndex].ended;
    };
    std::vector<DialogStep> script;
    bool haveScript = false;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        dialogs[recordIndex].initAnswer = initAnswer;
        if (!dialogs[recordIndex].ended) {
            auto it = dialogScripts.find(templateId);
            if (it != dialogScripts.end() && !it->second.empty()) {
                script = std::move(it->second.front());
                it->second.pop_front();
                haveScript = true;
            }
        }
    }
    /* A WM_QUIT ends the dialog as Windows' modal loop does: destroyed,
     * with the result EndDialog gave, else 0. */
    auto quit = [&] {
        if (ended() || !RunModalLoop()) return false;
        std::lock_guard<std::recursive_mutex> guard(lock);
        dialogs[recordIndex].ended = true;
        dialogs[recordIndex].endedByQuit = true;
        dialogs[recordIndex].result = 0;
        return true;
    };
    if (!ended() && !quit()) {
        if (!haveScript) {
            ADD_FAILURE() << "DialogBoxParamA: no script queued for dialog template " << templateId;
        } else {
            for (DialogStep& step : script) {
                if (ended()) break;
                switch (step.kind) {
                case DialogStep::Command: {
                    INT_PTR answer = dialogProc(window, WM_COMMAND, step.wParam, 0);
                    std::lock_guard<std::recursive_mutex> guard(lock);
                    dialogs[recordIndex].commandAnswers.push_back(answer);
                    break;
                }
                case DialogStep::SetText: {
                    std::lock_guard<std::recursive_mutex> guard(lock);
                    runningDialogs[window].texts[step.controlId] = step.text;
                    break;
                }
                case DialogStep::Run:
                    if (step.action) step.action(window);
                    break;
                }
                if (quit()) break;
            }
            if (!ended())
                ADD_FAILURE() << "DialogBoxParamA: the script of dialog template " << templateId
                              << " was used up before EndDialog";
        }
    }

    std::lock_guard<std::recursive_mutex> guard(lock);
    DialogRecord& record = dialogs[recordIndex];
    record.texts = runningDialogs[window].texts;
    record.checks = runningDialogs[window].checks;
    record.disabled = runningDialogs[window].disabled;
    runningDialogs.erase(window);
    for (auto it = controls.begin(); it != controls.end();) {
        if (it->second.first != window) {
            ++it;
            continue;
        }
        if (focus == it->first) focus = nullptr;
        controlHandles.erase(it->second);
        it = controls.erase(it);
    }
    if (!record.ended) return -1;
    return record.result;
}

/* Ends a running dialog with `result`; it closes once its current message
 * has been handled. */
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("EndDialog", {Ptr(dialog), Num(result)});
    if (Fails("EndDialog")) return FALSE;
    auto it = runningDialogs.find(dialog);
    if (it == runningDialogs.end()) {
        lastError = ErrorInvalidWindowHandle;
        return FALSE;
    }
    if (it->second.thread != currentThread) {
        internal::Refuse("EndDialog", Rule::EndDialogOfOtherThread);
        return FALSE;
    }
    DialogRecord& record = dialogs[it->second.record];
    record.ended = true;
    record.result = result;
    return TRUE;
}

BOOL WINAPI CheckDlgButton(HWND dialog, int controlId, UINT check) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CheckDlgButton", {Ptr(dialog), Num(controlId), Unsigned(check)});
    auto it = runningDialogs.find(dialog);
    if (it == runningDialogs.end()) {
        lastError = ErrorInvalidWindowHandle;
        return FALSE;
    }
    if (check > BST_INDETERMINATE) {
        lastError = 87;
        return FALSE;
    }
    it->second.checks[controlId] = check;
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int controlId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("IsDlgButtonChecked", {Ptr(dialog), Num(controlId)});
    auto it = runningDialogs.find(dialog);
    if (it == runningDialogs.end()) return 0;
    auto found = it->second.checks.find(controlId);
    return found == it->second.checks.end() ? BST_UNCHECKED : found->second;
}

/* Switches a control of a running dialog on or off; returns whether it was
 * off before, as Windows does. */
BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("EnableWindow", {Ptr(window), Num(enable)});
    auto control = controls.find(window);
    if (control == controls.end()) {
        ADD_FAILURE() << "EnableWindow: the double switches only controls of running dialogs";
        return FALSE;
    }
    RunningDialog& dialog = runningDialogs[control->second.first];
    bool wasOff = dialog.disabled.count(control->second.second) != 0;
    if (enable)
        dialog.disabled.erase(control->second.second);
    else
        dialog.disabled.insert(control->second.second);
    return wasOff ? TRUE : FALSE;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int controlId, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetDlgItemTextA", {Ptr(dialog), Num(controlId), Str(text)});
    if (Fails("SetDlgItemTextA")) return FALSE;
    auto it = runningDialogs.find(dialog);
    if (it == runningDialogs.end()) {
        lastError = ErrorInvalidWindowHandle;
        return FALSE;
    }
    it->second.texts[controlId] = text ? text : "";
    return TRUE;
}

/* Copies at most limit - 1 characters and a NUL; returns the count copied.
 * A control never set reads as empty. */
UINT WINAPI GetDlgItemTextA(HWND dialog, int controlId, LPSTR buffer, int limit) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetDlgItemTextA", {Ptr(dialog), Num(controlId), buffer ? "out" : "(null)", Num(limit)});
    if (Fails("GetDlgItemTextA")) {
        if (buffer && limit > 0) buffer[0] = '\0';
        return 0;
    }
    auto it = runningDialogs.find(dialog);
    if (it == runningDialogs.end()) {
        lastError = ErrorInvalidWindowHandle;
        if (buffer && limit > 0) buffer[0] = '\0';
        return 0;
    }
    if (!buffer || limit <= 0) return 0;
    auto text = it->second.texts.find(controlId);
    std::string value = text == it->second.texts.end() ? std::string() : text->second;
    size_t n = std::min<size_t>(value.size(), (size_t)limit - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return (UINT)n;
}

/* A new menu each time; OpenMenus counts those not destroyed. */
HMENU WINAPI LoadMenuA(HINSTANCE instance, LPCSTR name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("LoadMenuA", {Ptr(instance), Str(name)});
    if (Fails("LoadMenuA")) return nullptr;
    if (!name) {
        lastError = 1814; /* ERROR_RESOURCE_NAME_NOT_FOUND */
        return nullptr;
    }
    HMENU menu = (HMENU)NewHandle();
    menus[menu] = Menu{true, nullptr};
    return menu;
}

/* The popup at `position`: one handle per menu and position. */
HMENU WINAPI GetSubMenu(HMENU menu, int position) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetSubMenu", {Ptr(menu), Num(position)});
    if (Fails("GetSubMenu")) return nullptr;
    if (!IsMenu(menu) || position < 0) return nullptr;
    auto key = std::make_pair(menu, position);
    auto it = subMenus.find(key);
    if (it != subMenus.end() && menus.count(it->second)) return it->second;
    HMENU sub = (HMENU)NewHandle();
    menus[sub] = Menu{false, menu};
    subMenus[key] = sub;
    return sub;
}

/* Destroys a loaded menu with its popups. A popup destroyed alone is
 * allowed but leaves its loaded menu open. */
BOOL WINAPI DestroyMenu(HMENU menu) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("DestroyMenu", {Ptr(menu)});
    if (Fails("DestroyMenu")) return FALSE;
    if (!IsMenu(menu)) {
        lastError = ErrorInvalidMenuHandle;
        return FALSE;
    }
    menus[menu].open = false;
    return TRUE;
}

/* Records the change with a copy of the item's text. */
BOOL WINAPI SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetMenuItemInfoA", {Ptr(menu), Unsigned(item), Num(byPosition),
                             info && info->dwTypeData ? Str(info->dwTypeData) : "(null)"});
    if (Fails("SetMenuItemInfoA")) return FALSE;
    if (!info) {
        lastError = 87;
        return FALSE;
    }
    if (!IsMenu(menu)) {
        lastError = ErrorInvalidMenuHandle;
        return FALSE;
    }
    MenuRelabel relabel{};
    relabel.item = item;
    relabel.byPosition = byPosition;
    relabel.info = *info;
    if ((info->fMask & MIIM_TYPE) && info->fType == MFT_STRING && info->dwTypeData)
        relabel.text = info->dwTypeData;
    relabel.info.dwTypeData = nullptr; /* the program's buffer does not outlive the call */
    menuRelabels.push_back(relabel);
    return TRUE;
}

/* "Shows" the menu: takes the queued choice and, once the menu has closed,
 * returns it (TPM_RETURNCMD) or, before returning, hands it to the owner's
 * window procedure as WM_COMMAND. */
BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                           const RECT* rect) {
    WNDPROC proc = nullptr;
    UINT choice = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("TrackPopupMenu", {Ptr(menu), Unsigned(flags), Num(x), Num(y), Num(reserved),
                               Ptr(owner), rect ? "rect" : "(null)"});
        if (Fails("TrackPopupMenu")) return FALSE;
        if (flags & ~TrackPopupMenuKnownFlags) {
            internal::Refuse("TrackPopupMenu", Rule::TrackPopupMenuFlags);
            return FALSE;
        }
        if (reserved != 0) {
            internal::Refuse("TrackPopupMenu", Rule::TrackPopupMenuReserved);
            return FALSE;
        }
        if (!IsMenu(menu)) {
            lastError = ErrorInvalidMenuHandle;
            return FALSE;
        }
        WindowRecord* record = FindWindow(owner);
        if (!record || record->thread != currentThread) {
            internal::Refuse("TrackPopupMenu", Rule::TrackPopupMenuOwner);
            return FALSE;
        }
        proc = record->windowProc;
        if (!menuChoices.empty()) {
            choice = menuChoices.front();
            menuChoices.pop_front();
        }
    }
    if (flags & TPM_RETURNCMD) return (BOOL)choice;
    if (choice != 0 && proc) proc(owner, WM_COMMAND, MAKEWPARAM(choice, 0), 0);
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetCursorPos", {point ? "out" : "(null)"});
    if (Fails("GetCursorPos")) return FALSE;
    if (!point) {
        lastError = 87;
        return FALSE;
    }
    *point = cursor;
    return TRUE;
}

/* Records a copy of the record and the size it claims. */
BOOL WINAPI Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (notifyHook) notifyHook(message, data);
    Log("Shell_NotifyIconA",
        {Unsigned(message), data ? Unsigned(data->cbSize) : "(null)", data ? Ptr(data->hWnd) : "",
         data ? Unsigned(data->uID) : "", data ? Unsigned(data->uFlags) : "",
         data ? Unsigned(data->uCallbackMessage) : "", data ? Ptr(data->hIcon) : "",
         data ? std::string(data->szTip, strnlen(data->szTip, sizeof data->szTip)) : ""});
    if (Fails("Shell_NotifyIconA")) return FALSE;
    if (!data) return FALSE;
    if (data->cbSize != TrayNotifyRecordSize) {
        internal::Refuse("Shell_NotifyIconA", Rule::NotifyIconRecordSize);
        return FALSE;
    }
    if (data->uFlags & ~(UINT)(NIF_MESSAGE | NIF_ICON | NIF_TIP)) {
        internal::Refuse("Shell_NotifyIconA", Rule::NotifyIconFlags);
        return FALSE;
    }
    if ((data->uFlags & NIF_TIP) &&
        strnlen(data->szTip, sizeof data->szTip) == sizeof data->szTip) {
        internal::Refuse("Shell_NotifyIconA", Rule::NotifyIconTipUnterminated);
        return FALSE;
    }
    if (!FindWindow(data->hWnd)) {
        internal::Refuse("Shell_NotifyIconA", Rule::NotifyIconWindow);
        return FALSE;
    }
    if (message == NIM_SETVERSION) {
        /* 0 (the oldest), 3 (NOTIFYICON_VERSION) and 4 are the versions. */
        if ((data->uVersion != 0 && data->uVersion != 3 && data->uVersion != 4) ||
            (data->uVersion == 4 && refuseVersion4)) {
            lastError = 87;
            return FALSE;
        }
        iconVersions[{data->hWnd, data->uID}] = data->uVersion;
        return TRUE;
    }
    NotifyRecord record{};
    record.message = message;
    record.data = *data;
    record.size = data->cbSize;
    notifyCalls.push_back(record);
    return TRUE;
}

DWORD WINAPI GetTickCount(void) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetTickCount", {});
    return (DWORD)(now - (now < tickCountLag ? now : tickCountLag));
}

/* Waits in virtual time: returns at once while one of the events is set
 * (WAIT_OBJECT_0 + its index; the first wins, as on Windows) or a message
 * is queued (WAIT_OBJECT_0 + count); otherwise moves the clock on, running
 * the At() actions that fall due, and stops at the first action after which
 * an event is set or a message is queued, or at the timeout (WAIT_TIMEOUT).
 * Only waits for any of the handles. */
DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                       DWORD milliseconds, DWORD wakeMask) {
    uint64_t until = 0;
    std::vector<HANDLE> waited;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("MsgWaitForMultipleObjects",
            {Unsigned(count), handles ? "handles" : "(null)", Num(waitAll), Unsigned(milliseconds),
             Unsigned(wakeMask)});
        if (Fails("MsgWaitForMultipleObjects")) return WAIT_FAILED;
        if (count > 63 || (count != 0 && !handles)) {
            internal::Refuse("MsgWaitForMultipleObjects", Rule::MsgWaitHandles);
            return WAIT_FAILED;
        }
        if (waitAll) ADD_FAILURE() << "MsgWaitForMultipleObjects: the double waits for any handle";
        for (DWORD i = 0; i < count; i++) {
            if (!IsOpenHandle(handles[i]) || events.count(handles[i]) == 0) {
                lastError = ErrorInvalidHandle;
                return WAIT_FAILED;
            }
        }
        waited.assign(handles, handles + count);
        int set = TakeSetEvent(count, waited.data());
        if (set >= 0) return WAIT_OBJECT_0 + (DWORD)set;
        if (!messageQueue.empty()) return WAIT_OBJECT_0 + count;
        until = now + milliseconds;
        ++sleeps;
    }
    int set = -1;
    bool ended = RunScheduledUntil(until, [&] {
        set = TakeSetEvent(count, waited.data());
        return set >= 0 || !messageQueue.empty();
    });
    if (!ended) return WAIT_TIMEOUT;
    return set >= 0 ? WAIT_OBJECT_0 + (DWORD)set : WAIT_OBJECT_0 + count;
}

/* Takes the first queued message for `window` (null: any) from the queue
 * when `remove` says so. The range filter is not supported. */
BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("PeekMessageA", {message ? "out" : "(null)", Ptr(window), Unsigned(filterMin),
                         Unsigned(filterMax), Unsigned(remove)});
    if (filterMin != 0 || filterMax != 0) ADD_FAILURE() << "PeekMessageA: no range filter";
    for (auto it = messageQueue.begin(); it != messageQueue.end(); ++it) {
        if (window != nullptr && it->hwnd != window) continue;
        if (message) {
            *message = *it;
            message->time = (DWORD)now;
            message->pt = cursor;
        }
        if (remove & PM_REMOVE) messageQueue.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* message) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("TranslateMessage", {message ? Unsigned(message->message) : "(null)"});
    return FALSE;
}

/* Queues the message, for GetMessageA, PeekMessageA and the waits. */
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (postHook) postHook(window, message);
    Log("PostMessageA", {Ptr(window), Unsigned(message), Unsigned(wParam), Num(lParam)});
    if (Fails("PostMessageA")) return FALSE;
    QueueMessage(window, message, wParam, lParam);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("IsWindow", {Ptr(window)});
    if (FindWindow(window)) return TRUE;
    auto running = runningDialogs.find(window);
    return running != runningDialogs.end() ? TRUE : FALSE;
}

/* A handle on the named mutex; ERROR_ALREADY_EXISTS when a handle on that
 * name is open already (HoldMutex stands for another process). */
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CreateMutexA", {attributes ? "attributes" : "(null)", Num(initialOwner), Str(name)});
    if (Fails("CreateMutexA")) return nullptr;
    std::string key = name ? name : "";
    lastError = (name && mutexes[key] > 0) ? ERROR_ALREADY_EXISTS : 0;
    if (name) mutexes[key]++;
    HANDLE handle = (HANDLE)NewHandle();
    kernelHandles[handle] = true;
    if (name) mutexHandles[handle] = key;
    return handle;
}

/* An event without a name (the program makes no other kind). */
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                           LPCSTR name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CreateEventA",
        {attributes ? "attributes" : "(null)", Num(manualReset), Num(initialState), Str(name)});
    if (Fails("CreateEventA")) return nullptr;
    if (name) ADD_FAILURE() << "CreateEventA: only unnamed events";
    HANDLE handle = (HANDLE)NewHandle();
    kernelHandles[handle] = true;
    events[handle] = initialState != FALSE;
    autoResetEvents[handle] = manualReset == FALSE;
    return handle;
}

BOOL WINAPI SetEvent(HANDLE event) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetEvent", {Ptr(event)});
    if (Fails("SetEvent")) return FALSE;
    if (!IsOpenHandle(event) || events.count(event) == 0) {
        lastError = ErrorInvalidHandle;
        return FALSE;
    }
    events[event] = true;
    return TRUE;
}

/* Waits in virtual time for an event: the actions scheduled meanwhile run
 * (one of them may set it), and the wait ends when the event is set or the
 * time is out. The program waits for a while only, never without end. */
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    uint64_t until = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("WaitForSingleObject", {Ptr(handle), Unsigned(milliseconds)});
        if (Fails("WaitForSingleObject")) return WAIT_FAILED;
        if (!IsOpenHandle(handle) || events.count(handle) == 0) {
            lastError = ErrorInvalidHandle;
            return WAIT_FAILED;
        }
        if (TakeSetEvent(1, &handle) == 0) return WAIT_OBJECT_0;
        until = now + milliseconds;
    }
    return RunScheduledUntil(until, [handle] { return TakeSetEvent(1, &handle) == 0; })
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
}

/* The test's current folder before a relative name; an absolute one as it
 * is. Folders are not checked. */
DWORD WINAPI GetFullPathNameA(LPCSTR fileName, DWORD size, LPSTR buffer, LPSTR* filePart) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetFullPathNameA", {Str(fileName), Unsigned(size), buffer ? "out" : "(null)"});
    if (!fileName || !*fileName) {
        lastError = 87;
        return 0;
    }
    std::string name = fileName;
    bool absolute = name.size() >= 2 && (name[1] == ':' || (name[0] == '\\' && name[1] == '\\'));
    std::string full = absolute ? name : currentDirectory + "\\" + name;
    if (full.size() + 1 > size) return (DWORD)full.size() + 1;
    memcpy(buffer, full.c_str(), full.size() + 1);
    if (filePart) {
        size_t slash = full.find_last_of("\\/");
        *filePart = buffer + (slash == std::string::npos ? 0 : slash + 1);
    }
    return (DWORD)full.size();
}

/* The path set with SetModulePath, cut to `size` like Windows does. */
DWORD WINAPI GetModuleFileNameA(HINSTANCE module, LPSTR buffer, DWORD size) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetModuleFileNameA", {Ptr(module), buffer ? "out" : "(null)", Unsigned(size)});
    if (Fails("GetModuleFileNameA") || size == 0) return 0;
    size_t length = modulePath.size() < size ? modulePath.size() : size - 1;
    memcpy(buffer, modulePath.data(), length);
    buffer[length] = '\0';
    return (DWORD)length;
}
