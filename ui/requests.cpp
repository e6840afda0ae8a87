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

INT_PTR RunOwnedDialog(int templateId, DLGPROC proc, LPARAM param) {
    HWND before = GetForegroundWindow();
    INT_PTR result =
        DialogBoxParamA(appInstance, MAKEINTRESOURCEA(templateId), mainWindow, proc, param);
    if (before == nullptr || IsOwnWindow(before) || !IsWindow(before)) return result;
    HWND now = GetForegroundWindow();
    if (now == nullptr || IsOwnWindow(now)) SetForegroundWindow(before);
    return result;
}

int commonControlsReady = 0;

void ReadyCommonControls(void) {
    if (commonControlsReady) return;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    commonControlsReady = 1;
}
