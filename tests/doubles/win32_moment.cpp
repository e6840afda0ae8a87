/*
 * win32_moment.cpp: the Win32 double's timers and what the shell says of
 * the user's moment (SHQueryUserNotificationState).
 *
 * A timer posts WM_TIMER to its window on the virtual clock, every time
 * its pace has passed, as long as its window lives and it is not killed;
 * like Windows, the queue holds at most one WM_TIMER of a timer, and
 * KillTimer leaves one already posted where it is.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "win32_double_internal.h"
#include "win32_double_state.h"

using namespace win32double;

namespace {

struct TimerRecord {
    UINT elapse;
    uint64_t generation; /* tells this timer from one set again over it */
};
std::map<std::pair<HWND, UINT_PTR>, TimerRecord> timers;
uint64_t timerGeneration = 0;
int notificationState = QUNS_ACCEPTS_NOTIFICATIONS;
std::vector<HWND> raisedAlerts;
/* The subclasses set on controls: control, its procedure and id. */
struct Subclass {
    SUBCLASSPROC proc;
    UINT_PTR id;
    DWORD_PTR data;
};
std::map<HWND, Subclass> subclasses;

/* Schedules the next tick of the timer `id` of `window`, set as
 * `generation`. The lock is held. */
void ScheduleTick(HWND window, UINT_PTR id, uint64_t generation, UINT elapse) {
    scheduled.push_back(Scheduled{
        now + elapse, scheduleOrder++, [=] {
            std::lock_guard<std::recursive_mutex> guard(lock);
            auto it = timers.find({window, id});
            if (it == timers.end() || it->second.generation != generation) return;
            if (!FindWindow(window)) {
                timers.erase(it);
                return;
            }
            bool waiting = std::any_of(messageQueue.begin(), messageQueue.end(), [&](const MSG& m) {
                return m.hwnd == window && m.message == WM_TIMER && m.wParam == id;
            });
            if (!waiting) QueueMessage(window, WM_TIMER, id, 0);
            ScheduleTick(window, id, generation, elapse);
        }});
}

} // namespace

namespace win32double {

void SetUserNotificationState(int state) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    notificationState = state;
}

LRESULT SendThroughSubclass(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    Subclass subclass;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        auto found = subclasses.find(control);
        if (found == subclasses.end()) return DefSubclassProc(control, message, wParam, lParam);
        subclass = found->second;
    }
    return subclass.proc(control, message, wParam, lParam, subclass.id, subclass.data);
}

std::vector<HWND> RaisedAlerts() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return raisedAlerts;
}

int LiveTimers() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    int live = 0;
    for (const auto& [key, timer] : timers)
        if (FindWindow(key.first)) live++;
    return live;
}

namespace internal {
void ResetMoment() {
    timers.clear();
    timerGeneration = 0;
    notificationState = QUNS_ACCEPTS_NOTIFICATIONS;
    raisedAlerts.clear();
    subclasses.clear();
}
} // namespace internal

} // namespace win32double

extern "C" {

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC function) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetTimer",
        {Ptr(window), Unsigned(id), Unsigned(elapse), function ? "function" : "(null)"});
    if (Fails("SetTimer")) return 0;
    if (function) ADD_FAILURE() << "SetTimer: the double posts WM_TIMER, it calls no function";
    WindowRecord* record = FindWindow(window);
    if (!record) {
        lastError = ErrorInvalidWindowHandle;
        return 0;
    }
    if (record->thread != currentThread) {
        internal::Refuse("SetTimer", Rule::TimerOfOtherThread);
        return 0;
    }
    if (elapse < 10) elapse = 10; /* USER_TIMER_MINIMUM */
    uint64_t generation = ++timerGeneration;
    timers[{window, id}] = TimerRecord{elapse, generation};
    ScheduleTick(window, id, generation, elapse);
    return id != 0 ? id : 1;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("KillTimer", {Ptr(window), Unsigned(id)});
    return timers.erase({window, id}) != 0 ? TRUE : FALSE;
}

BOOL WINAPI SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetWindowSubclass", {Ptr(window), Unsigned(id)});
    if (!window || !proc) return FALSE;
    subclasses[window] = Subclass{proc, id, data};
    return TRUE;
}

BOOL WINAPI RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("RemoveWindowSubclass", {Ptr(window), Unsigned(id)});
    auto found = subclasses.find(window);
    if (found == subclasses.end() || found->second.proc != proc || found->second.id != id)
        return FALSE;
    subclasses.erase(found);
    return TRUE;
}

/* What a multi-line edit control answers of its own (all the double's
 * subclassed controls are). */
LRESULT WINAPI DefSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)window;
    (void)wParam;
    (void)lParam;
    if (message == WM_GETDLGCODE)
        return DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_HASSETSEL | DLGC_WANTCHARS;
    return 0;
}

void WINAPI NotifyWinEvent(DWORD event, HWND window, LONG idObject, LONG idChild) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("NotifyWinEvent", {Unsigned(event), Ptr(window), Num(idObject), Num(idChild)});
    if (event == EVENT_SYSTEM_ALERT) raisedAlerts.push_back(window);
}

HRESULT WINAPI SHQueryUserNotificationState(QUERY_USER_NOTIFICATION_STATE* state) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SHQueryUserNotificationState", {state ? "out" : "(null)"});
    if (!state) return (HRESULT)0x80070057L; /* E_INVALIDARG */
    if (Fails("SHQueryUserNotificationState") || notificationState == 0)
        return (HRESULT)0x80004005L; /* E_FAIL */
    *state = (QUERY_USER_NOTIFICATION_STATE)notificationState;
    return 0;
}

} // extern "C"
