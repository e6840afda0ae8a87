/*
 * world.h: one fresh start for the unit tests that run the notifier's own
 * code on the doubles. The tests of one executable share a process, so each
 * starts from both doubles forgotten and the process-wide state of the
 * notifier (the request flags, the windows, the open databases, the summary
 * on show, the common controls, the tray's own state) as the program starts
 * with it. A fixture then sets what its room needs on top.
 */
#ifndef TESTS_UNIT_WORLD_H
#define TESTS_UNIT_WORLD_H

#include "mail/mail.h"
#include "notes_double.h"
#include "ui/internal.h"
#include "win32_double.h"

inline void ResetProcessWorld() {
    notesdouble::Reset();
    win32double::Reset();
    quitRequested.store(0);
    notifyActive.store(0);
    composeRequested.store(0);
    settingsRequested.store(0);
    noticeSoundOn = 1;
    mainWindow = nullptr;
    requestEvent = nullptr;
    appInstance = nullptr;
    mailConnection = MailConnection{0, 0, 0};
    currentSummary = nullptr;
    commonControlsReady = 0;
    trayState.window = nullptr;
    trayState.activeIcon = nullptr;
    trayState.inactiveIcon = nullptr;
    trayState.waitingIcon = nullptr;
    newMailCount.store(0);
    for (auto& waiting : mailboxNewMails) waiting.store(0);
    tipTellsCount.store(1);
    trayState.menuOpen = 0;
    trayState.iconWanted.store(0);
    trayState.windowReady.store(nullptr);
    trayState.iconShown = 0;
}

#endif
