/*
 * platform.h (native): our own declarations of the Win32 subset that the
 * notifier calls, so that its logic builds and runs where there is no Windows.
 *
 * Only what the program uses is here, with the values that Windows gives
 * these names. The functions are defined by the Win32 test double
 * (tests/doubles/win32_double.cpp), which records every call.
 */
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

typedef int BOOL;
typedef unsigned int UINT;
/* Fixed at 32 bits, as on Windows. An unsigned long has 64 bits on many other systems, which would
   change the records below and the wrap-around of tick counts. */
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int16_t SHORT;
/* Exactly 32 bits matters for HRESULT, which is built on it: the sign bit is what marks a failure. */
typedef int32_t LONG;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef size_t SIZE_T;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
/* Message parameters are as wide as a pointer, so a message can carry the address of a record as
   well as a number. */
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uint16_t ATOM;
typedef DWORD* LPDWORD;
typedef LONG HRESULT;
/* Windows' UTF-16 unit: 16 bits, which wchar_t is not on every system. */
typedef char16_t WCHAR;
/* Wide literals for these are written u"..."; an L"..." literal is made of wchar_t, a different
   type, and does not convert. */
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef BOOL* LPBOOL;

typedef void* HANDLE;
/* The structures behind these handles are left undefined. Each handle is thus a pointer type of
   its own, and passing an HMENU where an HWND is expected does not compile, while any of them
   still converts to HANDLE. */
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef struct HICON__* HICON;
typedef struct HMENU__* HMENU;
typedef struct HBRUSH__* HBRUSH;
typedef struct HBITMAP__* HBITMAP;
typedef HICON HCURSOR;
/* Being void*, a result of this type needs a cast before it can go into a typed handle such as
   HBRUSH. */
typedef void* HGDIOBJ;
typedef struct HDC__* HDC;

#define TRUE 1
#define FALSE 0

/* Carries a 16-bit resource number in a pointer argument. The result is no address and must not be
   read through; a number above 65535 loses its upper bits, so 65537 becomes 1. */
#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)(WORD)(i))
/* Both halves are cut to 16 bits first, so a low half of -1 becomes 0xFFFF and does not spill into
   the high one. The high half is widened before the shift: 0x1234 and 0x5678 give 0x56781234. */
#define MAKEWPARAM(low, high) ((WPARAM)(DWORD)(((WORD)(low)) | (((DWORD)(WORD)(high)) << 16)))
#define LOWORD(v) ((WORD)(((ULONG_PTR)(v)) & 0xFFFF))
#define HIWORD(v) ((WORD)((((ULONG_PTR)(v)) >> 16) & 0xFFFF))
#define MAKELPARAM(low, high) ((LPARAM)(DWORD)(((WORD)(low)) | (((DWORD)(WORD)(high)) << 16)))
/* Coordinates are signed, as a screen left of or above the main one has negative positions. 0xFFF6
   is read as -10, where LOWORD alone would give 65526. */
#define GET_X_LPARAM(v) ((int)(short)LOWORD(v))
#define GET_Y_LPARAM(v) ((int)(short)HIWORD(v))

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

/* The right and bottom edges lie just outside the rectangle, so the width is right - left with
   nothing added. */
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

/* The members add up to 16 bytes with no padding, the size of a GUID everywhere. */
typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;

typedef GUID IID;
typedef GUID CLSID;

/* The shell reads `cbSize` to learn which form of the record it was given, and `uFlags` to learn
   which members count. A member filled without its NIF_ flag is ignored. */
typedef struct _NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    /* The sizes of this and the two balloon texts include the NUL: at most 127 bytes of tip, 255
       of text and 63 of title. */
    CHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    CHAR szInfo[256];
    /* Both names share one storage. NIM_SETVERSION reads it as the version, so a record used again
       for another message still holds that number. */
    union {
        UINT uTimeout;
        UINT uVersion;
    };
    CHAR szInfoTitle[64];
    DWORD dwInfoFlags;
    GUID guidItem;
    HICON hBalloonIcon;
} NOTIFYICONDATAA, *PNOTIFYICONDATAA;

typedef struct tagMENUITEMINFOA {
    UINT cbSize;
    /* Says which of the members below are meant; the others are not looked at. */
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
} MENUITEMINFOA, *LPMENUITEMINFOA;
typedef const MENUITEMINFOA* LPCMENUITEMINFOA;

typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

/* `cb` must hold the size of the record before CreateProcessA is called, and unused members should
   be zero. */
typedef struct _STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

/* Both handles belong to the caller after a successful start, and each needs its own CloseHandle.
   Closing them does not end the process. */
typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    /* The weekday (0 is Sunday) stands between month and day, so a list of initial values by
       position has to count it in. */
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;
typedef DWORD LCID;
/* Left incomplete, since it is used here through a pointer only; a null pointer stands for the
   zone now in force. */
typedef struct _TIME_ZONE_INFORMATION TIME_ZONE_INFORMATION;

#define TrayNotifyRecordSize sizeof(NOTIFYICONDATAA)
/* The size without the last member. With 8-byte pointers that is 72 bytes, where the whole record
   has 80. */
#define TrayMenuItemRecordSize offsetof(MENUITEMINFOA, hbmpItem)

/* Messages */
#define WM_NULL 0x0000
#define WM_KILLFOCUS 0x0008
#define WM_CLOSE 0x0010
/* A question that may be answered with FALSE. WM_ENDSESSION follows with the outcome in wParam, so
   final work belongs there. */
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
#define WM_ENDSESSION 0x0016
#define WM_CONTEXTMENU 0x007B
#define WM_KEYDOWN 0x0100
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
/* A window gets this for clicks in itself only when its class has CS_DBLCLKS. It takes the place
   of the second WM_LBUTTONDOWN, so a double click is down, up, double click, up. */
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MBUTTONDOWN 0x0207
#define WM_TIMER 0x0113
#define WM_DESTROY 0x0002
#define WM_SETTINGCHANGE 0x001A
#define WM_USER 0x0400
/* Start of the range for an application's own messages. Numbers from WM_USER up to here belong to
   the window class and may already mean something to a control. */
#define WM_APP 0x8000
#define BN_CLICKED 0
#define EM_SETSEL 0x00B1
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
#define LB_GETCOUNT 0x018B
/* LB_GETCURSEL gives this when nothing is selected, so test for it before using the answer as an
   index. */
#define LB_ERR (-1)
#define LBN_SELCHANGE 1
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EN_SETFOCUS 0x0100
#define EN_CHANGE 0x0300
/* A dialog procedure returns whether it handled a message; the message's own result is stored at
   this index with SetWindowLongPtrA. */
#define DWLP_MSGRESULT 0
#define EN_KILLFOCUS 0x0200
#define WM_GETFONT 0x0031
#define EM_GETMARGINS 0x00D4
#define VK_RETURN 0x0D
#define VK_CONTROL 0x11

/* Message boxes and dialog results */
#define MB_OK 0x00000000L
#define MB_YESNO 0x00000004L
#define MB_ICONERROR 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONWARNING 0x00000030L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONINFORMATION 0x00000040L
#define MB_DEFBUTTON2 0x00000100L
/* Picks the default-button bits out of a type: MB_YESNO | MB_DEFBUTTON2 is 0x104, and masked it
   gives 0x100. */
#define MB_DEFMASK 0x00000F00L
#define MB_TOPMOST 0x00040000L
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

/* Window classes and styles */
#define CS_DBLCLKS 0x0008
#define CS_GLOBALCLASS 0x4000
#define WS_POPUP 0x80000000L
#define WS_OVERLAPPEDWINDOW 0x00CF0000L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_APPWINDOW 0x00040000L
#define HWND_TOP ((HWND)0)
/* The cast through LONG_PTR spreads -1 over the full width of a pointer. */
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define CW_USEDEFAULT ((int)0x80000000)
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define WHITE_BRUSH 0
#define COLOR_WINDOW 5

/* Notification area */
#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004
#define NIF_STATE 0x00000008
#define NIF_INFO 0x00000010
#define NIF_GUID 0x00000020
#define NIF_REALTIME 0x00000040
#define NIF_SHOWTIP 0x00000080
#define NIM_SETFOCUS 0x00000003
/* Sent after the icon was added, and again each time it is added anew, as the chosen behaviour
   goes with the icon. */
#define NIM_SETVERSION 0x00000004
#define NOTIFYICON_VERSION_4 4
#define NIN_SELECT (WM_USER + 0)
#define NIN_KEYSELECT (NIN_SELECT | 1)
#define NIN_BALLOONUSERCLICK (WM_USER + 5)
#define NIIF_USER 0x00000004
#define NIIF_NOSOUND 0x00000010
#define NIIF_LARGE_ICON 0x00000020
#define NIIF_RESPECT_QUIET_TIME 0x00000080

/* Menus */
#define MIIM_TYPE 0x00000010
#define MFT_STRING 0x00000000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_NONOTIFY 0x0080
/* TrackPopupMenu then returns the chosen command instead of posting WM_COMMAND, so the caller must
   act on the result itself. */
#define TPM_RETURNCMD 0x0100

/* Message queue and waits */
#define PM_REMOVE 0x0001
#define QS_ALLINPUT 0x04FF
#define WAIT_OBJECT_0 0x00000000L
/* MsgWaitForMultipleObjects gives WAIT_OBJECT_0 plus the number of handles when input woke it:
   with two handles, 2 means that messages are waiting. */
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
/* CreateMutexA still returns a valid handle in this case. Only GetLastError, asked before any
   other call, tells that the name was there already. */
#define ERROR_ALREADY_EXISTS 183L
#define MAX_PATH 260

/* Code pages and their conversions */
#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
/* Accepted for UTF-8 but not for the usual ANSI code pages, while WC_NO_BEST_FIT_CHARS is the
   other way round. A flag that does not suit the code page fails with ERROR_INVALID_FLAGS. */
#define WC_ERR_INVALID_CHARS 0x00000080
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_NO_UNICODE_TRANSLATION 1113L

/* Files and processes */
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_ATTRIBUTE_READONLY 0x00000001
/* Compare with INVALID_FILE_ATTRIBUTES before testing this bit: that value has all bits set, so a
   missing file would look like a folder. */
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010

/* The functions have C linkage, as the system's own do, so that a double
 * defines them under their plain names. */
extern "C" {

/* Kernel */
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
BOOL WINAPI SetDefaultDllDirectories(DWORD directoryFlags);
void WINAPI Sleep(DWORD milliseconds);
/* The value is kept per thread and later calls may overwrite it, so read it directly after the
   call that failed. */
DWORD WINAPI GetLastError(void);
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                           LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                           LPDWORD threadId);
BOOL WINAPI CloseHandle(HANDLE handle);
/* Wraps to 0 after about 49.7 days. An unsigned difference stays right across the wrap: from
   0xFFFFFFF0 to 0x10 is 32 ms. */
DWORD WINAPI GetTickCount(void);
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                           LPCSTR name);
BOOL WINAPI SetEvent(HANDLE event);
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
/* Returns the length without the NUL when the path fits, and the size needed with the NUL when it
   does not. A result of `size` or more therefore means that the buffer holds no path. */
DWORD WINAPI GetFullPathNameA(LPCSTR fileName, DWORD size, LPSTR buffer, LPSTR* filePart);
/* A path that does not fit is cut and `size` is returned, unlike GetFullPathNameA, which reports
   the size needed. */
DWORD WINAPI GetModuleFileNameA(HINSTANCE module, LPSTR buffer, DWORD size);
DWORD WINAPI GetFileAttributesA(LPCSTR fileName);
DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                           LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                           DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                           LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation);

/* National-language functions */
UINT WINAPI GetACP(void);
BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE testChar);
/* With a length of -1 the input runs to its NUL, which is converted and counted too; with an
   explicit length no NUL is added. A `wideLength` of 0 only measures, and 0 as the result is a
   failure. */
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength,
                               LPWSTR wide, int wideLength);
/* For CP_UTF8 the last two arguments must be null, or the call fails with ERROR_INVALID_PARAMETER. */
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength,
                               LPSTR multiByte, int multiByteLength, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar);

/* Dates and times in the user's own format */
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_USE_CP_ACP 0x40000000
#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002
#define TIME_NOSECONDS 0x00000002
BOOL WINAPI SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* timeZone,
                                            const SYSTEMTIME* universal, LPSYSTEMTIME local);
void WINAPI GetLocalTime(LPSYSTEMTIME now);
int WINAPI GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR format,
                          LPSTR text, int size);
int WINAPI GetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR format,
                          LPSTR text, int size);

/* The end of the session */
#define ENDSESSION_CLOSEAPP 0x00000001
#define ENDSESSION_LOGOFF 0x80000000
/* The reason stays with the window until ShutdownBlockReasonDestroy, and both are to be called on
   the thread that created the window. */
BOOL WINAPI ShutdownBlockReasonCreate(HWND window, LPCWSTR reason);
BOOL WINAPI ShutdownBlockReasonDestroy(HWND window);
HRESULT WINAPI RegisterApplicationRestart(LPCWSTR commandLine, DWORD flags);
#define RESTART_NO_CRASH 1
#define RESTART_MAX_CMD_LINE 1024
#define RESTART_NO_HANG 2
#define RESTART_NO_REBOOT 8

/* Windows, dialogs and message boxes */
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass);
UINT WINAPI RegisterWindowMessageA(LPCSTR name);
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
#define IMAGE_ICON 1
#define LR_DEFAULTCOLOR 0x0000
/* A shared icon belongs to the system and must not be destroyed by the program. */
#define LR_SHARED 0x8000
HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height,
                         UINT flags);
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXSMICON 49
#define SM_CYSMICON 50
int WINAPI GetSystemMetrics(int index);
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
HGDIOBJ WINAPI GetStockObject(int object);
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID parameter);
BOOL WINAPI DestroyWindow(HWND window);
/* Despite its name this minimizes the window; DestroyWindow is the call that removes it. */
BOOL WINAPI CloseWindow(HWND window);
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* Has three outcomes: above 0 for a message, 0 for WM_QUIT and -1 for an error. A loop that tests
   only for nonzero goes on after an error. */
BOOL WINAPI GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
LRESULT WINAPI DispatchMessageA(const MSG* message);
BOOL WINAPI TranslateMessage(const MSG* message);
/* Hands out WM_QUIT like any other message, so a loop built on it has to look for that message
   itself. */
BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT remove);
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int exitCode);
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                       DWORD milliseconds, DWORD wakeMask);
BOOL WINAPI IsWindow(HWND window);
LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
HWND WINAPI GetForegroundWindow(void);
DWORD WINAPI GetWindowThreadProcessId(HWND window, DWORD* processId);
DWORD WINAPI GetCurrentProcessId(void);
BOOL WINAPI SetForegroundWindow(HWND window);
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner,
                               DLGPROC dialogProc, LPARAM initParam);
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
BOOL WINAPI SetDlgItemTextA(HWND dialog, int controlId, LPCSTR text);
HWND WINAPI GetDlgItem(HWND dialog, int controlId);
HWND WINAPI SetFocus(HWND window);
BOOL WINAPI IsChild(HWND parent, HWND window);
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                         UINT flags);
/* The top bit tells that the key is down, which makes the SHORT negative; the lowest bit is the
   toggle state. */
SHORT WINAPI GetKeyState(int virtualKey);

/* Hooks of the calling thread's modal loops (dialogs, message boxes, menus) */
#define WH_MSGFILTER (-1)
#define MSGF_DIALOGBOX 0
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

/* Subclassing a control (common controls 6) */
typedef uintptr_t DWORD_PTR;
typedef LRESULT(CALLBACK* SUBCLASSPROC)(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
/* The procedure and the id together name one subclass. Setting the same pair again only replaces
   its data, and removal needs the same pair. */
BOOL WINAPI SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data);
BOOL WINAPI RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id);
LRESULT WINAPI DefSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
#define WM_GETDLGCODE 0x0087
/* The last message a window gets, hence the latest point at which a subclass can be removed. */
#define WM_NCDESTROY 0x0082
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_WANTCHARS 0x0080
typedef struct HHOOK__* HHOOK;
HHOOK WINAPI SetWindowsHookExA(int hookId, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL WINAPI UnhookWindowsHookEx(HHOOK hook);
LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
DWORD WINAPI GetCurrentThreadId(void);
UINT WINAPI GetDlgItemTextA(HWND dialog, int controlId, LPSTR buffer, int limit);
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BST_INDETERMINATE 2
BOOL WINAPI CheckDlgButton(HWND dialog, int controlId, UINT check);
UINT WINAPI IsDlgButtonChecked(HWND dialog, int controlId);
BOOL WINAPI EnableWindow(HWND window, BOOL enable);

/* Measuring text in a control's font */
HDC WINAPI GetDC(HWND window);
int WINAPI ReleaseDC(HWND window, HDC dc);
/* Returns the object selected before. Put that one back before ReleaseDC, which is due for each
   GetDC. */
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
BOOL WINAPI GetClientRect(HWND window, RECT* rect);
BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size);

/* Sounds */
#define SND_ASYNC 0x0001
#define SND_NODEFAULT 0x0002
#define SND_ALIAS 0x00010000L
#define SND_RESOURCE 0x00040004L
BOOL WINAPI PlaySoundA(LPCSTR sound, HINSTANCE module, DWORD flags);

/* Menus and the cursor */
HMENU WINAPI LoadMenuA(HINSTANCE instance, LPCSTR name);
/* The submenu remains part of its menu: destroying the menu destroys it too. */
HMENU WINAPI GetSubMenu(HMENU menu, int position);
BOOL WINAPI DestroyMenu(HMENU menu);
BOOL WINAPI SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                           const RECT* rect); /* with TPM_RETURNCMD: the chosen id, 0 for none */
BOOL WINAPI GetCursorPos(LPPOINT point);

/* Shell */
BOOL WINAPI Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data);
typedef enum {
    QUNS_NOT_PRESENT = 1,
    QUNS_BUSY = 2,
    QUNS_RUNNING_D3D_FULL_SCREEN = 3,
    QUNS_PRESENTATION_MODE = 4,
    QUNS_ACCEPTS_NOTIFICATIONS = 5,
    QUNS_QUIET_TIME = 6,
    QUNS_APP = 7
} QUERY_USER_NOTIFICATION_STATE;
HRESULT WINAPI SHQueryUserNotificationState(QUERY_USER_NOTIFICATION_STATE* state);

/* Timers */
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
/* With a window, the same id replaces the running timer. Without one, the id passed is not kept,
   and KillTimer needs the returned value. */
UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC function);
BOOL WINAPI KillTimer(HWND window, UINT_PTR id);

/* Common controls */
typedef struct {
    DWORD dwSize;
    DWORD dwICC;
} INITCOMMONCONTROLSEX;
#define ICC_STANDARD_CLASSES 0x4000
BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);

/* ---- the shell's folders, files, and shortcuts through COM ---------------- */
#define CSIDL_STARTUP 0x0007
#define CSIDL_COMMON_STARTUP 0x0018
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROGRAM_FILESX86 0x002a
#define SHGFP_TYPE_CURRENT 0
/* `path` has no size argument and must have room for MAX_PATH characters. */
HRESULT WINAPI SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
BOOL WINAPI DeleteFileA(LPCSTR fileName);

#define S_OK ((HRESULT)0)
/* Counts as success, since SUCCEEDED tests only the sign. CoInitializeEx gives it when COM was
   already set up on the thread, and that call still needs its CoUninitialize. */
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005L)
#define ERROR_FILE_NOT_FOUND 2L
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define COINIT_APARTMENTTHREADED 0x2
#define CLSCTX_INPROC_SERVER 0x1
typedef unsigned long ULONG;
#define STDMETHODCALLTYPE
/* The methods of the shell's link object that the program calls, in
 * declarations of their own (the native build never sees a real one). */
struct IUnknown {
    /* A successful call adds a reference to the object it hands back, so each interface obtained
       needs a Release of its own. */
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef(void) = 0;
    virtual ULONG STDMETHODCALLTYPE Release(void) = 0;
};
typedef struct _WIN32_FIND_DATAA WIN32_FIND_DATAA;
struct IShellLinkA : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPath(LPSTR file, int size, WIN32_FIND_DATAA* data,
                                              DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArguments(LPSTR arguments, int size) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPath(LPCSTR file) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR folder) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR arguments) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR text) = 0;
};
struct IPersistFile : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Load(LPCWSTR fileName, DWORD mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE Save(LPCWSTR fileName, BOOL remember) = 0;
};
#define STGM_READ 0x00000000L
/* Accessibility: the alert event, and the annotations of a window's
 * accessible object (its role and name) that the program sets. */
typedef uint16_t VARTYPE;
typedef struct tagVARIANT {
    /* Selects the union member that counts: VT_I4 means `lVal`. */
    VARTYPE vt;
    WORD reserved1, reserved2, reserved3;
    union {
        LONG lVal;
        void* byref;
    };
} VARIANT;
#define VT_I4 3
typedef GUID MSAAPROPID;
struct IAccPropServices : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetHwndProp(HWND window, DWORD idObject, DWORD idChild,
                                                  MSAAPROPID idProp, VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHwndPropStr(HWND window, DWORD idObject, DWORD idChild,
                                                     MSAAPROPID idProp, LPCWSTR text) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearHwndProps(HWND window, DWORD idObject, DWORD idChild,
                                                     const MSAAPROPID* props, int count) = 0;
};
#define OBJID_CLIENT ((LONG)0xFFFFFFFC)
#define CHILDID_SELF 0
#define EVENT_SYSTEM_ALERT 0x0002
#define ROLE_SYSTEM_ALERT 8
void WINAPI NotifyWinEvent(DWORD event, HWND window, LONG idObject, LONG idChild);
extern const CLSID CLSID_ShellLink;
extern const IID IID_IShellLinkA;
extern const IID IID_IPersistFile;
HRESULT WINAPI CoInitializeEx(void* reserved, DWORD flags);
void WINAPI CoUninitialize(void);
HRESULT WINAPI CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid,
                                void** object);

/* ---- files, for the runtime's file layer (notes/local/fs_windows.cpp) ---- */
typedef int64_t LONGLONG;
/* Only the 64-bit view is declared, so shared code has to use QuadPart and not the separate halves
   that Windows also offers. */
typedef union _LARGE_INTEGER {
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;
typedef void* PSECURITY_DESCRIPTOR;
typedef void* PSID;
typedef struct _ACL* PACL;
typedef DWORD SECURITY_INFORMATION;
typedef void* HLOCAL;
struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES;
/* One 64-bit count of 100-nanosecond steps in two halves; compare the high half first, or join
   them. */
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;
typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA;
typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard } GET_FILEEX_INFO_LEVELS;
typedef enum _SE_OBJECT_TYPE { SE_UNKNOWN_OBJECT_TYPE, SE_FILE_OBJECT } SE_OBJECT_TYPE;
typedef LONG NTSTATUS;
typedef struct _IO_STATUS_BLOCK {
    NTSTATUS Status;
    ULONG_PTR Information;
} IO_STATUS_BLOCK;
typedef int FILE_INFORMATION_CLASS;

/* CreateFileA reports failure with this value, while CreateThread, CreateMutexA and CreateEventA
   return null, so the two tests are not interchangeable. */
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define DELETE 0x00010000u
#define READ_CONTROL 0x00020000u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define FILE_ATTRIBUTE_NORMAL 0x00000080
/* Needed to open a folder with CreateFileA. */
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000
#define FILE_BEGIN 0
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_WRITE_THROUGH 0x00000008
#define OWNER_SECURITY_INFORMATION 0x00000001
#define GROUP_SECURITY_INFORMATION 0x00000002
#define DACL_SECURITY_INFORMATION 0x00000004
#define ERROR_SUCCESS 0L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_OWNER 1307L
#define FILE_NAME_NORMALIZED 0x0
/* CompareStringOrdinal returns this for equal texts; 1 and 3 mean less and greater, and 0 is a
   failure. */
#define CSTR_EQUAL 2
#define DRIVE_FIXED 3

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                          HANDLE templateFile);
/* At the end of a file the call succeeds with 0 bytes read, so the count has to be looked at as
   well as the result. */
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void* overlapped);
BOOL WINAPI WriteFile(HANDLE file, const void* buffer, DWORD toWrite, LPDWORD written,
                      void* overlapped);
BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
BOOL WINAPI SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPointer,
                             DWORD method);
/* Cuts or extends the file at the current file pointer, which therefore has to be set first. */
BOOL WINAPI SetEndOfFile(HANDLE file);
BOOL WINAPI FlushFileBuffers(HANDLE file);
BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags);
BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
BOOL WINAPI GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID info);
/* Returns the error code itself, not through GetLastError. Owner, group and lists point into the
   descriptor and are valid until that is freed with LocalFree. */
DWORD WINAPI GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION info,
                             PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                             PSECURITY_DESCRIPTOR* descriptor);
HLOCAL WINAPI LocalFree(HLOCAL memory);
DWORD WINAPI GetFinalPathNameByHandleW(HANDLE file, LPWSTR path, DWORD size, DWORD flags);
int WINAPI CompareStringOrdinal(LPCWSTR first, int firstLength, LPCWSTR second, int secondLength,
                                BOOL ignoreCase);
NTSTATUS WINAPI NtQueryInformationFile(HANDLE file, IO_STATUS_BLOCK* io, LPVOID info,
                                       ULONG_PTR size, FILE_INFORMATION_CLASS infoClass);
BOOL WINAPI GetVolumePathNameA(LPCSTR fileName, LPSTR volume, DWORD size);

/* ---- the console, for mailctl (tools/console_windows.cpp) ---------------- */
LPWSTR WINAPI GetCommandLineW(void);
/* The array and its strings are one block, released with a single LocalFree. */
LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR commandLine, int* count);
UINT WINAPI GetConsoleOutputCP(void);
/* The setting belongs to the console and outlasts the process, so a program that changes it should
   keep the old value and put it back. */
BOOL WINAPI SetConsoleOutputCP(UINT codePage);
UINT WINAPI GetDriveTypeA(LPCSTR root);

} /* extern "C" */

#endif
