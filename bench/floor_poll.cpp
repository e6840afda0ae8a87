/*
 * floor_poll.cpp: the least that a program can do which looks at a mail file
 * every 10 s from the notification area, run under Wine beside notifier.exe
 * so that the notifier's cost at rest has a floor to be held against.
 *
 * One thread: a hidden window with a tray icon, and one wait of 10 s per
 * look, in which the messages that come are dispatched; each look is one
 * GetFileAttributesEx of the file named on the command line. Without a file
 * it never looks: it only waits for messages (the idle program beside
 * which the Wine server's own wakeups are counted). It is ended from
 * outside.
 */
#include <windows.h>
#include <shellapi.h>

/* The floor's own names, apart from the notifier's. */
#define FloorClassName "Bench_FloorPoll"
#define FloorCallbackMessage (WM_APP + 0x79)
#define FloorCycleMilliseconds 10000

static LRESULT CALLBACK FloorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)previous;
    (void)show;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = FloorWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = FloorClassName;
    if (!RegisterClassA(&windowClass)) return 1;
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, FloorClassName, nullptr, WS_OVERLAPPEDWINDOW,
                                  0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;

    NOTIFYICONDATAA icon = {};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    icon.uCallbackMessage = FloorCallbackMessage;
    icon.hIcon = windowClass.hIcon;
    lstrcpynA(icon.szTip, "Benchmark floor", sizeof icon.szTip);
    Shell_NotifyIconA(NIM_ADD, &icon);

    const char* file = commandLine && *commandLine ? commandLine : nullptr;
    DWORD due = GetTickCount() + FloorCycleMilliseconds;
    for (;;) {
        DWORD wait = INFINITE;
        if (file) {
            LONG left = (LONG)(due - GetTickCount());
            wait = left > 0 ? (DWORD)left : 0;
        }
        DWORD result = MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
        if (result == WAIT_OBJECT_0) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) return 0;
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        } else if (file) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            GetFileAttributesExA(file, GetFileExInfoStandard, &data);
            due = GetTickCount() + FloorCycleMilliseconds;
        }
    }
}
