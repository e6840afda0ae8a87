/*
 * moment.cpp: whether a notice may come now. A notice over a full-screen
 * presentation or a shared screen is read by a room, and its sound rings in
 * a quiet office: the user's own quiet hours and Windows' word on the
 * user's state (busy, full screen, presenting, the quiet time of a new
 * account, locked or away) hold it back. The envelope still shows the mail
 * waiting; the frame shows the held notice once this says it may come.
 */
#include "app/app.h"

int WithinQuietHours(int from, int to, int minute) {
    if (from == NoQuietHours || to == NoQuietHours || from == to) return 0;
    if (from < to) return minute >= from && minute < to;
    return minute >= from || minute < to; /* across midnight */
}

NoticeHold NoticeHeldNow(const NotifierSettings* settings) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (WithinQuietHours(settings->quietFrom, settings->quietTo, now.wHour * 60 + now.wMinute))
        return NoticeHeldQuietHours;
    QUERY_USER_NOTIFICATION_STATE state;
    if (SHQueryUserNotificationState(&state) != 0) return NoticeWelcome;
    switch (state) {
    case QUNS_NOT_PRESENT:
    case QUNS_BUSY:
    case QUNS_RUNNING_D3D_FULL_SCREEN:
    case QUNS_PRESENTATION_MODE:
    case QUNS_QUIET_TIME: return NoticeHeldByWindows;
    default: return NoticeWelcome; /* accepts notifications, or a store app runs */
    }
}
