/*
 * requests.cpp: what the user interface and the frame above it share: the
 * request flags and the two windows (the frame sets them, the tray and the
 * dialogs read and write them), and readying the common controls of the
 * dialogs.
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

int commonControlsReady = 0;

void ReadyCommonControls(void) {
    if (commonControlsReady) return;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    commonControlsReady = 1;
}
