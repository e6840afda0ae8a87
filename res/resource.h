/*
 * resource.h: the numbers of the program's resources and of their controls,
 * shared by the resource script and the code so that they cannot drift apart.
 * Plain #defines only: windres reads this file too.
 */
#ifndef RES_RESOURCE_H
#define RES_RESOURCE_H

/* Icons of the tray */
#define IDI_ACTIVE 101   /* yellow envelope: notification on */
#define IDI_INACTIVE 102 /* light grey envelope: notification off */
#define IDI_WAITING 103  /* yellow envelope with a red dot: new mail waiting */

/* Dialog templates */
#define IDD_MAIL_NOTICE 102 /* "You have a new mail" */
#define IDD_QUICK_VIEW 103  /* "Quick view" */
#define IDD_COMPOSE 104     /* "Compose new mail" */

/* Menu of the tray icon */
#define IDM_TRAY 105

/* Dialog template "Notes mail notifier settings" and its controls */
#define IDD_SETTINGS 106
#define IDC_SETTINGS_SECONDS 1030
#define IDC_SETTINGS_SOUND 1031
#define IDC_SETTINGS_MISSED 1032
#define IDC_SETTINGS_TIP_COUNT 1033
#define IDC_SETTINGS_STARTUP 1034
#define IDC_SETTINGS_STARTUP_NOTE 1035 /* which shortcut starts the notifier */

/* Controls of "You have a new mail" (also IDOK "Open mail", IDCANCEL "Cancel") */
#define IDC_NOTICE_FROM 1000
#define IDC_NOTICE_SUBJECT 1001
#define IDC_NOTICE_QUICK_VIEW 1002
#define IDC_NOTICE_DELETE 1003
#define IDC_NOTICE_DATE 1022 /* when the mail was sent */
#define IDC_NOTICE_MORE 1024 /* how many more new mails came: "and 2 more new mails" */

/* Controls of "Quick view" */
#define IDC_VIEW_TO 1004
#define IDC_VIEW_CC 1005
#define IDC_VIEW_FROM 1006
#define IDC_VIEW_SUBJECT 1007
#define IDC_VIEW_BODY 1008
#define IDC_VIEW_CANCEL 1010
#define IDC_VIEW_REPLY 1011
#define IDC_VIEW_OPEN_MAIL 1012
#define IDC_VIEW_DELETE 1013
#define IDC_VIEW_DATE 1023

/* Controls of "Compose new mail" (also IDCANCEL "Cancel"). Send has an id of
 * its own, not IDOK: the dialog manager turns Enter in any field into IDOK,
 * and Enter must never send a half-written mail. */
#define IDC_COMPOSE_TO 1014
#define IDC_COMPOSE_CC 1015
#define IDC_COMPOSE_FROM 1016
#define IDC_COMPOSE_BCC 1017
#define IDC_COMPOSE_SUBJECT 1018
#define IDC_COMPOSE_BODY 1020
#define IDC_COMPOSE_SEND 1021

/* Commands of the tray menu */
#define IDM_TRAY_COMPOSE 40001
#define IDM_TRAY_OPEN_MAIL 40002
#define IDM_TRAY_TOGGLE 40003
#define IDM_TRAY_QUIT 40004
#define IDM_TRAY_SETTINGS 40005

/* Labels without an id of their own */
#define IDC_LABEL (-1)

#endif
