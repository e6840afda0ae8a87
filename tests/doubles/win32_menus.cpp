/*
 * win32_menus.cpp: the Win32 double's menus, the notification area's icon and
 * the sound.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "win32_double_internal.h"
#include "win32_double_state.h"

using namespace win32double;

// Answers the program's calls from the double's shared state instead of a real desktop. Each call
// holds the state's lock while it logs its arguments and checks them, so a failing call still
// shows in the log. Menu handles come from LoadMenuA and GetSubMenu, and the calls that change,
// show or destroy a menu accept only handles that IsMenu recognises. What the user would pick
// comes from the queue in menuChoices, while menuRelabels, notifyCalls and iconVersions keep what
// the program did for the test to read.
BOOL WINAPI PlaySoundA(LPCSTR sound, HINSTANCE module, DWORD flags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("PlaySoundA", {Str(sound), Ptr(module), Unsigned(flags)});
    // SND_RESOURCE is more than one bit and includes SND_MEMORY's, so the whole mask is compared;
    // a plain nonzero test would accept SND_MEMORY alone.
    if (module != nullptr && (flags & SND_RESOURCE) != SND_RESOURCE) {
        internal::Refuse("PlaySoundA", Rule::PlaySoundModule);
        return FALSE;
    }
    return TRUE;
}

/* A new menu each time; OpenMenus counts those not destroyed. */
HMENU WINAPI LoadMenuA(HINSTANCE instance, LPCSTR name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("LoadMenuA", {Ptr(instance), Str(name)});
    if (Fails("LoadMenuA")) return nullptr;
    if (!name) {
        lastError = 1814; /* ERROR_RESOURCE_NAME_NOT_FOUND */
        return nullptr;
    }
    HMENU menu = (HMENU)NewHandle();
    menus[menu] = Menu{true, nullptr};
    return menu;
}

/* The popup at `position`: one handle per menu and position. */
HMENU WINAPI GetSubMenu(HMENU menu, int position) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetSubMenu", {Ptr(menu), Num(position)});
    if (Fails("GetSubMenu")) return nullptr;
    // A position that is not negative always passes, because the double holds no list of the
    // menu's items.
    if (!IsMenu(menu) || position < 0) return nullptr;
    auto key = std::make_pair(menu, position);
    auto it = subMenus.find(key);
    // Asking for position 0 twice gives the same handle, while position 1 gets its own.
    if (it != subMenus.end() && menus.count(it->second)) return it->second;
    HMENU sub = (HMENU)NewHandle();
    menus[sub] = Menu{false, menu};
    subMenus[key] = sub;
    return sub;
}

/* Destroys a loaded menu with its popups. A popup destroyed alone is
 * allowed but leaves its loaded menu open. */
BOOL WINAPI DestroyMenu(HMENU menu) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("DestroyMenu", {Ptr(menu)});
    if (Fails("DestroyMenu")) return FALSE;
    if (!IsMenu(menu)) {
        lastError = ErrorInvalidMenuHandle;
        return FALSE;
    }
    // The entry stays in the map and only its flag changes. IsMenu has to come first, since the
    // subscript would create an entry for an unknown handle.
    menus[menu].open = false;
    return TRUE;
}

/* Records the change with a copy of the item's text. */
BOOL WINAPI SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetMenuItemInfoA", {Ptr(menu), Unsigned(item), Num(byPosition),
                             info && info->dwTypeData ? Str(info->dwTypeData) : "(null)"});
    if (Fails("SetMenuItemInfoA")) return FALSE;
    if (!info) {
        lastError = 87;
        return FALSE;
    }
    if (!IsMenu(menu)) {
        lastError = ErrorInvalidMenuHandle;
        return FALSE;
    }
    MenuRelabel relabel{};
    relabel.item = item;
    relabel.byPosition = byPosition;
    relabel.info = *info;
    // MFT_STRING is zero, so it can only be tested by equality. An item of another type, such as a
    // separator, leaves the text empty.
    if ((info->fMask & MIIM_TYPE) && info->fType == MFT_STRING && info->dwTypeData)
        relabel.text = info->dwTypeData;
    relabel.info.dwTypeData = nullptr; /* the program's buffer does not outlive the call */
    menuRelabels.push_back(relabel);
    return TRUE;
}

/* "Shows" the menu: takes the queued choice and, once the menu has closed,
 * returns it (TPM_RETURNCMD) or, before returning, hands it to the owner's
 * window procedure as WM_COMMAND. */
BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                           const RECT* rect) {
    WNDPROC proc = nullptr;
    UINT choice = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("TrackPopupMenu", {Ptr(menu), Unsigned(flags), Num(x), Num(y), Num(reserved),
                               Ptr(owner), rect ? "rect" : "(null)"});
        if (Fails("TrackPopupMenu")) return FALSE;
        if (flags & ~TrackPopupMenuKnownFlags) {
            internal::Refuse("TrackPopupMenu", Rule::TrackPopupMenuFlags);
            return FALSE;
        }
        if (reserved != 0) {
            internal::Refuse("TrackPopupMenu", Rule::TrackPopupMenuReserved);
            return FALSE;
        }
        if (!IsMenu(menu)) {
            lastError = ErrorInvalidMenuHandle;
            return FALSE;
        }
        WindowRecord* record = FindWindow(owner);
        if (!record) {
            internal::Refuse("TrackPopupMenu", Rule::TrackPopupMenuOwner);
            return FALSE;
        }
        proc = record->windowProc;
        if (!menuChoices.empty()) {
            choice = menuChoices.front();
            menuChoices.pop_front();
        }
    }
    if (flags & TPM_RETURNCMD) return (BOOL)choice;
    if (choice != 0 && proc) proc(owner, WM_COMMAND, MAKEWPARAM(choice, 0), 0);
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetCursorPos", {point ? "out" : "(null)"});
    if (Fails("GetCursorPos")) return FALSE;
    if (!point) {
        lastError = 87;
        return FALSE;
    }
    *point = cursor;
    return TRUE;
}

/* The NIF_ flags that a record of `size` bytes carries: each layout adds
 * its fields to the one before; 0 for a size that is no layout. */
static DWORD NotifyLayoutFlags(DWORD size) {
    const DWORD first = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    if (size == offsetof(NOTIFYICONDATAA, szTip) + 64) return first;
    if (size == offsetof(NOTIFYICONDATAA, guidItem)) return first | NIF_STATE | NIF_INFO;
    if (size == offsetof(NOTIFYICONDATAA, hBalloonIcon))
        return first | NIF_STATE | NIF_INFO | NIF_GUID;
    if (size == sizeof(NOTIFYICONDATAA))
        return first | NIF_STATE | NIF_INFO | NIF_GUID | NIF_REALTIME | NIF_SHOWTIP;
    return 0;
}

/* Records a copy of the record and the size it claims; keeps what the
 * shell knows of each icon (added, its version, its tip). */
BOOL WINAPI Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (notifyHook) notifyHook(message, data);
    Log("Shell_NotifyIconA",
        {Unsigned(message), data ? Unsigned(data->cbSize) : "(null)", data ? Ptr(data->hWnd) : "",
         data ? Unsigned(data->uID) : "", data ? Unsigned(data->uFlags) : "",
         data ? Unsigned(data->uCallbackMessage) : "", data ? Ptr(data->hIcon) : "",
         data ? std::string(data->szTip, strnlen(data->szTip, sizeof data->szTip)) : ""});
    if (Fails("Shell_NotifyIconA")) return FALSE;
    if (!data) return FALSE;
    DWORD layoutFlags = NotifyLayoutFlags(data->cbSize);
    if (layoutFlags == 0) {
        internal::Refuse("Shell_NotifyIconA", Rule::NotifyIconRecordSize);
        return FALSE;
    }
    if (data->uFlags & ~layoutFlags) {
        internal::Refuse("Shell_NotifyIconA", Rule::NotifyIconFlags);
        return FALSE;
    }
    if ((data->uFlags & NIF_TIP) &&
        strnlen(data->szTip, sizeof data->szTip) == sizeof data->szTip) {
        internal::Refuse("Shell_NotifyIconA", Rule::NotifyIconTipUnterminated);
        return FALSE;
    }
    if ((data->uFlags & NIF_INFO) &&
        (strnlen(data->szInfo, sizeof data->szInfo) == sizeof data->szInfo ||
         strnlen(data->szInfoTitle, sizeof data->szInfoTitle) == sizeof data->szInfoTitle)) {
        internal::Refuse("Shell_NotifyIconA", Rule::NotifyIconInfoUnterminated);
        return FALSE;
    }
    if ((data->uFlags & NIF_INFO) && (data->dwInfoFlags & 0xF) == NIIF_USER &&
        data->cbSize == sizeof(NOTIFYICONDATAA) && data->hBalloonIcon == nullptr) {
        internal::Refuse("Shell_NotifyIconA", Rule::NotifyIconBalloonIcon);
        return FALSE;
    }
    if (!FindWindow(data->hWnd)) {
        internal::Refuse("Shell_NotifyIconA", Rule::NotifyIconWindow);
        return FALSE;
    }
    std::pair<HWND, UINT> key{data->hWnd, data->uID};
    auto icon = trayIcons.find(key);
    if (message == NIM_ADD) {
        if (icon != trayIcons.end()) return FALSE;
        icon = trayIcons.emplace(key, TrayIcon{}).first;
    } else if (icon == trayIcons.end()) {
        /* The shell knows no such icon: one never added, one deleted, or
         * one that went with a shell that ended. */
        lastError = 87;
        return FALSE;
    }
    if (message == NIM_SETVERSION) {
        /* 0 (the oldest), 3 (NOTIFYICON_VERSION) and 4 are the versions. */
        if ((data->uVersion != 0 && data->uVersion != 3 && data->uVersion != 4) ||
            (data->uVersion == 4 && refuseVersion4)) {
            lastError = 87;
            return FALSE;
        }
        icon->second.version = data->uVersion;
        if (icon->second.version == 4 && !icon->second.tip.empty() && !icon->second.showTip)
            internal::Refuse("Shell_NotifyIconA", Rule::NotifyIconTipSuppressed);
        return TRUE;
    }
    if (message == NIM_SETFOCUS) {
        trayFocusReturns++;
        return TRUE;
    }
    if (message == NIM_DELETE) {
        trayIcons.erase(icon);
    } else if (data->uFlags & NIF_TIP) {
        icon->second.tip.assign(data->szTip, strnlen(data->szTip, sizeof data->szTip));
        icon->second.showTip = (data->uFlags & NIF_SHOWTIP) != 0;
        if (icon->second.version == 4 && !icon->second.showTip)
            internal::Refuse("Shell_NotifyIconA", Rule::NotifyIconTipSuppressed);
    }
    NotifyRecord record{};
    record.message = message;
    record.data = *data;
    record.size = data->cbSize;
    notifyCalls.push_back(record);
    return TRUE;
}
