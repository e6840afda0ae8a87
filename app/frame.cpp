/*
 * frame.cpp: the life of the process on the main thread.
 *
 * RunNotifier opens the Notes connection, creates the hidden window that owns
 * every dialog, starts the tray thread and then ticks in RunPollLoop until the
 * tray asks to quit. Between dialogs the main thread only sleeps: it runs no
 * message loop of its own, and every Notes operation of the program happens
 * here. The request flags below are the only state the tray thread writes.
 */
#include <cstdio>

#include "app/app.h"
#include "mail/mail.h"
#include "ui/ui.h"

std::atomic<uint16_t> quitRequested{0};
std::atomic<uint16_t> notifyActive{0};
std::atomic<uint16_t> composeRequested{0};
HWND mainWindow = nullptr;
HINSTANCE appInstance = nullptr;

/* Size of every error text buffer: the capacity and its terminator. */
#define ErrorTextBufferSize (ErrorTextCapacity + 1)

/* Runs the whole process: connection, window, tray thread, polling loop and
 * the orderly end. `instance` is the program's module; `argc` and `argv` are
 * the process arguments, handed unchanged to the Notes runtime. Whatever went
 * wrong at start-up is shown in one "Error" box at the end. Returns 1, the
 * exit status of every path. */
int RunNotifier(HINSTANCE instance, int argc, char** argv) {
    char startupErrorText[ErrorTextBufferSize];
    startupErrorText[0] = 0;
    quitRequested.store(0);
    appInstance = instance;

    if (OpenMailConnection(argc, argv, startupErrorText, ErrorTextCapacity)) {
        if (CreateMainWindow(instance, startupErrorText, ErrorTextCapacity)) {
            StartTrayThread();
            RunPollLoop();
            DestroyMainWindow();
        }
        CloseMailConnection();
    }
    if (startupErrorText[0] != 0) {
        MessageBoxA(nullptr, startupErrorText, "Error", MB_OK);
    }
    return 1;
}

/* Registers the class "CorvaneEx" and creates the hidden, never shown window
 * that owns the dialogs; it handles no message of its own. Turns notification
 * on and clears any compose request. `instance` is the program's module;
 * `errorText` (errorCapacity characters and a terminator) receives
 * "windows error N" when the window cannot be created. Returns 1 when the
 * window exists, else 0. */
int CreateMainWindow(HINSTANCE instance, char* errorText, uint32_t errorCapacity) {
    notifyActive.store(1);
    composeRequested.store(0);

    WNDCLASSA windowClass = {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, "IDI_APPICON");
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = "CorvaneEx";
    RegisterClassA(&windowClass); /* a class left from before serves as well */

    mainWindow = CreateWindowExA(WS_EX_TOPMOST, "CorvaneEx", nullptr, WS_OVERLAPPEDWINDOW,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 nullptr, nullptr, instance, nullptr);
    if (mainWindow != nullptr) {
        return 1;
    }
    std::snprintf(errorText, (size_t)errorCapacity + 1, "windows error %lu",
                  (unsigned long)GetLastError());
    return 0;
}

/* Destroys the hidden main window, if there is one, and forgets it. */
void DestroyMainWindow(void) {
    if (mainWindow != nullptr) {
        DestroyWindow(mainWindow);
    }
    mainWindow = nullptr;
}

/* Starts TrayThreadMain on a thread of its own with the default stack. The
 * thread is never joined, so its handle is closed at once; a thread that does
 * not start only means that no icon appears. */
void StartTrayThread(void) {
    HANDLE thread = CreateThread(nullptr, 0, TrayThreadMain, nullptr, 0, nullptr);
    if (thread != nullptr) {
        CloseHandle(thread);
    }
}

/* Ticks every PollTickMilliseconds until quitRequested is set. After each
 * tick a compose request from the tray opens the compose dialog; after every
 * PollTicksPerCycle ticks, while notification is on, one poll of the inbox,
 * whose new mail, if any, is shown and then released. A dialog opened at a
 * tick does not restart the count of the cycle. */
void RunPollLoop(void) {
    PollState pollState = NewPollState();
    char scratchText[ErrorTextBufferSize]; /* failure texts of a poll, never shown */
    scratchText[0] = 0;

    if (quitRequested.load() != 0) {
        return;
    }
    for (;;) {
        for (uint16_t tick = 0; tick < PollTicksPerCycle; tick++) {
            Sleep(PollTickMilliseconds);
            if (quitRequested.load() != 0) {
                return;
            }
            if (composeRequested.load() != 0) {
                /* Cleared first, so that a request made while the dialog is
                 * open is served once it has closed. */
                composeRequested.store(0);
                ComposeMail(nullptr);
            }
        }
        if (notifyActive.load() != 0) {
            MailSummary* summary = CheckInbox(&pollState, scratchText, ErrorTextCapacity);
            if (summary != nullptr) {
                ShowArrivalDialog(summary);
                FreeMailSummary(summary);
            }
        }
        if (quitRequested.load() != 0) {
            return;
        }
    }
}
