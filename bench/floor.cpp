/*
 * floor.cpp: the least that a notification-area program does to show its
 * icon, run under Wine beside notifier.exe so that the notifier's start has
 * something to be held against.
 *
 * One thread has a hidden window, a tray icon and a message loop; the main
 * thread sleeps 500 ms at a time, forever. Nothing else: no mail, no files,
 * no dialogs. It is ended from outside.
 */
#include <windows.h>
#include <shellapi.h>

/* The floor's own names, apart from the notifier's. */
#define FloorClassName "Bench_FloorTray"
#define FloorWindowName "Bench_FloorTray_wnd"
#define FloorCallbackMessage (WM_APP + 0x78)

static HINSTANCE floorInstance;

/* The tray window's procedure: everything goes to the default handling. */
static LRESULT CALLBACK FloorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

/* Registers the window class `name` with the floor's procedure; its icon
 * goes to *icon when asked for. */
static int RegisterFloorClass(const char* name, HICON* icon) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = FloorWindowProc;
    windowClass.hInstance = floorInstance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    windowClass.lpszClassName = name;
    if (icon) *icon = windowClass.hIcon;
    return RegisterClassA(&windowClass) != 0;
}

/* The tray thread: registers the class, makes the hidden window, adds the
 * icon and runs the message loop. `parameter` is unused. */
static DWORD WINAPI FloorTrayThread(LPVOID parameter) {
    (void)parameter;
    HICON trayIcon = nullptr;
    if (!RegisterFloorClass(FloorClassName, &trayIcon)) return 1;
    HWND window =
        CreateWindowExA(WS_EX_TOOLWINDOW, FloorClassName, FloorWindowName, WS_OVERLAPPEDWINDOW, 0,
                        0, 0, 0, nullptr, nullptr, floorInstance, nullptr);
    if (!window) return 1;

    NOTIFYICONDATAA icon = {};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    icon.uCallbackMessage = FloorCallbackMessage;
    icon.hIcon = trayIcon;
    lstrcpynA(icon.szTip, "Benchmark floor", sizeof icon.szTip);
    Shell_NotifyIconA(NIM_ADD, &icon);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

/* Starts the tray thread and ticks, 500 ms at a time, until ended. */
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)previous;
    (void)commandLine;
    (void)show;
    floorInstance = instance;
    HANDLE thread = CreateThread(nullptr, 0, FloorTrayThread, nullptr, 0, nullptr);
    if (!thread) return 1;
    CloseHandle(thread);
    for (;;) Sleep(500);
}
