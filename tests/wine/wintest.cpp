/*
 * wintest.cpp: the console driver with which the Wine scenarios look at and
 * steer the running notifier from outside, as a user would: it finds the
 * notifier's dialogs and message boxes by caption, reads and sets the texts
 * of their controls, presses their buttons and posts the tray icon's
 * callback message to the tray window.
 *
 * It runs under the same Wine (same WINEPREFIX) as the notifier, so window
 * handles and messages cross between the two processes. Texts are exchanged
 * with the script in UTF-8: the driver uses the wide-character calls, and
 * Wine converts from and to the notifier's ANSI code page.
 *
 * Usage: wintest.exe COMMAND ARGS...; exit status 0 on success, 10 when the
 * command failed (it says why on stderr), 11 for a bad command line. Any
 * other status is Wine's own: under load the launcher now and then ends at
 * once with status 1, before the driver has run at all.
 * A dialog is named by its caption, or by "@HANDLE" (hex, as printed by
 * wait-window) when two windows share a caption.
 */
#include <windows.h>
#include <objbase.h>
#include <psapi.h>
#include <shlobj.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

namespace {

/* The driver's exit statuses besides 0, apart from those that Wine itself
   gives. */
const int DriverFailed = 10;
const int DriverWrongUse = 11;

/* Writes a UTF-8 text to the given standard handle, byte for byte. */
void WriteRaw(DWORD which, const std::string& text) {
    HANDLE handle = GetStdHandle(which);
    DWORD written = 0;
    WriteFile(handle, text.data(), (DWORD)text.size(), &written, nullptr);
}

/* Converts a wide text to UTF-8. */
std::string ToUtf8(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr,
                                nullptr);
    std::string out((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), out.data(), n, nullptr, nullptr);
    return out;
}

/* Prints one line on stdout: the text and a line feed. */
void Say(const std::string& line) {
    WriteRaw(STD_OUTPUT_HANDLE, line + "\n");
}

/* Prints one line on stderr: the reason a command failed. */
void Complain(const std::string& line) {
    WriteRaw(STD_ERROR_HANDLE, "wintest: " + line + "\n");
}

/* Formats a window handle as the "@HANDLE" form that commands accept. */
std::string HandleName(HWND window) {
    char text[32];
    snprintf(text, sizeof text, "@%llx", (unsigned long long)(ULONG_PTR)window);
    return text;
}

/* Reads a window's text. A top-level window's caption is read from the window
   manager's own record (InternalGetWindowText), because the notifier's hidden
   main window belongs to a thread that runs no message loop and would never
   answer a message. A control's text is read across processes with WM_GETTEXT,
   given up after a few seconds if its thread does not answer. */
std::wstring WindowText(HWND window) {
    if (!GetParent(window) || (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) == 0) {
        wchar_t caption[1024] = L"";
        InternalGetWindowText(window, caption, 1024);
        return caption;
    }
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return std::wstring();
    std::vector<wchar_t> buffer((size_t)length + 2, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, (WPARAM)buffer.size(), (LPARAM)buffer.data(),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    return std::wstring(buffer.data());
}

/* Reads a window's class name. */
std::wstring ClassOf(HWND window) {
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return name;
}

/* What FindTopWindows looks for: class (empty: any), caption (exact), visibility, a handle to skip. */
struct WindowQuery {
    std::wstring className;
    std::wstring caption;
    bool anyCaption = false;
    bool visibleOnly = true;
    HWND skip = nullptr;
    std::vector<HWND> found;
};

/* EnumWindows callback: collects the top-level windows matching the query in lParam. */
BOOL CALLBACK CollectTopWindow(HWND window, LPARAM param) {
    WindowQuery* query = (WindowQuery*)param;
    if (window == query->skip) return TRUE;
    if (query->visibleOnly && !IsWindowVisible(window)) return TRUE;
    if (!query->className.empty() && ClassOf(window) != query->className) return TRUE;
    if (!query->anyCaption && WindowText(window) != query->caption) return TRUE;
    query->found.push_back(window);
    return TRUE;
}

/* Lists the top-level windows matching the query (visible ones unless asked otherwise). */
std::vector<HWND> FindTopWindows(WindowQuery query) {
    EnumWindows(CollectTopWindow, (LPARAM)&query);
    return query.found;
}

/* Resolves a dialog name: "@HANDLE" or the caption of a visible dialog (class #32770). */
HWND FindDialog(const std::wstring& name) {
    if (!name.empty() && name[0] == L'@') {
        HWND window = (HWND)(ULONG_PTR)wcstoull(name.c_str() + 1, nullptr, 16);
        return IsWindow(window) ? window : nullptr;
    }
    WindowQuery query;
    query.className = L"#32770";
    query.caption = name;
    std::vector<HWND> found = FindTopWindows(query);
    return found.empty() ? nullptr : found.front();
}

/* What FindControl looks for: a control id and the control found. */
struct ControlQuery {
    int id;
    HWND found;
};

/* EnumChildWindows callback: stops at the first child whose id is the one asked for. */
BOOL CALLBACK MatchControl(HWND child, LPARAM param) {
    ControlQuery* query = (ControlQuery*)param;
    if (GetDlgCtrlID(child) == query->id) {
        query->found = child;
        return FALSE;
    }
    return TRUE;
}

/* Finds the control with the given id among the children of a dialog. */
HWND FindControl(HWND dialog, int id) {
    ControlQuery query{id, nullptr};
    EnumChildWindows(dialog, MatchControl, (LPARAM)&query);
    return query.found;
}

/* Collects all children of a window (EnumChildWindows callback). */
BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
    ((std::vector<HWND>*)param)->push_back(child);
    return TRUE;
}

/* Parses a number in decimal or 0x-hex; a control id may be negative (-1 is 65535). */
long long Number(const std::string& text) {
    return strtoll(text.c_str(), nullptr, 0);
}

/* Resolves the dialog named by a command's argument, complaining when it is not there. */
HWND NeedDialog(const std::wstring& name) {
    HWND dialog = FindDialog(name);
    if (!dialog) Complain("no dialog \"" + ToUtf8(name) + "\"");
    return dialog;
}

/* Resolves a control of a named dialog, complaining when either is missing. */
HWND NeedControl(const std::wstring& name, int id) {
    HWND dialog = NeedDialog(name);
    if (!dialog) return nullptr;
    HWND control = FindControl(dialog, id);
    if (!control) Complain("dialog \"" + ToUtf8(name) + "\" has no control " + std::to_string(id));
    return control;
}

/* The first top-level window of class `name`, complaining when there is none. */
HWND NeedClassWindow(const std::wstring& name) {
    HWND window = FindWindowW(name.c_str(), nullptr);
    if (!window) Complain("no window of class " + ToUtf8(name));
    return window;
}

/* Asks `done` every 100 ms until it says yes or `seconds` (a command's argument, which may be
   fractional) have passed; whether it said yes. */
bool WaitUntil(const std::wstring& seconds, const std::function<bool()>& done,
               DWORD intervalMs = 100) {
    DWORD limit = (DWORD)(_wtof(seconds.c_str()) * 1000);
    DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        if (GetTickCount() - start >= limit) return false;
        Sleep(intervalMs);
    }
}

/* wait-window CLASS TITLE SECONDS [--not @HANDLE]: waits for a visible top-level window,
   CLASS "-" for any class, TITLE "-" for any caption; prints its handle. */
int CommandWaitWindow(const std::vector<std::wstring>& args) {
    if (args.size() != 3 && args.size() != 5) return 2;
    WindowQuery query;
    if (args[0] != L"-") query.className = args[0];
    query.anyCaption = args[1] == L"-";
    query.caption = args[1];
    if (args.size() == 5 && args[3] == L"--not") query.skip = FindDialog(args[4]);
    DWORD limit = (DWORD)(_wtof(args[2].c_str()) * 1000);
    DWORD start = GetTickCount();
    for (;;) {
        std::vector<HWND> found = FindTopWindows(query);
        if (!found.empty()) {
            Say(HandleName(found.front()));
            return 0;
        }
        if (GetTickCount() - start >= limit) break;
        Sleep(100);
    }
    Complain("no window \"" + ToUtf8(args[1]) + "\" of class " + ToUtf8(args[0]) + " within " +
             ToUtf8(args[2]) + " s");
    return 1;
}

/* Finds a dialog by "@HANDLE" or caption like FindDialog, hidden ones included. */
HWND FindDialogEvenHidden(const std::wstring& name) {
    if (!name.empty() && name[0] == L'@') return FindDialog(name);
    WindowQuery query;
    query.className = L"#32770";
    query.caption = name;
    query.visibleOnly = false;
    std::vector<HWND> found = FindTopWindows(query);
    return found.empty() ? nullptr : found.front();
}

/* wait-gone TITLE SECONDS: waits until the dialog with that caption (or that handle) is gone:
   destroyed, or hidden and no longer the foreground window. Hidden alone is not enough: without
   a window manager, Wine hides a closing dialog at once but then waits up to two seconds for the
   X server before it hands the activation on to the dialog's owner, and a tray menu opened in
   that gap loses the focus (and with it its command) to the owner. A dialog that opens a nested
   one stays hidden, not destroyed, until the nested one has closed. */
int CommandWaitGone(const std::vector<std::wstring>& args) {
    if (args.size() != 2) return 2;
    bool gone = WaitUntil(args[1], [&] {
        HWND dialog = FindDialogEvenHidden(args[0]);
        return !dialog || (!IsWindowVisible(dialog) && GetForegroundWindow() != dialog);
    });
    if (gone) return 0;
    Complain("\"" + ToUtf8(args[0]) + "\" still open after " + ToUtf8(args[1]) + " s");
    return 1;
}

/* text TITLE ID: prints the text of a dialog's control (the caption itself for ID "caption"). */
int CommandText(const std::vector<std::wstring>& args) {
    if (args.size() != 2) return 2;
    HWND window = nullptr;
    if (args[1] == L"caption")
        window = NeedDialog(args[0]);
    else
        window = NeedControl(args[0], (int)Number(ToUtf8(args[1])));
    if (!window) return 1;
    WriteRaw(STD_OUTPUT_HANDLE, ToUtf8(WindowText(window)));
    return 0;
}

/* set-text TITLE ID TEXT: sets a control's text with WM_SETTEXT; "\n" in TEXT becomes CR LF. */
int CommandSetText(const std::vector<std::wstring>& args) {
    if (args.size() != 3) return 2;
    HWND control = NeedControl(args[0], (int)Number(ToUtf8(args[1])));
    if (!control) return 1;
    std::wstring text;
    for (size_t i = 0; i < args[2].size(); i++) {
        if (args[2][i] == L'\\' && i + 1 < args[2].size() && args[2][i + 1] == L'n') {
            text += L"\r\n";
            i++;
        } else {
            text += args[2][i];
        }
    }
    DWORD_PTR result = 0;
    SendMessageTimeoutW(control, WM_SETTEXT, 0, (LPARAM)text.c_str(), SMTO_ABORTIFHUNG, 5000,
                        &result);
    if (WindowText(control) != text) {
        Complain("control " + ToUtf8(args[1]) + " did not take the text");
        return 1;
    }
    return 0;
}

/* press TITLE ID: presses a button by posting WM_COMMAND (id, BN_CLICKED) to its dialog.
   Posted, not sent, so that a button that opens a nested modal box does not block the driver. */
int CommandPress(const std::vector<std::wstring>& args) {
    if (args.size() != 2) return 2;
    HWND dialog = NeedDialog(args[0]);
    if (!dialog) return 1;
    int id = (int)Number(ToUtf8(args[1]));
    HWND control = FindControl(dialog, id);
    if (!control) {
        Complain("dialog \"" + ToUtf8(args[0]) + "\" has no button " + ToUtf8(args[1]));
        return 1;
    }
    if (!PostMessageW(dialog, WM_COMMAND, MAKEWPARAM((WORD)id, BN_CLICKED), (LPARAM)control)) {
        Complain("PostMessage failed");
        return 1;
    }
    return 0;
}

/* click TITLE ID: clicks a control as the mouse would (BM_CLICK: a check box
   changes its state and tells its dialog). Posted, as press is. */
int CommandClick(const std::vector<std::wstring>& args) {
    if (args.size() != 2) return 2;
    HWND control = NeedControl(args[0], (int)Number(ToUtf8(args[1])));
    if (!control) return 1;
    if (!PostMessageW(control, BM_CLICK, 0, 0)) {
        Complain("PostMessage failed");
        return 1;
    }
    return 0;
}

/* checked TITLE ID: prints the state of a check box (0 clear, 1 checked) and
   whether it can be used ("on" or "off"), separated by a blank. */
int CommandChecked(const std::vector<std::wstring>& args) {
    if (args.size() != 2) return 2;
    HWND control = NeedControl(args[0], (int)Number(ToUtf8(args[1])));
    if (!control) return 1;
    DWORD_PTR state = 0;
    if (!SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state)) {
        Complain("the check box did not answer");
        return 1;
    }
    Say(std::to_string((unsigned)state) + (IsWindowEnabled(control) ? " on" : " off"));
    return 0;
}

/* controls TITLE: lists every control of a dialog as "id<TAB>class<TAB>text". */
int CommandControls(const std::vector<std::wstring>& args) {
    if (args.size() != 1) return 2;
    HWND dialog = NeedDialog(args[0]);
    if (!dialog) return 1;
    std::vector<HWND> children;
    EnumChildWindows(dialog, CollectChild, (LPARAM)&children);
    for (HWND child : children) {
        std::string text = ToUtf8(WindowText(child));
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        Say(std::to_string(GetDlgCtrlID(child) & 0xFFFF) + "\t" + ToUtf8(ClassOf(child)) + "\t" +
            text);
    }
    return 0;
}

/* windows [--all]: lists the visible (or all) top-level windows as "handle<TAB>class<TAB>caption". */
int CommandWindows(const std::vector<std::wstring>& args) {
    WindowQuery query;
    query.anyCaption = true;
    query.visibleOnly = !(args.size() == 1 && args[0] == L"--all");
    for (HWND window : FindTopWindows(query))
        Say(HandleName(window) + "\t" + ToUtf8(ClassOf(window)) + "\t" +
            ToUtf8(WindowText(window)));
    return 0;
}

/* no-dialogs: names the visible dialogs and message boxes on stderr; fails when there is one. */
int CommandNoDialogs(const std::vector<std::wstring>& args) {
    if (!args.empty()) return 2;
    WindowQuery query;
    query.className = L"#32770";
    query.anyCaption = true;
    std::vector<HWND> found = FindTopWindows(query);
    for (HWND window : found) {
        std::string line = HandleName(window) + " \"" + ToUtf8(WindowText(window)) + "\"";
        HWND text = FindControl(window, 0xFFFF);
        if (text) line += ": " + ToUtf8(WindowText(text));
        Complain("dialog open: " + line);
    }
    return found.empty() ? 0 : 1;
}

/* exists-class CLASS [SECONDS]: succeeds when a top-level window of that class exists,
   hidden or not, waiting up to SECONDS; prints its handle and caption. */
int CommandExistsClass(const std::vector<std::wstring>& args) {
    if (args.empty() || args.size() > 2) return 2;
    DWORD limit = args.size() == 2 ? (DWORD)(_wtof(args[1].c_str()) * 1000) : 0;
    DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindWindowW(args[0].c_str(), nullptr);
        if (window) {
            Say(HandleName(window) + "\t" + ToUtf8(WindowText(window)));
            return 0;
        }
        if (GetTickCount() - start >= limit) break;
        Sleep(100);
    }
    Complain("no window of class " + ToUtf8(args[0]));
    return 1;
}

/* post-class CLASS MSG WPARAM LPARAM: posts a message to the window of that class. */
int CommandPostClass(const std::vector<std::wstring>& args) {
    if (args.size() != 4) return 2;
    HWND window = NeedClassWindow(args[0]);
    if (!window) return 1;
    UINT message = (UINT)Number(ToUtf8(args[1]));
    WPARAM wParam = (WPARAM)Number(ToUtf8(args[2]));
    LPARAM lParam = (LPARAM)Number(ToUtf8(args[3]));
    if (!PostMessageW(window, message, wParam, lParam)) {
        Complain("PostMessage failed");
        return 1;
    }
    return 0;
}

/* wait-no-window CLASS SECONDS: waits until no visible top-level window of that class is left
   (a popup menu is class #32768). */
int CommandWaitNoWindow(const std::vector<std::wstring>& args) {
    if (args.size() != 2) return 2;
    WindowQuery query;
    query.className = args[0];
    query.anyCaption = true;
    if (WaitUntil(args[1], [&] { return FindTopWindows(query).empty(); })) return 0;
    Complain("a window of class " + ToUtf8(args[0]) + " is still visible after " + ToUtf8(args[1]) +
             " s");
    return 1;
}

/* count-class CLASS: prints how many top-level windows of that class exist, hidden ones included. */
int CommandCountClass(const std::vector<std::wstring>& args) {
    if (args.size() != 1) return 2;
    WindowQuery query;
    query.className = args[0];
    query.anyCaption = true;
    query.visibleOnly = false;
    Say(std::to_string(FindTopWindows(query).size()));
    return 0;
}

/* The wall clock in ms since 1970, the clock that Linux tools read too (Wine's system time is the
   host's), so that the driver's moments and theirs can be subtracted. */
long long EpochMs() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    return (long long)((ticks.QuadPart - 116444736000000000ULL) / 10000ULL);
}

/* Polls `found` every millisecond for up to `seconds`; prints the wall-clock ms (EpochMs) of the
   first yes and succeeds, or fails. The driver is started before what it waits for, so that its own
   start is not in the figure. */
int PrintMomentOf(const std::wstring& seconds, const std::function<bool()>& found) {
    timeBeginPeriod(1);
    /* Under Wine a thread's first look at whether a window is visible readies
       the thread's own side of the window system, which takes about 25 ms:
       done here, before the moment, so that the driver's own start-up is not
       in the figure. */
    IsWindowVisible(GetDesktopWindow());
    bool seen = WaitUntil(seconds, found, 1);
    if (seen) Say(std::to_string(EpochMs()));
    timeEndPeriod(1);
    return seen ? 0 : 1;
}

/* EnumChildWindows callback: counts the icons of Wine's own notification area. */
BOOL CALLBACK CountTrayIcon(HWND window, LPARAM param) {
    wchar_t name[64];
    if (GetClassNameW(window, name, 64) && wcscmp(name, L"__winex11_tray_icon") == 0)
        ++*(int*)param;
    return TRUE;
}

/* The icons that Wine's notification area on the bare screen shows now. */
int CountTrayIcons(void) {
    int count = 0;
    HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
    if (tray) EnumChildWindows(tray, CountTrayIcon, (LPARAM)&count);
    return count;
}

/* count-icons: prints how many icons Wine's notification area on the bare screen shows. */
int CommandCountIcons(const std::vector<std::wstring>& args) {
    if (!args.empty()) return 2;
    Say(std::to_string(CountTrayIcons()));
    return 0;
}

/* wait-no-icons SECONDS: waits until Wine's notification area shows no icon (the shell drops the
   icon of a program that has ended). */
int CommandWaitNoIcons(const std::vector<std::wstring>& args) {
    if (args.size() != 1) return 2;
    if (WaitUntil(args[0], [] { return CountTrayIcons() == 0; })) return 0;
    Complain("the notification area still shows an icon after " + ToUtf8(args[0]) + " s");
    return 1;
}

/* moment-icon CLASS SECONDS: prints the wall-clock ms at which a top-level window of that class
   exists and the notification area shows one icon more than when the command began (looking
   every millisecond): the moment the shell has taken the program's icon, whatever the program
   did before. For the bare screen, where Wine shows its own notification area; one program
   starts at a time. */
int CommandMomentIcon(const std::vector<std::wstring>& args) {
    if (args.size() != 2) return 2;
    int before = CountTrayIcons();
    int rc = PrintMomentOf(args[1], [&] {
        return FindWindowW(args[0].c_str(), nullptr) && CountTrayIcons() > before;
    });
    if (rc) Complain("no window of class " + ToUtf8(args[0]) + " with a new icon");
    return rc;
}

/* moment-dialog TITLE SECONDS: prints the wall-clock ms at which a dialog (#32770) with that caption
   is first visible to Windows (IsWindowVisible), looking every millisecond. That is the moment the
   program showed it, not the later one at which an X window manager maps it. */
int CommandMomentDialog(const std::vector<std::wstring>& args) {
    if (args.size() != 2) return 2;
    int rc = PrintMomentOf(args[1], [&] {
        HWND dialog = FindWindowW(L"#32770", args[0].c_str());
        return dialog && IsWindowVisible(dialog);
    });
    if (rc) Complain("no dialog \"" + ToUtf8(args[0]) + "\"");
    return rc;
}

/* What CountProcessWindows counts: the windows of one process. */
struct ProcessWindows {
    DWORD processId;
    int count;
};

/* EnumWindows / EnumChildWindows callback: counts a window of the process, and its children. */
BOOL CALLBACK CountWindowOfProcess(HWND window, LPARAM param) {
    ProcessWindows* windows = (ProcessWindows*)param;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == windows->processId) windows->count++;
    return TRUE;
}

/* Runs `start` with `parameter` on a new thread inside `process` and gives
   its exit code; false when the thread cannot be made or does not end
   within 30 s. */
bool RunInside(HANDLE process, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD* code) {
    HANDLE thread = CreateRemoteThread(process, nullptr, 0, start, parameter, 0, nullptr);
    if (!thread) return false;
    bool ended = WaitForSingleObject(thread, 30000) == WAIT_OBJECT_0;
    if (ended) GetExitCodeThread(thread, code);
    CloseHandle(thread);
    return ended;
}

/* The base of the module named `name` in `process`, or null. */
HMODULE ModuleInside(HANDLE process, const wchar_t* name) {
    HMODULE modules[512];
    DWORD bytes = 0;
    if (!EnumProcessModules(process, modules, sizeof modules, &bytes)) return nullptr;
    for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; i++) {
        wchar_t base[MAX_PATH] = L"";
        GetModuleBaseNameW(process, modules[i], base, MAX_PATH);
        if (_wcsicmp(base, name) == 0) return modules[i];
    }
    return nullptr;
}

/* Counts the menus and the icons and cursors of `process` from inside it:
   loads guiprobe.dll (beside this program) there, runs its CountUserObjects
   and unloads it again. False when any step fails. */
bool CountUserObjectsInside(HANDLE process, DWORD* menus, DWORD* icons) {
    wchar_t dll[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, dll, MAX_PATH);
    wchar_t* slash = wcsrchr(dll, L'\\');
    if (length == 0 || length >= MAX_PATH || !slash || slash - dll + 14 >= MAX_PATH) return false;
    wcscpy(slash + 1, L"guiprobe.dll");
    /* The function's place in the module is the same in both processes. */
    HMODULE local = LoadLibraryW(dll);
    FARPROC count = local ? GetProcAddress(local, "CountUserObjects") : nullptr;
    if (!count) return false;
    /* kernel32 lies at the same place in every process. */
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    LPTHREAD_START_ROUTINE load =
        (LPTHREAD_START_ROUTINE)(void*)GetProcAddress(kernel, "LoadLibraryW");
    LPTHREAD_START_ROUTINE unload =
        (LPTHREAD_START_ROUTINE)(void*)GetProcAddress(kernel, "FreeLibrary");
    SIZE_T bytes = (wcslen(dll) + 1) * sizeof(wchar_t);
    void* path = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!path) return false;
    DWORD code = 0;
    bool loaded = WriteProcessMemory(process, path, dll, bytes, nullptr) &&
                  RunInside(process, load, path, &code) && code != 0;
    VirtualFreeEx(process, path, 0, MEM_RELEASE);
    HMODULE remote = loaded ? ModuleInside(process, L"guiprobe.dll") : nullptr;
    if (!remote) return false;
    LPTHREAD_START_ROUTINE remoteCount =
        (LPTHREAD_START_ROUTINE)((char*)remote + ((char*)count - (char*)local));
    bool counted = RunInside(process, remoteCount, nullptr, &code);
    DWORD ignored = 0;
    RunInside(process, unload, remote, &ignored);
    if (!counted) return false;
    *menus = code & 0xFFFF;
    *icons = code >> 16;
    return true;
}

/* The GDI objects of `process`: the used entries of its GDI handle table, to
   which its PEB points (as on Windows; the stock objects included), read
   from outside. False when the table cannot be read. */
bool CountGdiObjects(HANDLE process, DWORD* objects) {
    PROCESS_BASIC_INFORMATION info = {};
    ULONG got = 0;
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &info, sizeof info, &got) != 0)
        return false;
    /* Where a 64-bit PEB keeps GdiSharedHandleTable. */
    const SIZE_T GdiTableInPeb = 0xF8;
    void* table = nullptr;
    if (!ReadProcessMemory(process, (char*)info.PebBaseAddress + GdiTableInPeb, &table,
                           sizeof table, nullptr) ||
        !table)
        return false;
    /* 16,384 entries of 24 bytes: the object (8), its owner (4), the handle's
       upper half (2), the object's type (1, 0 for a free entry) and flags (1),
       a pointer for the process (8). */
    const size_t Entries = 16384, EntrySize = 24, TypeAt = 14;
    std::vector<unsigned char> entries(Entries * EntrySize);
    if (!ReadProcessMemory(process, table, entries.data(), entries.size(), nullptr)) return false;
    DWORD used = 0;
    for (size_t i = 0; i < Entries; i++)
        if (entries[i * EntrySize + TypeAt] != 0) used++;
    *objects = used;
    return true;
}

/* gui-objects CLASS: for the process that owns the window of that class, prints
   "gdi N user N windows N". Wine does not implement GetGuiResources, so the
   driver counts them itself: GDI objects in the process's GDI handle table,
   USER objects as its windows (top-level ones and all their children) and,
   counted inside the process by guiprobe.dll, its menus, icons and cursors.
   A count that cannot be had is "-". */
int CommandGuiObjects(const std::vector<std::wstring>& args) {
    if (args.size() != 1) return 2;
    HWND window = NeedClassWindow(args[0]);
    if (!window) return 1;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                     PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE,
                                 FALSE, processId);
    if (!process) {
        Complain("cannot open process " + std::to_string(processId));
        return 1;
    }
    ProcessWindows windows{processId, 0};
    std::vector<HWND> tops;
    EnumWindows(CollectChild, (LPARAM)&tops);
    for (HWND top : tops) {
        CountWindowOfProcess(top, (LPARAM)&windows);
        EnumChildWindows(top, CountWindowOfProcess, (LPARAM)&windows);
    }
    DWORD gdi = 0, menus = 0, icons = 0;
    std::string gdiText = CountGdiObjects(process, &gdi) ? std::to_string(gdi) : "-";
    std::string userText = CountUserObjectsInside(process, &menus, &icons)
                               ? std::to_string(windows.count + menus + icons)
                               : "-";
    CloseHandle(process);
    Say("gdi " + gdiText + " user " + userText + " windows " + std::to_string(windows.count));
    return 0;
}

/* send-timeout CLASS|broadcast MSG WPARAM LPARAM MS: sends a message with SendMessageTimeout to
   the window of that class, or to every top-level window, waiting up to MS for each; prints how
   long it took and succeeds when it was answered within MS in all. */
int CommandSendTimeout(const std::vector<std::wstring>& args) {
    if (args.size() != 5) return 2;
    HWND window = HWND_BROADCAST;
    if (args[0] != L"broadcast") {
        window = NeedClassWindow(args[0]);
        if (!window) return 1;
    }
    UINT message = (UINT)Number(ToUtf8(args[1]));
    WPARAM wParam = (WPARAM)Number(ToUtf8(args[2]));
    LPARAM lParam = (LPARAM)Number(ToUtf8(args[3]));
    UINT limit = (UINT)Number(ToUtf8(args[4]));
    DWORD start = GetTickCount();
    DWORD_PTR result = 0;
    LRESULT sent =
        SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, limit, &result);
    DWORD took = GetTickCount() - start;
    Say("answered " + std::string(sent ? "" : "not ") + "in " + std::to_string(took) +
        " ms, result " + std::to_string((unsigned long long)result));
    return sent && took < limit ? 0 : 1;
}

/* end-session CLASS: asks the window of that class whether the session may end
   (WM_QUERYENDSESSION) and then tells it that it ends (WM_ENDSESSION), as a logoff does;
   prints the answer to the question. */
int CommandEndSession(const std::vector<std::wstring>& args) {
    if (args.size() != 1) return 2;
    HWND window = NeedClassWindow(args[0]);
    if (!window) return 1;
    DWORD_PTR answer = 0, ignored = 0;
    if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                             &answer)) {
        Complain("WM_QUERYENDSESSION got no answer within 5 s");
        return 1;
    }
    Say("may end: " + std::to_string((unsigned long long)answer));
    if (!SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000,
                             &ignored)) {
        /* The process may end while it handles the message: that is an answer too. */
        Say("WM_ENDSESSION: no answer (the process may have ended)");
    }
    return 0;
}

/* rect TITLE|@HANDLE|CLASS: prints "x y width height" of a visible dialog (by caption or handle)
   or of the first top-level window of a class, in screen coordinates. */
int CommandRect(const std::vector<std::wstring>& args) {
    if (args.size() != 1) return 2;
    HWND window = FindDialog(args[0]);
    if (!window) window = FindWindowW(args[0].c_str(), nullptr);
    if (!window) {
        Complain("no window \"" + ToUtf8(args[0]) + "\"");
        return 1;
    }
    RECT rect;
    GetWindowRect(window, &rect);
    Say(std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
        std::to_string(rect.right - rect.left) + " " + std::to_string(rect.bottom - rect.top));
    return 0;
}

/* make-shortcut PATH TARGET ARGUMENTS: saves a shortcut at PATH that starts
   TARGET with ARGUMENTS, as another program or the user would make one. */
int CommandMakeShortcut(const std::vector<std::wstring>& args) {
    if (args.size() != 3) return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, (void**)&link);
    if (SUCCEEDED(result)) {
        result = link->SetPath(args[1].c_str());
        if (SUCCEEDED(result)) result = link->SetArguments(args[2].c_str());
        IPersistFile* file = nullptr;
        if (SUCCEEDED(result)) result = link->QueryInterface(IID_IPersistFile, (void**)&file);
        if (SUCCEEDED(result)) {
            result = file->Save(args[0].c_str(), TRUE);
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    if (FAILED(result)) {
        Complain("cannot save the shortcut " + ToUtf8(args[0]));
        return 1;
    }
    return 0;
}

/* topmost TITLE|@HANDLE: prints 1 when the window stays above every other program's
   (WS_EX_TOPMOST on it or on one of its owners, which an owned window stays above),
   else 0. */
int CommandTopmost(const std::vector<std::wstring>& args) {
    if (args.size() != 1) return 2;
    HWND window = FindDialog(args[0]);
    if (!window) {
        Complain("no window \"" + ToUtf8(args[0]) + "\"");
        return 1;
    }
    bool topmost = false;
    for (HWND at = window; at && !topmost; at = GetWindow(at, GW_OWNER))
        topmost = (GetWindowLongW(at, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    Say(topmost ? "1" : "0");
    return 0;
}

/* foreground: prints the window that has the foreground and the control that has its
   keyboard focus, as "@HANDLE CLASS @FOCUS FOCUSCLASS FOCUSID CAPTION" (focus "@0 - 0" when
   none), or
   "none" when no window has the foreground. */
int CommandForeground(const std::vector<std::wstring>& args) {
    if (!args.empty()) return 2;
    HWND window = GetForegroundWindow();
    if (!window) {
        Say("none");
        return 0;
    }
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    HWND focus = nullptr;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) focus = info.hwndFocus;
    Say(HandleName(window) + " " + ToUtf8(ClassOf(window)) + " " + HandleName(focus) + " " +
        (focus ? ToUtf8(ClassOf(focus)) : std::string("-")) + " " +
        std::to_string(focus ? (GetDlgCtrlID(focus) & 0xFFFF) : 0) + " " +
        ToUtf8(WindowText(window)));
    return 0;
}

/* What "fit" looks at in one dialog: every label and button whose text does
   not fit its control in the control's own font. */
struct FitCheck {
    HDC dc;
    int dpi = 96;
    std::wstring dialogName;
    int cut = 0;
};

/* EnumChildWindows callback of "fit": measures one control's text. A label
   (class Static) wraps at words: it is cut when the wrapped text is taller
   or a word wider than the control. A push button shows one line inside its
   edges, a check box one line after its box. Edit fields scroll and are not
   looked at. */
BOOL CALLBACK CheckControlFits(HWND control, LPARAM param) {
    FitCheck* check = (FitCheck*)param;
    std::wstring className = ClassOf(control);
    bool label = _wcsicmp(className.c_str(), L"Static") == 0;
    bool button = _wcsicmp(className.c_str(), L"Button") == 0;
    if (!label && !button) return TRUE;
    wchar_t text[512] = L"";
    GetWindowTextW(control, text, 512);
    if (!text[0]) return TRUE;
    RECT client;
    GetClientRect(control, &client);
    HFONT font = (HFONT)SendMessageW(control, WM_GETFONT, 0, 0);
    HGDIOBJ old = SelectObject(check->dc, font ? (HGDIOBJ)font : GetStockObject(DEFAULT_GUI_FONT));
    RECT need = {0, 0, client.right, 0};
    UINT flags = DT_CALCRECT | (label ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextW(check->dc, text, -1, &need, flags);
    SelectObject(check->dc, old);
    /* A push button draws its text inside a frame of two edges and a
       little space on each side; a check box or a radio button after its
       box (13 pixels at 96 DPI) and a gap. */
    LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    bool box = button && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
                          type == BS_AUTO3STATE || type == BS_RADIOBUTTON ||
                          type == BS_AUTORADIOBUTTON);
    int margin = box ? MulDiv(13 + 5, check->dpi, 96)
                     : button ? 2 * (2 * GetSystemMetrics(SM_CXEDGE) + 1) : 0;
    int vertical = button && !box ? 2 * GetSystemMetrics(SM_CYEDGE) : 0;
    bool fits = need.right + margin <= client.right && need.bottom + vertical <= client.bottom;
    std::string line = ToUtf8(check->dialogName) + " \"" + ToUtf8(text) + "\" needs " +
                       std::to_string(need.right + margin) + "x" +
                       std::to_string(need.bottom + vertical) + ", has " +
                       std::to_string(client.right) + "x" + std::to_string(client.bottom);
    if (fits) {
        Say("fits " + line);
    } else {
        Say("CUT  " + line);
        check->cut++;
    }
    return TRUE;
}

/* A dialog procedure that does nothing: "fit" only creates and measures. */
INT_PTR CALLBACK QuietDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? FALSE : FALSE;
}

/* Collects the names of the dialog templates of a module. */
BOOL CALLBACK CollectDialogName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
    std::vector<std::wstring>* names = (std::vector<std::wstring>*)param;
    if (IS_INTRESOURCE(name))
        names->push_back(L"#" + std::to_wstring((unsigned)(ULONG_PTR)name));
    else
        names->push_back(name);
    return TRUE;
}

/* Collects the languages of one resource. */
BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
    ((std::vector<WORD>*)param)->push_back(language);
    return TRUE;
}

/* fit EXE: makes every dialog of EXE's resources in every language it has
   (hidden, in this process, at the screen's DPI, as a per-monitor aware
   program like the notifier gets them) and prints for each label and button
   whether its text fits; fails when one is cut. */
int CommandFit(const std::vector<std::wstring>& args) {
    if (args.size() != 1) return 2;
    SetProcessDPIAware();
    HMODULE module = LoadLibraryExW(args[0].c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        Complain("cannot load " + ToUtf8(args[0]));
        return 1;
    }
    std::vector<std::wstring> names;
    EnumResourceNamesW(module, (LPCWSTR)RT_DIALOG, CollectDialogName, (LONG_PTR)&names);
    HDC screen = GetDC(nullptr);
    Say("dpi " + std::to_string(GetDeviceCaps(screen, LOGPIXELSY)));
    FitCheck check;
    check.dpi = GetDeviceCaps(screen, LOGPIXELSY);
    check.dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    for (const std::wstring& name : names) {
        LPCWSTR resource = name[0] == L'#' ? MAKEINTRESOURCEW(_wtoi(name.c_str() + 1)) : name.c_str();
        std::vector<WORD> languages;
        EnumResourceLanguagesW(module, (LPCWSTR)RT_DIALOG, resource, CollectLanguage,
                               (LONG_PTR)&languages);
        for (WORD language : languages) {
            HRSRC found = FindResourceExW(module, (LPCWSTR)RT_DIALOG, resource, language);
            HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
            const DLGTEMPLATE* templ = loaded ? (const DLGTEMPLATE*)LockResource(loaded) : nullptr;
            HWND dialog = templ ? CreateDialogIndirectParamW(module, templ, nullptr,
                                                             QuietDialogProc, 0)
                                : nullptr;
            char tag[16];
            snprintf(tag, sizeof tag, " (%04x)", (unsigned)language);
            std::wstring label = L"dialog " + name + std::wstring(tag, tag + strlen(tag));
            if (!dialog) {
                Complain("cannot make " + ToUtf8(label));
                check.cut++;
                continue;
            }
            check.dialogName = label;
            EnumChildWindows(dialog, CheckControlFits, (LPARAM)&check);
            DestroyWindow(dialog);
        }
    }
    DeleteDC(check.dc);
    FreeLibrary(module);
    if (names.empty()) {
        Complain("no dialog in " + ToUtf8(args[0]));
        return 1;
    }
    if (check.cut) {
        Complain(std::to_string(check.cut) + " texts do not fit");
        return 1;
    }
    return 0;
}

/* Prints the list of commands. */
void Usage() {
    Complain("usage: wintest.exe COMMAND ARGS\n"
             "  wait-window CLASS|- TITLE|- SECONDS [--not @HANDLE]\n"
             "  wait-gone TITLE|@HANDLE SECONDS\n"
             "  text TITLE|@HANDLE ID|caption\n"
             "  set-text TITLE|@HANDLE ID TEXT\n"
             "  press TITLE|@HANDLE ID\n"
             "  click TITLE|@HANDLE ID\n"
             "  checked TITLE|@HANDLE ID\n"
             "  controls TITLE|@HANDLE\n"
             "  windows [--all]\n"
             "  no-dialogs\n"
             "  exists-class CLASS [SECONDS]\n"
             "  post-class CLASS MSG WPARAM LPARAM\n"
             "  wait-no-window CLASS SECONDS\n"
             "  count-class CLASS\n"
             "  send-timeout CLASS|broadcast MSG WPARAM LPARAM MS\n"
             "  end-session CLASS\n"
             "  rect TITLE|@HANDLE|CLASS\n"
             "  make-shortcut PATH TARGET ARGUMENTS\n"
             "  topmost TITLE|@HANDLE\n"
             "  foreground\n"
             "  fit EXE\n"
             "  moment-icon CLASS SECONDS\n"
             "  wait-no-icons SECONDS\n"
             "  count-icons\n"
             "  moment-dialog TITLE SECONDS\n"
             "  gui-objects CLASS");
}

} // namespace

/* Runs one command given on the command line (taken in its wide form, so that texts
   keep every letter whatever the code page). */
int main() {
    /* A notifier started in Wine's own desktop (explorer /desktop=NAME) has its windows on
       that desktop: the driver joins it to see them. */
    wchar_t desktopName[64];
    if (GetEnvironmentVariableW(L"WINTEST_DESKTOP", desktopName, 64) > 0) {
        HDESK desktop = OpenDesktopW(desktopName, 0, FALSE, GENERIC_ALL);
        if (!desktop || !SetThreadDesktop(desktop)) {
            Complain("cannot join the desktop " + ToUtf8(desktopName));
            return DriverFailed;
        }
    }
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) {
        Usage();
        return DriverWrongUse;
    }
    std::wstring command = argv[1];
    std::vector<std::wstring> args(argv + 2, argv + argc);
    int rc = 2;
    if (command == L"wait-window")
        rc = CommandWaitWindow(args);
    else if (command == L"wait-gone")
        rc = CommandWaitGone(args);
    else if (command == L"text")
        rc = CommandText(args);
    else if (command == L"set-text")
        rc = CommandSetText(args);
    else if (command == L"press")
        rc = CommandPress(args);
    else if (command == L"click")
        rc = CommandClick(args);
    else if (command == L"checked")
        rc = CommandChecked(args);
    else if (command == L"controls")
        rc = CommandControls(args);
    else if (command == L"windows")
        rc = CommandWindows(args);
    else if (command == L"no-dialogs")
        rc = CommandNoDialogs(args);
    else if (command == L"exists-class")
        rc = CommandExistsClass(args);
    else if (command == L"post-class")
        rc = CommandPostClass(args);
    else if (command == L"wait-no-window")
        rc = CommandWaitNoWindow(args);
    else if (command == L"count-class")
        rc = CommandCountClass(args);
    else if (command == L"send-timeout")
        rc = CommandSendTimeout(args);
    else if (command == L"end-session")
        rc = CommandEndSession(args);
    else if (command == L"rect")
        rc = CommandRect(args);
    else if (command == L"make-shortcut")
        rc = CommandMakeShortcut(args);
    else if (command == L"foreground")
        rc = CommandForeground(args);
    else if (command == L"topmost")
        rc = CommandTopmost(args);
    else if (command == L"fit")
        rc = CommandFit(args);
    else if (command == L"count-icons")
        rc = CommandCountIcons(args);
    else if (command == L"wait-no-icons")
        rc = CommandWaitNoIcons(args);
    else if (command == L"moment-icon")
        rc = CommandMomentIcon(args);
    else if (command == L"moment-dialog")
        rc = CommandMomentDialog(args);
    else if (command == L"gui-objects")
        rc = CommandGuiObjects(args);
    if (rc == 2) Usage();
    return rc == 0 ? 0 : rc == 1 ? DriverFailed : DriverWrongUse;
}
