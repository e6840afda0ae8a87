/*
 * requests.cpp: what the user interface and the frame above it share: the
 * request flags and the two windows (the frame sets them, the tray and the
 * dialogs read and write them), readying the common controls of the
 * dialogs, and running a dialog so that the keyboard comes back after it.
 */
#include "ui/internal.h"

SharedFlag quitRequested{0};
SharedFlag notifyActive{0};
SharedFlag composeRequested{0};
HWND mainWindow = nullptr;
HINSTANCE appInstance = nullptr;
std::atomic<HANDLE> requestEvent{nullptr};
std::atomic<HWND> requestWindow{nullptr};

void RaiseRequest(SharedFlag& flag) {
    /* The flag first: the main thread looks at the flags when it wakes. */
    flag.store(1);
    HANDLE event = requestEvent.load();
    if (event != nullptr) {
        SetEvent(event);
    }
    /* Between polls the event wakes the main thread; in a dialog (or a box
     * over one) only a message reaches it, through the dialog's loop. */
    HWND window = requestWindow.load();
    if (window != nullptr) {
        PostMessageA(window, RequestMessage, 0, 0);
    }
}

/* True when `window` belongs to this process. */
static bool IsOwnWindow(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

/* The window of another program that had the keyboard when the user last
 * turned to the notifier; null when none is known. */
static std::atomic<HWND> keyboardHome{nullptr};

void NoteKeyboardHome(void) {
    HWND window = GetForegroundWindow();
    if (window != nullptr && !IsOwnWindow(window)) keyboardHome.store(window);
}

INT_PTR RunOwnedDialog(int templateId, DLGPROC proc, LPARAM param) {
    /* Opened over the tray's menu or another of the notifier's windows, the
     * user came from where they were before they turned to the notifier. */
    NoteKeyboardHome();
    HWND home = keyboardHome.load();
    INT_PTR result =
        DialogBoxParamA(appInstance, MAKEINTRESOURCEA(templateId), mainWindow, proc, param);
    if (home == nullptr || !IsWindow(home)) return result;
    HWND now = GetForegroundWindow();
    if (now == nullptr || IsOwnWindow(now)) SetForegroundWindow(home);
    return result;
}

int commonControlsReady = 0;

void ReadyCommonControls(void) {
    if (commonControlsReady) return;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    commonControlsReady = 1;
}
