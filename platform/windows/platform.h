/*
 * platform.h (Windows): the real Win32 and shell headers that mingw-w64 ships.
 *
 * The program includes "platform.h" and never <windows.h> itself; the build
 * puts this folder on the include path for the Windows targets and
 * platform/native/ for the native test builds, where a test double links in
 * place of the system.
 */
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>
#include <commctrl.h>
#include <mmsystem.h>
#include <shlobj.h>
#include <oleacc.h>
/* The runtime's file layer: security descriptors and the file index. */
#include <aclapi.h>
#include <winternl.h>

#include <cstddef>

#include <windowsx.h>

/* The tray passes the whole notification record, which it needs for the
 * version 4 behaviour of the icon (the keyboard's events; Windows Vista and
 * later, as the rest of the program), and the oldest layout of the menu
 * item record, without its bitmap field. */
#define TrayNotifyRecordSize sizeof(NOTIFYICONDATAA)
#define TrayMenuItemRecordSize offsetof(MENUITEMINFOA, hbmpItem)

#endif
