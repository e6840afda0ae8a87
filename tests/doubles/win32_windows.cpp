/*
 * win32_windows.cpp: the Win32 double's windows and messages: classes,
 * windows, the message queue, focus, hooks, drawing, GDI's stock
 * objects and the system's metrics.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "win32_double_internal.h"
#include "win32_double_state.h"

using namespace win32double;

/* Keeps the reason of `window` (UTF-16 as given) for ShutdownBlockReason. */
BOOL WINAPI ShutdownBlockReasonCreate(HWND window, LPCWSTR reason) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    std::string text;
    for (const WCHAR* at = reason; at && *at; at++) text += *at < 0x80 ? (char)*at : '?';
    Log("ShutdownBlockReasonCreate", {Ptr(window), text});
    WindowRecord* record = FindWindow(window);
    auto running = runningDialogs.find(window);
    if (!record && running == runningDialogs.end()) {
        lastError = ErrorInvalidWindowHandle;
        return FALSE;
    }
    if ((record ? record->thread : running->second.thread) != currentThread) {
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
    auto running = runningDialogs.find(window);
    DWORD thread = record                            ? record->thread
                   : running != runningDialogs.end() ? running->second.thread
                                                     : currentThread;
    if (thread != currentThread) {
        internal::Refuse("ShutdownBlockReasonDestroy", Rule::ShutdownBlockReasonOfOtherThread);
        return FALSE;
    }
    return shutdownBlockReasons.erase(window) ? TRUE : FALSE;
}

/* A dialog procedure's answer to a message that wants more than TRUE or
 * FALSE: kept for DialogMessageResult. */
LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetWindowLongPtrA", {Ptr(window), Num(index), Num(value)});
    auto running = runningDialogs.find(window);
    if (running == runningDialogs.end() || index != DWLP_MSGRESULT) {
        ADD_FAILURE()
            << "SetWindowLongPtrA: the double keeps only a running dialog's DWLP_MSGRESULT";
        return 0;
    }
    LONG_PTR before = running->second.messageResult;
    running->second.messageResult = value;
    return before;
}

/* Queues WM_QUIT for the calling thread's message loops. */
void WINAPI PostQuitMessage(int exitCode) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("PostQuitMessage", {Num(exitCode)});
    // The zeroed MSG has a null hwnd, so WM_QUIT belongs to no window. It goes to the back of the
    // queue, and messages posted earlier are still handed out before it.
    MSG msg{};
    msg.message = WM_QUIT;
    msg.wParam = (WPARAM)exitCode;
    messageQueue.push_back(msg);
}

/* Registers a class under a copy of its name; a name taken already fails. */
ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("RegisterClassA", {windowClass ? Str(windowClass->lpszClassName) : "(null)"});
    // Log comes before Fails, so a call that is made to fail still appears in the log. Most
    // functions here keep that order.
    if (Fails("RegisterClassA")) return 0;
    // Values below 0x10000 are atoms by the Windows convention, not addresses. They must be turned
    // away before FindClass and the string copy below read the name as text.
    if (!windowClass || !windowClass->lpszClassName ||
        (uintptr_t)windowClass->lpszClassName < 0x10000) {
        lastError = 87;
        return 0;
    }
    if (FindClass(windowClass->lpszClassName)) {
        lastError = ErrorClassAlreadyExists;
        return 0;
    }
    // The caller's structure and strings may go away after this call, so the struct is copied and
    // its string pointers are redirected to strings held in classNames. Those pointers stay good
    // only while the strings keep their addresses, so the container must not move its elements as
    // it grows.
    WNDCLASSA copy = *windowClass;
    classNames.push_back(windowClass->lpszClassName);
    copy.lpszClassName = classNames.back().c_str();
    // A menu name below 0x10000 is a resource number and is kept as it stands; only a real string
    // is copied.
    if (copy.lpszMenuName && (uintptr_t)copy.lpszMenuName >= 0x10000) {
        classNames.push_back(copy.lpszMenuName);
        copy.lpszMenuName = classNames.back().c_str();
    }
    classes.push_back(copy);
    // An atom is used up only by a successful registration, because the failures above return
    // before the counter moves.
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
    // The number comes from the map's size before the insertion: the first name gets 0xC000, the
    // second 0xC001. Entries must not be erased one by one, or a later name would get a number
    // still in use.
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
    // A numbered resource is passed as a small integer in place of the pointer, so only 1 to
    // 0xFFFF pass. For example, (LPCSTR)101 gives IconHandle(101); the instance is only logged.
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
    Log("LoadImageA",
        {Ptr(instance), Str(name), Unsigned(type), Num(width), Num(height), Unsigned(flags)});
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
    if (index == SM_CXICON || index == SM_CYICON) return 32;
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
    // The pointer leads into the registered classes, and it is used only while the lock is held.
    const WNDCLASSA* found = FindClass(className);
    if (!found) {
        lastError = ErrorCannotFindWndClass;
        return nullptr;
    }
    WindowRecord record{};
    record.window = (HWND)NewHandle();
    record.exStyle = exStyle;
    // The name is taken from the registered class and not from the argument, which may be an atom
    // and then has no text to copy.
    record.className = found->lpszClassName;
    // A null title is stored as the text "(null)", since building a std::string from a null
    // pointer is undefined. It thus stays distinct from an empty title.
    record.windowName = windowName ? windowName : "(null)";
    record.style = style;
    record.x = x;
    record.y = y;
    record.width = width;
    record.height = height;
    record.parent = parent;
    record.instance = instance;
    record.windowProc = found->lpfnWndProc;
    // The creating thread owns the window. DestroyWindow, SetFocus and the shutdown reason
    // functions compare this value with currentThread.
    record.thread = currentThread;
    // The record is complete before it is stored. The window procedure is not called during
    // creation, and menu and parameter are only logged.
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
    // The window is only marked: its record stays in the list and no message is sent to its
    // procedure from here.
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
    /* "The DefWindowProc function returns TRUE for this message."
     * (https://learn.microsoft.com/windows/win32/shutdown/wm-queryendsession) */
    if (message == WM_QUERYENDSESSION) return TRUE;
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
    // An empty queue does not block as a real one would, since nothing might ever arrive. The
    // made-up WM_QUIT has exit code 0 and ends the caller's loop.
    if (messageQueue.empty()) {
        *message = MSG{};
        message->message = WM_QUIT;
        message->time = (DWORD)now;
        message->pt = cursor;
        return FALSE;
    }
    *message = messageQueue.front();
    messageQueue.pop_front();
    // Time and cursor position are those of the moment of retrieval and overwrite whatever the
    // queued message carried.
    message->time = (DWORD)now;
    message->pt = cursor;
    return message->message == WM_QUIT ? FALSE : TRUE;
}

/* Calls the window procedure of the message's window. */
LRESULT WINAPI DispatchMessageA(const MSG* message) {
    // The procedure is looked up under the lock but called after the inner scope ends, so this
    // function does not hold the lock while foreign code runs. Another thread can then use the
    // double in the meantime.
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("DispatchMessageA",
            {message ? Ptr(message->hwnd) : "(null)", message ? Unsigned(message->message) : "",
             message ? Unsigned(message->wParam) : "", message ? Num(message->lParam) : ""});
        if (Fails("DispatchMessageA") || !message) return 0;
        if (WindowRecord* record = FindWindow(message->hwnd)) proc = record->windowProc;
    }
    // A message whose window has no procedure to call is dropped with result 0.
    if (!proc) return 0;
    return proc(message->hwnd, message->message, message->wParam, message->lParam);
}

/* A single-selection list box `controlId` of the running dialog `dialog`:
 * the messages the program sends it. */
static LRESULT ListBoxMessage(RunningDialog& dialog, int controlId, UINT message, WPARAM wParam,
                              LPARAM lParam) {
    std::vector<std::string>& items = dialog.lists[controlId];
    auto selection = dialog.selections.find(controlId);
    int selected = selection == dialog.selections.end() ? -1 : selection->second;
    int index = (int)wParam;
    switch (message) {
    case LB_ADDSTRING:
        /* "The return value is the zero-based index of the string in the
         * list box." (the list is not sorted: no LBS_SORT)
         * https://learn.microsoft.com/en-us/windows/desktop/controls/lb-addstring */
        items.push_back(lParam ? (const char*)lParam : "");
        return (LRESULT)items.size() - 1;
    case LB_INSERTSTRING:
        /* "Zero-based index of the position at which to insert the string.
         * If this parameter is -1, the string is added to the end of the
         * list." It returns "The index of the position at which the string
         * was inserted", or LB_ERR.
         * https://learn.microsoft.com/en-us/previous-versions/ms909679(v=msdn.10) */
        if (index == -1) index = (int)items.size();
        if (index < 0 || index > (int)items.size()) return LB_ERR;
        items.insert(items.begin() + index, lParam ? (const char*)lParam : "");
        if (selected >= index) dialog.selections[controlId] = selected + 1;
        return index;
    case LB_DELETESTRING:
        if (index < 0 || index >= (int)items.size()) return LB_ERR;
        items.erase(items.begin() + index);
        if (selected == index)
            dialog.selections[controlId] = -1;
        else if (selected > index)
            dialog.selections[controlId] = selected - 1;
        return (LRESULT)items.size();
    case LB_RESETCONTENT:
        items.clear();
        dialog.selections[controlId] = -1;
        return 0;
    case LB_SETCURSEL:
        /* "If an error occurs, the return value is LB_ERR. If the wParam
         * parameter is -1, the return value is LB_ERR even though no error
         * occurred." And no LBN_SELCHANGE comes of it.
         * https://learn.microsoft.com/en-us/windows/win32/Controls/lb-setcursel */
        if (index == -1) {
            dialog.selections[controlId] = -1;
            return LB_ERR;
        }
        if (index < 0 || index >= (int)items.size()) return LB_ERR;
        dialog.selections[controlId] = index;
        return index;
    case LB_GETCURSEL:
        /* "If there is no selection, the return value is LB_ERR."
         * https://learn.microsoft.com/en-us/windows/desktop/Controls/lb-getcursel */
        return selected >= 0 ? selected : LB_ERR;
    case LB_GETCOUNT: return (LRESULT)items.size();
    default: return LB_ERR; /* not one the double models */
    }
}

/* Calls the window procedure of `window` at once, on the thread that made
 * the window, as the system does. */
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("SendMessageA", {Ptr(window), Unsigned(message), Unsigned(wParam), Num(lParam)});
        if (WindowRecord* record = FindWindow(window)) proc = record->windowProc;
        auto control = controls.find(window);
        if (control != controls.end() && message == EM_SETLIMITTEXT) {
            /* "If this parameter is zero, the text length is set to
             * 0x7FFFFFFE characters for single-line edit controls or -1 for
             * multiline edit controls." */
            auto running = runningDialogs.find(control->second.first);
            if (running != runningDialogs.end())
                running->second.textLimits[control->second.second] =
                    wParam == 0 ? 0x7FFFFFFE : (size_t)wParam;
            return 0;
        }
        if (control != controls.end() && message >= LB_ADDSTRING && message <= LB_GETCOUNT) {
            auto running = runningDialogs.find(control->second.first);
            if (running == runningDialogs.end()) return LB_ERR;
            return ListBoxMessage(running->second, control->second.second, message, wParam, lParam);
        }
    }
    if (!proc) return 0;
    LRESULT result = 0;
    RunOnThreadOf(window, [&] { result = proc(window, message, wParam, lParam); });
    return result;
}

/* A window of this program: made by it, a dialog or a box it runs. */
static bool IsProgramWindow(HWND window) {
    return FindWindow(window) || runningDialogs.count(window) || openBoxes.count(window);
}

BOOL WINAPI SetForegroundWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetForegroundWindow", {Ptr(window)});
    if (Fails("SetForegroundWindow")) return FALSE;
    if (!IsProgramWindow(window) && window != UserProgramWindow) return FALSE;
    /* The foreground lock: only the foreground process may hand the
     * foreground on; any other call fails and the window's button flashes. */
    if (foreground != nullptr && !IsProgramWindow(foreground)) return FALSE;
    foreground = window;
    return TRUE;
}

HWND WINAPI GetForegroundWindow(void) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetForegroundWindow", {});
    return foreground;
}

DWORD WINAPI GetCurrentProcessId(void) {
    return ProgramProcessId;
}

DWORD WINAPI GetWindowThreadProcessId(HWND window, DWORD* processId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetWindowThreadProcessId", {Ptr(window)});
    DWORD process = 0, thread = 0;
    if (window == UserProgramWindow) {
        process = UserProgramProcessId;
        thread = UserProgramProcessId + 1;
    } else if (IsProgramWindow(window)) {
        process = ProgramProcessId;
        const WindowRecord* record = FindWindow(window);
        auto running = runningDialogs.find(window);
        thread = record                            ? record->thread
                 : running != runningDialogs.end() ? running->second.thread
                                                   : MainThreadId;
    }
    if (processId) *processId = process;
    if (thread == 0) lastError = ErrorInvalidWindowHandle;
    return thread;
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
        auto dialog =
            runningDialogs.find(control != controls.end() ? control->second.first : window);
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
    // Only the direct dialog of a control counts. The parent given to CreateWindowExA is not
    // looked at.
    auto control = controls.find(window);
    return control != controls.end() && control->second.first == parent ? TRUE : FALSE;
}

HDC WINAPI GetDC(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetDC", {Ptr(window)});
    // A null window stands for the whole screen and gets a DC; an unknown non-null handle gets
    // none, and lastError is left as it was.
    if (window != nullptr && !FindWindow(window) && !controls.count(window) &&
        !runningDialogs.count(window))
        return nullptr;
    HDC dc = (HDC)NewHandle();
    // Each call makes a new DC, and the window is remembered so that ReleaseDC can insist on the
    // same pair.
    deviceContexts[dc] = window;
    return dc;
}

int WINAPI ReleaseDC(HWND window, HDC dc) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ReleaseDC", {Ptr(window), Ptr(dc)});
    auto found = deviceContexts.find(dc);
    /* A DC is released by the window it came from. */
    if (found == deviceContexts.end() || found->second != window) return 0;
    // Once erased, the DC is unknown: a second release gives 0, SelectObject gives null and
    // GetTextExtentPoint32W gives FALSE.
    deviceContexts.erase(found);
    return 1;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SelectObject", {Ptr(dc), Ptr(object)});
    // The selected object is not remembered, so each call on a live DC returns the same previous
    // handle, also when the caller puts the old font back.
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
    // The second half of the control's entry is the key for its width. A control without a width
    // of its own is 200 wide; the height is 20 in either case.
    auto width = controlWidths.find(control->second.second);
    *rect = RECT{0, 0, width == controlWidths.end() ? 200 : width->second, 20};
    return TRUE;
}

/* Every UTF-16 unit is as wide as SetByteWidth says. */
BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetTextExtentPoint32W", {Ptr(dc), text ? "text" : "(null)", Num(length), "out"});
    // Only the length matters, as the text is never read: with byteWidth 7, three units measure 21
    // by 13.
    if (!deviceContexts.count(dc) || !size || length < 0) return FALSE;
    *size = SIZE{length * byteWidth, 13};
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
    auto running = runningDialogs.find(window);
    if (running != runningDialogs.end() && (flags & SWP_SHOWWINDOW)) {
        if (flags & SWP_NOACTIVATE)
            running->second.shownInactive = true;
        else
            foreground = window;
    }
    return TRUE;
}

SHORT WINAPI GetKeyState(int virtualKey) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetKeyState", {Num(virtualKey)});
    // The top bit means "down" and makes the SHORT negative, so callers may test either the bit or
    // the sign. The low toggle bit is never set.
    for (int key : keysDown)
        if (key == virtualKey) return (SHORT)0x8000;
    return 0;
}

HHOOK WINAPI SetWindowsHookExA(int hookId, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetWindowsHookExA",
        {Num(hookId), Ptr((const void*)proc), Ptr(module), Unsigned(threadId)});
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
    // The loop goes by reference so that the mark lands in the stored record. Records stay in the
    // list after removal, and a second unhook of the same handle fails with 1404.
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
    // The chain ends here: other procedures in hooks are not called.
    return 0;
}

/* Takes the first queued message for `window` (null: any) from the queue
 * when `remove` says so. The range filter is not supported. */
BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("PeekMessageA", {message ? "out" : "(null)", Ptr(window), Unsigned(filterMin),
                         Unsigned(filterMax), Unsigned(remove)});
    // A range marks the running test as failed, but the search goes on as if no range had been
    // given.
    if (filterMin != 0 || filterMax != 0) ADD_FAILURE() << "PeekMessageA: no range filter";
    for (auto it = messageQueue.begin(); it != messageQueue.end(); ++it) {
        if (window != nullptr && it->hwnd != window) continue;
        // A null message is allowed: the match is still reported and, with PM_REMOVE, still taken.
        // The time and cursor go into the caller's copy only, so a peeked message stays unchanged
        // in the queue.
        if (message) {
            *message = *it;
            message->time = (DWORD)now;
            message->pt = cursor;
        }
        // Erasing invalidates the iterator, which is harmless only because the function returns at
        // once.
        if (remove & PM_REMOVE) messageQueue.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* message) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("TranslateMessage", {message ? Unsigned(message->message) : "(null)"});
    // No character message is made from key messages, so the result is FALSE for each of them.
    return FALSE;
}

/* Queues the message, for GetMessageA, PeekMessageA and the waits. */
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The hook runs first, with the lock held, so it also sees posts that are made to fail below.
    // Whatever it logs or queues comes before this message, and if it posts a message itself it is
    // called again.
    if (postHook) postHook(window, message);
    Log("PostMessageA", {Ptr(window), Unsigned(message), Unsigned(wParam), Num(lParam)});
    if (Fails("PostMessageA")) return FALSE;
    QueueMessage(window, message, wParam, lParam);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("IsWindow", {Ptr(window)});
    if (window == UserProgramWindow || openBoxes.count(window)) return TRUE;
    if (FindWindow(window)) return TRUE;
    auto running = runningDialogs.find(window);
    return running != runningDialogs.end() ? TRUE : FALSE;
}
