/*
 * guiprobe.cpp: guiprobe.dll, which the test driver loads into the running
 * notifier (wintest.exe gui-objects) to count the USER objects that the
 * process holds, because Wine does not implement GetGuiResources.
 *
 * Wine takes a USER handle by its low 16 bits alone (the upper half is the
 * handle's generation), so asking each possible low half once finds every
 * menu, icon and cursor of this process. Windows are counted by the driver
 * from outside, and GDI objects from the process's GDI handle table.
 *
 * CountUserObjects runs on a thread of the driver's making and returns, as
 * the thread's exit code, the menus in the low 16 bits and the icons and
 * cursors in the high 16 bits. It creates nothing that outlives it.
 */
#include <windows.h>

/* USER handles are even numbers from 0x20 up to 0xFFEF in their low half. */
#define FirstUserHandle 0x0020
#define LastUserHandle 0xFFEF

/* Whether `handle` names an icon or a cursor of this process. GetIconInfo
 * hands out copies of the two bitmaps, which go again at once. */
static BOOL IsIconOrCursor(HICON handle) {
    ICONINFO info;
    if (!GetIconInfo(handle, &info)) return FALSE;
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return TRUE;
}

extern "C" __declspec(dllexport) DWORD WINAPI CountUserObjects(LPVOID unused) {
    (void)unused;
    DWORD menus = 0, icons = 0;
    for (ULONG_PTR low = FirstUserHandle; low <= LastUserHandle; low += 2) {
        if (IsMenu((HMENU)low))
            menus++;
        else if (IsIconOrCursor((HICON)low))
            icons++;
    }
    if (menus > 0xFFFF) menus = 0xFFFF;
    if (icons > 0xFFFF) icons = 0xFFFF;
    return menus | (icons << 16);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
