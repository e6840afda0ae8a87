/*
 * winmain.cpp: the Windows entry point of notifier.exe.
 *
 * Kept out of the core library so that tests link the whole frame without a
 * WinMain; the process arguments come from the C runtime, whose __argc and
 * __argv hold the command line already split the way Windows programs expect.
 */
#include <cstdlib>

#include "app/app.h"

/* The program's entry: `instance` is its module; the previous instance, the
 * command line and the show state are not used, since the Notes runtime takes
 * the split arguments. Returns RunNotifier's 1 as the exit status. */
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showState) {
    (void)previousInstance;
    (void)commandLine;
    (void)showState;
    return RunNotifier(instance, __argc, __argv);
}
