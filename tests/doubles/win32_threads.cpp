/*
 * win32_threads.cpp: the Win32 double's time, waits, threads, events, mutexes
 * and the last error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "win32_double_internal.h"
#include "win32_double_state.h"

using namespace win32double;

/* Advances the virtual clock and runs what falls due: the At() actions the
 * clock passed, then the AfterSleep actions of this Sleep. */
void WINAPI Sleep(DWORD milliseconds) {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("Sleep", {Unsigned(milliseconds)});
        now += milliseconds;
        ++sleeps;
    }
    /* An action may schedule another one that is due at once: keep going
     * until nothing is due. */
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            due = TakeDue();
        }
        if (due.empty()) break;
        for (auto& action : due) action();
    }
    for (;;) {
        std::function<void()> action;
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            auto it =
                std::find_if(afterSleep.begin(), afterSleep.end(),
                             [](const AfterSleepAction& a) { return a.sleepNumber <= sleeps; });
            if (it == afterSleep.end()) break;
            action = std::move(it->action);
            afterSleep.erase(it);
        }
        action();
    }
}

DWORD WINAPI GetLastError(void) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetLastError", {});
    return lastError;
}

/* Records the thread and, unless told otherwise, runs its routine to the
 * end before returning. */
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                           LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                           LPDWORD threadId) {
    size_t index;
    bool run;
    HANDLE handle;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("CreateThread", {Ptr(attributes), Unsigned(stackSize), Ptr((const void*)start),
                             Ptr(parameter), Unsigned(flags), threadId ? "out" : "(null)"});
        if (Fails("CreateThread")) return nullptr;
        if (!start) {
            lastError = 87; /* ERROR_INVALID_PARAMETER */
            return nullptr;
        }
        handle = (HANDLE)NewHandle();
        kernelHandles[handle] = true;
        ThreadRecord record;
        record.start = start;
        record.parameter = parameter;
        record.handle = handle;
        record.threadId = (DWORD)(threads.size() + 100);
        threads.push_back(record);
        index = threads.size() - 1;
        if (threadId) *threadId = record.threadId;
        run = runThreads;
    }
    if (run) {
        DWORD caller = currentThread;
        currentThread = threads[index].threadId;
        DWORD code = start(parameter);
        currentThread = caller;
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (index < threads.size()) {
            threads[index].ran = true;
            threads[index].exitCode = code;
        }
    }
    return handle;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CloseHandle", {Ptr(handle)});
    if (Fails("CloseHandle")) return FALSE;
    if (!IsOpenHandle(handle)) {
        lastError = ErrorInvalidHandle;
        return FALSE;
    }
    kernelHandles[handle] = false;
    internal::CloseFile(handle);
    auto mutex = mutexHandles.find(handle);
    if (mutex != mutexHandles.end()) {
        mutexes[mutex->second]--;
        mutexHandles.erase(mutex);
    }
    return TRUE;
}

DWORD WINAPI GetCurrentThreadId(void) {
    return currentThread;
}

DWORD WINAPI GetTickCount(void) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetTickCount", {});
    return (DWORD)(now - (now < tickCountLag ? now : tickCountLag));
}

/* Waits in virtual time: returns at once while one of the events is set
 * (WAIT_OBJECT_0 + its index; the first wins, as on Windows) or a message
 * is queued (WAIT_OBJECT_0 + count); otherwise moves the clock on, running
 * the At() actions that fall due, and stops at the first action after which
 * an event is set or a message is queued, or at the timeout (WAIT_TIMEOUT).
 * Only waits for any of the handles. */
DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                       DWORD milliseconds, DWORD wakeMask) {
    uint64_t until = 0;
    std::vector<HANDLE> waited;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("MsgWaitForMultipleObjects",
            {Unsigned(count), handles ? "handles" : "(null)", Num(waitAll), Unsigned(milliseconds),
             Unsigned(wakeMask)});
        if (Fails("MsgWaitForMultipleObjects")) return WAIT_FAILED;
        if (count > 63 || (count != 0 && !handles)) {
            internal::Refuse("MsgWaitForMultipleObjects", Rule::MsgWaitHandles);
            return WAIT_FAILED;
        }
        if (waitAll) ADD_FAILURE() << "MsgWaitForMultipleObjects: the double waits for any handle";
        for (DWORD i = 0; i < count; i++) {
            if (!IsOpenHandle(handles[i]) || events.count(handles[i]) == 0) {
                lastError = ErrorInvalidHandle;
                return WAIT_FAILED;
            }
        }
        waited.assign(handles, handles + count);
        int set = TakeSetEvent(count, waited.data());
        if (set >= 0) return WAIT_OBJECT_0 + (DWORD)set;
        if (!messageQueue.empty()) return WAIT_OBJECT_0 + count;
        until = now + milliseconds;
        ++sleeps;
    }
    int set = -1;
    bool ended = RunScheduledUntil(until, [&] {
        set = TakeSetEvent(count, waited.data());
        return set >= 0 || !messageQueue.empty();
    });
    if (!ended) return WAIT_TIMEOUT;
    return set >= 0 ? WAIT_OBJECT_0 + (DWORD)set : WAIT_OBJECT_0 + count;
}

/* A handle on the named mutex; ERROR_ALREADY_EXISTS when a handle on that
 * name is open already (HoldMutex stands for another process). */
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CreateMutexA", {attributes ? "attributes" : "(null)", Num(initialOwner), Str(name)});
    if (Fails("CreateMutexA")) return nullptr;
    std::string key = name ? name : "";
    lastError = (name && mutexes[key] > 0) ? ERROR_ALREADY_EXISTS : 0;
    if (name) mutexes[key]++;
    HANDLE handle = (HANDLE)NewHandle();
    kernelHandles[handle] = true;
    if (name) mutexHandles[handle] = key;
    return handle;
}

/* An event without a name (the program makes no other kind). */
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                           LPCSTR name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CreateEventA",
        {attributes ? "attributes" : "(null)", Num(manualReset), Num(initialState), Str(name)});
    if (Fails("CreateEventA")) return nullptr;
    if (name) ADD_FAILURE() << "CreateEventA: only unnamed events";
    HANDLE handle = (HANDLE)NewHandle();
    kernelHandles[handle] = true;
    events[handle] = initialState != FALSE;
    autoResetEvents[handle] = manualReset == FALSE;
    return handle;
}

BOOL WINAPI SetEvent(HANDLE event) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetEvent", {Ptr(event)});
    if (Fails("SetEvent")) return FALSE;
    if (!IsOpenHandle(event) || events.count(event) == 0) {
        lastError = ErrorInvalidHandle;
        return FALSE;
    }
    events[event] = true;
    return TRUE;
}

/* Waits in virtual time for an event: the actions scheduled meanwhile run
 * (one of them may set it), and the wait ends when the event is set or the
 * time is out. The program waits for a while only, never without end. */
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    uint64_t until = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("WaitForSingleObject", {Ptr(handle), Unsigned(milliseconds)});
        if (Fails("WaitForSingleObject")) return WAIT_FAILED;
        if (!IsOpenHandle(handle) || events.count(handle) == 0) {
            lastError = ErrorInvalidHandle;
            return WAIT_FAILED;
        }
        if (TakeSetEvent(1, &handle) == 0) return WAIT_OBJECT_0;
        until = now + milliseconds;
    }
    return RunScheduledUntil(until, [handle] { return TakeSetEvent(1, &handle) == 0; })
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
}
