/*
 * win32_dialogs.cpp: the Win32 double's dialogs and message boxes: the modal
 * loop, the scripted dialogs, their controls and check boxes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "win32_double_internal.h"
#include "win32_double_state.h"

using namespace win32double;

static bool RunModalLoop();

/* Records the box, runs an OnNextMessageBox action while it is "up", and
 * answers from the queue (else IDNO for Yes/No boxes, IDOK for others). */
/* The UTF-16 units of `text`, in the program's code page (UTF-8 or a
 * single-byte one). */
static size_t Utf16Length(const std::string& text) {
    if (ansiCodePage != CP_UTF8) return text.size();
    size_t units = 0;
    for (unsigned char byte : text) {
        if ((byte & 0xC0) != 0x80) units++;
        if (byte >= 0xF0) units++; /* a letter beyond the first plane: two units */
    }
    return units;
}

/* Where the letter after the one at `at` of `text` starts. */
static size_t NextLetter(const std::string& text, size_t at) {
    at++;
    if (ansiCodePage == CP_UTF8)
        while (at < text.size() && ((unsigned char)text[at] & 0xC0) == 0x80) at++;
    return at;
}

/* Ends a box or dialog `window` of `owner` that may have the foreground:
 * Windows activates the owner, or nobody when there is none. */
static void Deactivate(HWND window, HWND owner) {
    if (foreground != window) return;
    foreground =
        owner && (FindWindow(owner) || runningDialogs.count(owner) || openBoxes.count(owner))
            ? owner
            : nullptr;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::function<void()> action;
    HWND box = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("MessageBoxA", {Ptr(owner), Str(text), Str(caption), Unsigned(type)});
        if (Fails("MessageBoxA")) return 0;
        if (owner && !FindWindow(owner) && runningDialogs.find(owner) == runningDialogs.end()) {
            internal::Refuse("MessageBoxA", Rule::MessageBoxOwner);
            return 0;
        }
        if (!MessageBoxTypeIsValid(owner, type)) {
            internal::Refuse("MessageBoxA", Rule::MessageBoxType);
            return 0;
        }
        messageBoxes.push_back(MessageBoxRecord{owner, Str(text), Str(caption), type, now});
        /* A box is shown activated: it has the keyboard until it ends. */
        box = (HWND)NewHandle();
        openBoxes.insert(box);
        foreground = box;
        if (!messageBoxActions.empty()) {
            action = std::move(messageBoxActions.front());
            messageBoxActions.pop_front();
        }
    }
    if (action) action();
    /* The box's own modal loop: a WM_QUIT takes it down unanswered. */
    bool quit = RunModalLoop();
    std::lock_guard<std::recursive_mutex> guard(lock);
    Deactivate(box, owner);
    openBoxes.erase(box);
    if (quit) return 0;
    if (!messageBoxAnswers.empty()) {
        int answer = messageBoxAnswers.front();
        messageBoxAnswers.pop_front();
        return answer;
    }
    return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
}

// Any control ID of a running dialog gets a handle, made by ControlHandle on the first request and
// the same one afterwards. A non-null result thus does not show that the template has the control.
HWND WINAPI GetDlgItem(HWND dialog, int controlId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetDlgItem", {Ptr(dialog), Num(controlId)});
    if (Fails("GetDlgItem")) return nullptr;
    if (runningDialogs.find(dialog) == runningDialogs.end()) {
        lastError = ErrorInvalidWindowHandle;
        return nullptr;
    }
    return ControlHandle(dialog, controlId);
}

/* The modal loop of a dialog or message box of the calling thread: hands
 * out the messages queued for the thread's windows, each offered to its
 * message-filter hooks first, until none is left; true when a WM_QUIT came,
 * which stays queued for the loop outside. */
static bool RunModalLoop() {
    // Each round takes one message and lets the lock go before delivering it. The handler may
    // change the queue, so the next round searches again from the front.
    for (;;) {
        MSG message{};
        DLGPROC dialogProc = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            auto it = messageQueue.begin();
            for (; it != messageQueue.end(); ++it) {
                // The scan goes in queue order: with a message for this thread, then WM_QUIT, then
                // another message, the first is delivered, the loop returns true, and the last
                // stays queued.
                if (it->message == WM_QUIT && it->hwnd == nullptr) return true;
                WindowRecord* record = FindWindow(it->hwnd);
                // A message for another thread's window, or for a handle that is neither a window
                // nor a running dialog, matches neither test and stays in the queue.
                if (record && record->thread == currentThread) break;
                auto running = runningDialogs.find(it->hwnd);
                if (running != runningDialogs.end() && running->second.thread == currentThread) {
                    dialogProc = running->second.proc;
                    break;
                }
            }
            if (it == messageQueue.end()) return false;
            message = *it;
            messageQueue.erase(it);
        }
        if (FilterDialogMessage(message)) continue;
        if (dialogProc) {
            /* A message posted to a dialog goes to its procedure. */
            dialogProc(message.hwnd, message.message, message.wParam, message.lParam);
            continue;
        }
        DispatchMessageA(&message);
    }
}

/* Runs a modal dialog: WM_INITDIALOG, then the template's next script until
 * EndDialog. Returns EndDialog's result, or -1 when the dialog could not run
 * or its script ran out. */
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner,
                               DLGPROC dialogProc, LPARAM initParam) {
    HWND window;
    size_t recordIndex;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Log("DialogBoxParamA", {Ptr(instance), Str(templateName), Ptr(owner),
                                Ptr((const void*)dialogProc), Num(initParam)});
        if (Fails("DialogBoxParamA")) return -1;
        if (failNextDialog) {
            failNextDialog = false;
            return -1;
        }
        if (!templateName || (uintptr_t)templateName >= 0x10000 || !dialogProc) {
            ADD_FAILURE() << "DialogBoxParamA: the double runs numbered templates with a procedure";
            return -1;
        }
        window = (HWND)NewHandle();
        DialogRecord record{};
        record.templateId = (int)(uintptr_t)templateName;
        record.owner = owner;
        record.window = window;
        record.initParam = initParam;
        record.openedAt = now;
        dialogs.push_back(record);
        recordIndex = dialogs.size() - 1;
        runningDialogs[window] = RunningDialog{recordIndex, {}, {}, {}, currentThread, dialogProc};
    }
    int templateId = (int)(uintptr_t)templateName;

    INT_PTR initAnswer = dialogProc(window, WM_INITDIALOG, 0, initParam);
    {
        /* The modal loop shows a dialog that is not visible yet, and
         * showing activates it; one already shown without activation keeps
         * the keyboard where it was. */
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (!dialogs[recordIndex].ended && !runningDialogs[window].shownInactive)
            foreground = window;
    }
    auto ended = [&] {
        std::lock_guard<std::recursive_mutex> guard(lock);
        return dialogs[recordIndex].ended;
    };
    std::vector<DialogStep> script;
    bool haveScript = false;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        dialogs[recordIndex].initAnswer = initAnswer;
        if (!dialogs[recordIndex].ended) {
            auto it = dialogScripts.find(templateId);
            if (it != dialogScripts.end() && !it->second.empty()) {
                script = std::move(it->second.front());
                it->second.pop_front();
                haveScript = true;
            }
        }
    }
    /* A WM_QUIT ends the dialog as Windows' modal loop does: destroyed,
     * with the result EndDialog gave, else 0. */
    auto quit = [&] {
        if (ended() || !RunModalLoop()) return false;
        std::lock_guard<std::recursive_mutex> guard(lock);
        dialogs[recordIndex].ended = true;
        dialogs[recordIndex].endedByQuit = true;
        dialogs[recordIndex].result = 0;
        return true;
    };
    if (!ended() && !quit()) {
        if (!haveScript) {
            ADD_FAILURE() << "DialogBoxParamA: no script queued for dialog template " << templateId;
        } else {
            for (DialogStep& step : script) {
                if (ended()) break;
                switch (step.kind) {
                case DialogStep::Command: {
                    INT_PTR answer = dialogProc(window, WM_COMMAND, step.wParam, 0);
                    std::lock_guard<std::recursive_mutex> guard(lock);
                    dialogs[recordIndex].commandAnswers.push_back(answer);
                    break;
                }
                case DialogStep::SetText: {
                    std::lock_guard<std::recursive_mutex> guard(lock);
                    runningDialogs[window].texts[step.controlId] = step.text;
                    break;
                }
                case DialogStep::Type: {
                    std::unique_lock<std::recursive_mutex> guard(lock);
                    RunningDialog& running = runningDialogs[window];
                    auto limit = running.textLimits.find(step.controlId);
                    size_t room = limit == running.textLimits.end() ? 32767 : limit->second;
                    std::string& text = running.texts[step.controlId];
                    size_t used = Utf16Length(text);
                    size_t keys = 0, units = 0;
                    while (keys < step.text.size()) {
                        size_t next = NextLetter(step.text, keys);
                        size_t letterUnits = Utf16Length(step.text.substr(keys, next - keys));
                        if (used + units + letterUnits > room) break;
                        units += letterUnits;
                        keys = next;
                    }
                    text.insert(0, step.text, 0, keys);
                    guard.unlock();
                    /* The edit control tells its dialog that its text changed. */
                    if (keys > 0)
                        dialogProc(window, WM_COMMAND, MAKEWPARAM(step.controlId, EN_CHANGE),
                                   (LPARAM)ControlHandle(window, step.controlId));
                    break;
                }
                case DialogStep::Run:
                    if (step.action) step.action(window);
                    break;
                case DialogStep::Select: {
                    {
                        std::lock_guard<std::recursive_mutex> guard(lock);
                        RunningDialog& running = runningDialogs[window];
                        if (step.item < 0 ||
                            step.item >= (int)running.lists[step.controlId].size()) {
                            ADD_FAILURE() << "Select: list box " << step.controlId
                                          << " has no item " << step.item;
                            break;
                        }
                        running.selections[step.controlId] = step.item;
                    }
                    dialogProc(window, WM_COMMAND, MAKEWPARAM(step.controlId, LBN_SELCHANGE),
                               (LPARAM)ControlHandle(window, step.controlId));
                    break;
                }
                }
                if (quit()) break;
            }
            if (!ended())
                ADD_FAILURE() << "DialogBoxParamA: the script of dialog template " << templateId
                              << " was used up before EndDialog";
        }
    }

    std::lock_guard<std::recursive_mutex> guard(lock);
    DialogRecord& record = dialogs[recordIndex];
    record.texts = runningDialogs[window].texts;
    record.checks = runningDialogs[window].checks;
    record.disabled = runningDialogs[window].disabled;
    record.lists = runningDialogs[window].lists;
    record.selections = runningDialogs[window].selections;
    Deactivate(window, owner);
    runningDialogs.erase(window);
    for (auto it = controls.begin(); it != controls.end();) {
        if (it->second.first != window) {
            ++it;
            continue;
        }
        if (focus == it->first) focus = nullptr;
        controlHandles.erase(it->second);
        it = controls.erase(it);
    }
    if (!record.ended) return -1;
    return record.result;
}

/* Ends a running dialog with `result`; it closes once its current message
 * has been handled. */
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("EndDialog", {Ptr(dialog), Num(result)});
    if (Fails("EndDialog")) return FALSE;
    auto it = runningDialogs.find(dialog);
    if (it == runningDialogs.end()) {
        lastError = ErrorInvalidWindowHandle;
        return FALSE;
    }
    if (it->second.thread != currentThread) {
        internal::Refuse("EndDialog", Rule::EndDialogOfOtherThread);
        return FALSE;
    }
    DialogRecord& record = dialogs[it->second.record];
    // Only marks the record; DialogBoxParamA sees the mark after the procedure returns and then
    // tears the dialog down. Until then the controls still answer, and a second EndDialog replaces
    // the result.
    record.ended = true;
    record.result = result;
    return TRUE;
}

BOOL WINAPI CheckDlgButton(HWND dialog, int controlId, UINT check) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CheckDlgButton", {Ptr(dialog), Num(controlId), Unsigned(check)});
    auto it = runningDialogs.find(dialog);
    if (it == runningDialogs.end()) {
        lastError = ErrorInvalidWindowHandle;
        return FALSE;
    }
    if (check > BST_INDETERMINATE) {
        lastError = 87;
        return FALSE;
    }
    it->second.checks[controlId] = check;
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int controlId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("IsDlgButtonChecked", {Ptr(dialog), Num(controlId)});
    auto it = runningDialogs.find(dialog);
    // BST_UNCHECKED is 0 as well, so the caller cannot tell a dialog that is not running from a
    // clear box; the last error is left as it was.
    if (it == runningDialogs.end()) return 0;
    auto found = it->second.checks.find(controlId);
    return found == it->second.checks.end() ? BST_UNCHECKED : found->second;
}

/* Switches a control of a running dialog on or off; returns whether it was
 * off before, as Windows does. */
BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("EnableWindow", {Ptr(window), Num(enable)});
    auto control = controls.find(window);
    if (control == controls.end()) {
        ADD_FAILURE() << "EnableWindow: the double switches only controls of running dialogs";
        return FALSE;
    }
    // ControlHandle makes entries for running dialogs only, and the close removes them, so the
    // subscript finds the dialog and does not add one.
    RunningDialog& dialog = runningDialogs[control->second.first];
    bool wasOff = dialog.disabled.count(control->second.second) != 0;
    if (enable)
        dialog.disabled.erase(control->second.second);
    else
        dialog.disabled.insert(control->second.second);
    return wasOff ? TRUE : FALSE;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int controlId, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetDlgItemTextA", {Ptr(dialog), Num(controlId), Str(text)});
    if (Fails("SetDlgItemTextA")) return FALSE;
    auto it = runningDialogs.find(dialog);
    if (it == runningDialogs.end()) {
        lastError = ErrorInvalidWindowHandle;
        return FALSE;
    }
    it->second.texts[controlId] = text ? text : "";
    return TRUE;
}

/* Copies at most limit - 1 characters and a NUL; returns the count copied.
 * A control never set reads as empty. */
UINT WINAPI GetDlgItemTextA(HWND dialog, int controlId, LPSTR buffer, int limit) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetDlgItemTextA", {Ptr(dialog), Num(controlId), buffer ? "out" : "(null)", Num(limit)});
    if (Fails("GetDlgItemTextA")) {
        if (buffer && limit > 0) buffer[0] = '\0';
        return 0;
    }
    auto it = runningDialogs.find(dialog);
    if (it == runningDialogs.end()) {
        lastError = ErrorInvalidWindowHandle;
        if (buffer && limit > 0) buffer[0] = '\0';
        return 0;
    }
    // Has to come before the subtraction below, where a limit of 0 would turn into a huge size.
    if (!buffer || limit <= 0) return 0;
    auto text = it->second.texts.find(controlId);
    std::string value = text == it->second.texts.end() ? std::string() : text->second;
    // With "Hello" and a limit of 5, min(5, 4) = 4 characters are copied, the NUL goes to index 4,
    // and 4 is returned.
    size_t n = std::min<size_t>(value.size(), (size_t)limit - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return (UINT)n;
}
