/*
 * winmain.cpp: the Windows entry point of notifier.exe.
 *
 * Kept out of the core library so that tests link the whole frame without a
 * WinMain; the process arguments come from the C runtime, whose __argc and
 * __argv hold the command line already split the way Windows programs expect.
 * It also readies the common controls that the manifest asks for.
 */
#include <cstdlib>

#include "app/app.h"

/* After app.h, which brings the system's headers that this one builds on. */
#include <commctrl.h>

/* The program's entry: `instance` is its module; the previous instance, the
 * command line and the show state are not used, since the Notes runtime takes
 * the split arguments. Returns RunNotifier's 1 as the exit status. */
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showState) {
    (void)previousInstance;
    (void)commandLine;
    (void)showState;
    /* The manifest asks for common controls 6, whose buttons and fields come
     * from comctl32.dll: it is loaded before the first dialog needs them. */
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    return RunNotifier(instance, __argc, __argv);
}
