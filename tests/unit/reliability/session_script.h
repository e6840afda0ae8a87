/*
 * session_script.h: the script of a whole working session, shared by the
 * session through the doubles and the session on the real local runtime.
 *
 * In virtual time (the Win32 double's Sleep), mails arrive before every nth
 * poll; through the real tray code the user asks for a new mail every nth
 * cycle, switches notification off for a poll now and then, and chooses
 * Quit after the last poll. Every announced mail is opened in the Quick
 * view; half are answered, a third deleted, the rest kept. The dialog
 * scripts are queued just before their dialogs open, so that the order of
 * dialogs of one template is always the order of their scripts.
 */
#ifndef TESTS_UNIT_RELIABILITY_SESSION_SCRIPT_H
#define TESTS_UNIT_RELIABILITY_SESSION_SCRIPT_H

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "res/resource.h"
#include "ui/internal.h"
#include "win32_double.h"

namespace sessionscript {

namespace wd = win32double;

/* The shape of a session: how many polls, and how often a mail arrives
 * (before every nth poll) and the tray asks for a new mail (in every nth
 * cycle). */
struct Shape {
    int polls;
    int arrivalEvery;
    int composeEvery;
};
const uint64_t CycleMs = PollCycleMilliseconds;

/* What the script chose for the nth announced mail (from 0). */
enum class Fate { Reply, Delete, Keep };

/* Half of the mails are answered, a third deleted, the rest kept. */
inline Fate FateOf(int n) {
    if (n % 2 == 0) return Fate::Reply;
    if (n % 3 != 0) return Fate::Delete;
    return Fate::Keep;
}

/* One mail as delivered: what the new-mail dialog must then show. */
struct Delivered {
    NoteId noteId;
    std::string from;    /* the common name the dialogs show */
    std::string subject; /* in the native code page */
};

/* The whole session's bookkeeping, filled by the scheduled actions. */
struct Session {
    std::vector<Delivered> delivered;
    int announced = 0; /* new-mail dialogs opened */
    int repliesSent = 0;
    int deletes = 0;
    int composesRequested = 0;
    int composesSent = 0;
    std::set<NoteId> deletedIds;
};

inline Session session;

/* Queues the compose dialog's script: fill in the fields given (empty: keep
 * the preset) and press Send, or Cancel. `counter` counts the sends. */
inline void QueueCompose(bool send, const std::string& to, int* counter) {
    std::vector<wd::DialogStep> steps;
    if (send) {
        if (!to.empty()) steps.push_back(wd::SetText(IDC_COMPOSE_TO, to));
        steps.push_back(wd::SetText(IDC_COMPOSE_CC, " Carl/Acme , ,Dora "));
        steps.push_back(wd::SetText(IDC_COMPOSE_BODY, "Thanks.\r\nSee you\r\n"));
        steps.push_back(wd::Run([counter](HWND) { ++*counter; }));
        steps.push_back(wd::Command(IDC_COMPOSE_SEND));
        /* A send that failed keeps the dialog open with its text: the
         * session then gives the mail up. */
        steps.push_back(wd::Run([](HWND dialog) {
            wd::QueueMessageBoxAnswer(IDYES);
            ComposeDialogProc(dialog, WM_COMMAND, IDCANCEL, 0);
        }));
    } else {
        steps.push_back(wd::Command(IDCANCEL));
    }
    wd::QueueDialog(IDD_COMPOSE, steps);
}

/* Queues the scripts of the next announcement: the new-mail dialog goes to
 * the Quick view, which replies, deletes or just closes. */
inline void QueueAnnouncement() {
    wd::QueueDialog(IDD_MAIL_NOTICE,
                    {wd::Run([](HWND) {
                         int n = session.announced++;
                         Fate fate = FateOf(n);
                         std::vector<wd::DialogStep> view;
                         if (fate == Fate::Reply) {
                             QueueCompose(true, "", &session.repliesSent);
                             view.push_back(wd::Command(IDC_VIEW_REPLY));
                         } else if (fate == Fate::Delete) {
                             /* The first confirmation is refused: the Quick
                              * view stays up, and the second one deletes. */
                             wd::QueueMessageBoxAnswer(IDNO);
                             view.push_back(wd::Command(IDC_VIEW_DELETE));
                             view.push_back(wd::Run([](HWND) {
                                 wd::QueueMessageBoxAnswer(IDYES);
                                 ++session.deletes;
                                 session.deletedIds.insert(session.delivered.back().noteId);
                             }));
                             view.push_back(wd::Command(IDC_VIEW_DELETE));
                             /* Only reached when the delete failed and the
                              * Quick view stayed open with its error. */
                             view.push_back(wd::Command(IDC_VIEW_CANCEL));
                         } else {
                             view.push_back(wd::Command(IDC_VIEW_CANCEL));
                         }
                         wd::QueueDialog(IDD_QUICK_VIEW, view);
                     }),
                     wd::Command(IDC_NOTICE_QUICK_VIEW)});
}

/* The user at the tray icon, as the tray thread would see it: a right click
 * and the menu command `commandId`, or a left click (switches notification
 * off or on). The shell sends the icon's events when the icon asked for
 * version 4, else the mouse messages alone. */
inline void TrayClick(UINT mouse, UINT event) {
    bool events = wd::NotifyIconVersion(trayState.window, TrayIconId) == NOTIFYICON_VERSION_4;
    wd::RunOnThreadOf(trayState.window, [&] {
        if (events)
            TrayWindowProc(trayState.window, TrayCallbackMessage, MAKEWPARAM(1200, 1000),
                           MAKELPARAM(event, TrayIconId));
        else
            TrayWindowProc(trayState.window, TrayCallbackMessage, TrayIconId, mouse);
        /* The tray thread's loop then takes what its window posted itself. */
        MSG posted;
        while (PeekMessageA(&posted, trayState.window, 0, 0, PM_REMOVE))
            TrayWindowProc(trayState.window, posted.message, posted.wParam, posted.lParam);
    });
}
inline void TrayMenuChoice(UINT commandId) {
    wd::QueueMenuChoice(commandId);
    TrayClick(WM_RBUTTONDOWN, WM_CONTEXTMENU);
}
inline void TrayLeftClick() {
    TrayClick(WM_LBUTTONDOWN, NIN_SELECT);
}

/* Polls that the session switches notification off for: every 25th from
 * the 12th, none of them an arrival's poll. */
inline bool PollSwitchedOff(int poll) {
    return poll % 25 == 12;
}
inline int SwitchedOffPolls(const Shape& shape) {
    int count = 0;
    for (int poll = 1; poll <= shape.polls; ++poll) count += PollSwitchedOff(poll) ? 1 : 0;
    return count;
}

/* Schedules the arrivals (each made by `deliver` with its number), the
 * tray's compose requests, notification switched off for single polls, and
 * the final Quit of a session of `shape`, all through the real tray code. */
inline void ScheduleSession(const Shape& shape, std::function<void(int n)> deliver) {
    for (int poll = 1; poll <= shape.polls; ++poll) {
        uint64_t pollAt = (uint64_t)poll * CycleMs;
        if (poll % shape.arrivalEvery == 0) {
            /* Arrives a quarter of a second before the cycle's poll. */
            wd::At(pollAt - 250, [deliver] {
                deliver((int)session.delivered.size());
                QueueAnnouncement();
            });
        }
        if (poll % shape.composeEvery == 3 % shape.composeEvery) {
            /* "Compose new mail" from the tray in the middle of a cycle;
             * every other one is sent, the rest cancelled. */
            wd::At(pollAt - CycleMs / 2, [] {
                int n = session.composesRequested++;
                QueueCompose(n % 2 == 0, "John Doe/Sales/Acme, mary@example.com",
                             &session.composesSent);
                TrayMenuChoice(IDM_TRAY_COMPOSE);
            });
        }
        if (PollSwitchedOff(poll)) {
            /* Off in the middle of the cycle, on again in the next one. */
            wd::At(pollAt - CycleMs / 2 + 250, [] { TrayLeftClick(); });
            wd::At(pollAt + CycleMs / 2 + 250, [] { TrayLeftClick(); });
        }
    }
    /* Quit from the tray, a quarter of a cycle after the last poll. */
    wd::At((uint64_t)shape.polls * CycleMs + CycleMs / 4, [] { TrayMenuChoice(IDM_TRAY_QUIT); });
}

} // namespace sessionscript

#endif
