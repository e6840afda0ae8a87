/*
 * app_fixture.h: the common ground of the application core's tests: both
 * doubles forgotten, a notes.ini that opens a working connection, and the
 * process-wide state of the frame back at its start values.
 */
#ifndef TESTS_UNIT_APP_APP_FIXTURE_H
#define TESTS_UNIT_APP_APP_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "tests/doubles/notes_double.h"
#include "tests/doubles/win32_double.h"
#include "tests/unit/world.h"

namespace apptest {

/* The notes.ini of a workstation that has run the notifier before: the
 * "Preferences" bit is already set, so opening shows no box. */
inline constexpr const char* kMailServer = "Mercury/Acme";
inline constexpr const char* kMailFile = "mail/jroe.nsf";
inline constexpr int32_t kPreferencesBit = 0x40000;

/* Forgets both doubles, writes that notes.ini and zeroes the frame's state. */
inline void ResetWorld() {
    ResetProcessWorld();
    notesdouble::SetIniText("MailServer", kMailServer);
    notesdouble::SetIniText("MailFile", kMailFile);
    notesdouble::SetIniNumber("Preferences", kPreferencesBit);
    notesdouble::SetIniNumber("SecondsToWaitBeforeInitializing", 0);
    NotifierSettings defaults = DefaultSettings();
    UseSettings(&defaults);
}

/* Process arguments as WinMain would hand them on. */
inline char programName[] = "notifier.exe";
inline char* programArgs[] = {programName, nullptr};

/* Opens the connection against the double, as start-up does. */
inline void OpenConnection() {
    ConnectionOutcome outcome;
    ASSERT_EQ(OpenMailConnection(1, programArgs, &outcome), NotesOk)
        << "step " << outcome.failedStep << " failed";
}

} // namespace apptest

#endif
