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
#define IDC_SETTINGS_QUIET_FROM 1036   /* no notices from this time of day ... */
#define IDC_SETTINGS_QUIET_TO 1037     /* ... to this one */
#define IDC_SETTINGS_SHOW_WINDOW 1038  /* new mail shown in a notice window ... */
#define IDC_SETTINGS_SHOW_BALLOON 1039 /* ... or as a Windows notification */
#define IDC_SETTINGS_MAILBOXES 1040    /* opens "Mail files and rules" */

/* Dialog template "Mail files and rules" and its controls */
#define IDD_MAILBOXES 107
#define IDC_MAILBOXES_IMPORTANT 1050 /* senders always announced */
#define IDC_MAILBOXES_LIST 1051      /* the user's own mail file, then the others */
#define IDC_MAILBOXES_LABEL 1052     /* the selected one's label ... */
#define IDC_MAILBOXES_SERVER 1053    /* ... server ... */
#define IDC_MAILBOXES_FILE 1054      /* ... and file (not of the user's own) */
#define IDC_MAILBOXES_ONLY_TO_ME 1055
#define IDC_MAILBOXES_NEVER 1056
#define IDC_MAILBOXES_ADD 1057
#define IDC_MAILBOXES_REMOVE 1058

/* Controls of "You have a new mail" (also IDOK "Open mail", IDCANCEL "Cancel") */
#define IDC_NOTICE_FROM 1000
#define IDC_NOTICE_SUBJECT 1001
#define IDC_NOTICE_QUICK_VIEW 1002
#define IDC_NOTICE_DELETE 1003
#define IDC_NOTICE_DATE 1022    /* when the mail was sent */
#define IDC_NOTICE_MORE 1024    /* how many more new mails came: "and 2 more new mails" */
#define IDC_NOTICE_MAILBOX 1025 /* the mail file it came in, when more than one is watched */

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
#define IDC_VIEW_MAILBOX 1026 /* the mail file it is in, when more than one is watched */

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

/* Texts of the string table (the .str files of texts/), numbered in the order of en.str */
#define IDS_PLURAL_RULE 2000
#define IDS_APP_NAME 2001
#define IDS_ERROR_CAPTION 2002
#define IDS_WARNING_CAPTION 2003
#define IDS_ALREADY_RUNNING 2004
#define IDS_WINDOWS_ERROR 2005
#define IDS_INI_VARIABLE_MISSING 2006
#define IDS_INI_VARIABLE_TOO_LONG 2007
#define IDS_RESTART_CLIENT 2008
#define IDS_INIT_FAILED 2010
#define IDS_OPEN_MAIL_FILE_FAILED 2011
#define IDS_OPEN_MAIL_BOX_FAILED 2012
#define IDS_FIND_INBOX_FAILED 2013
#define IDS_OPEN_VIEW_FAILED 2014
#define IDS_DAMAGED_ACTIVE 2015
#define IDS_DAMAGED_SETTING 2016
#define IDS_DEFAULT_INTERVAL 2017
#define IDS_DEFAULT_SOUND 2018
#define IDS_DEFAULT_MISSED 2019
#define IDS_DEFAULT_TIP_COUNT 2020
#define IDS_MENU_DEACTIVATE 2021
#define IDS_MENU_ACTIVATE 2022
#define IDS_TIP_OFF 2023
#define IDS_TIP_ONE 2024
#define IDS_TIP_FEW 2025
#define IDS_TIP_MANY 2026
#define IDS_TIP_ONE_FROM 2027
#define IDS_TIP_FEW_FROM 2028
#define IDS_TIP_MANY_FROM 2029
#define IDS_TIP_AT 2030
#define IDS_TRAY_ADD_FAILED 2031
#define IDS_TRAY_DELETE_FAILED 2032
#define IDS_TRAY_CLASS_FAILED 2033
#define IDS_TRAY_WINDOW_FAILED 2034
#define IDS_TRAY_ICON_FAILED 2035
#define IDS_MORE_ONE 2036
#define IDS_MORE_FEW 2037
#define IDS_MORE_MANY 2038
#define IDS_DELETE_QUESTION 2039
#define IDS_MAIL_GONE 2040
#define IDS_BODY_DAMAGED 2041
#define IDS_BODY_MORE_KB 2042
#define IDS_BODY_MORE_MB 2043
#define IDS_REPLY_INTRO 2044
#define IDS_NO_RECIPIENT 2045
#define IDS_DISCARD_QUESTION 2046
#define IDS_DRAFT_BLOCKS_END 2047
#define IDS_NOT_SENT 2048
#define IDS_TOO_MANY_RECIPIENTS 2049
#define IDS_TOO_LARGE 2050
#define IDS_UNTRANSLATABLE 2051
#define IDS_CLIENT_NOT_STARTED 2052
#define IDS_CLIENT_NOT_FOUND 2053
#define IDS_SETTINGS_BAD_SECONDS 2054
#define IDS_STARTUP_INSTALLERS 2055
#define IDS_STARTUP_OWN 2056
#define IDS_STARTUP_WILL_REMOVE 2057
#define IDS_STARTUP_WILL_MAKE 2058
#define IDS_STARTUP_NO_FOLDER 2059
#define IDS_STARTUP_NOT_REMOVED 2060
#define IDS_STARTUP_NO_PATH 2061
#define IDS_STARTUP_NOT_MADE 2062
#define IDS_STARTUP_DESCRIPTION 2063
#define IDS_SETTINGS_CAPTION 2064
#define IDS_REPLY_INTRO_UNDATED 2065
#define IDS_STATUS_NOT_STARTED 2066
#define IDS_STATUS_ALREADY_STARTED 2067
#define IDS_STATUS_INI_MISSING 2068
#define IDS_STATUS_INI_UNREADABLE 2069
#define IDS_STATUS_INI_WRITE 2070
#define IDS_STATUS_BAD_HANDLE 2071
#define IDS_STATUS_BAD_ARGUMENT 2072
#define IDS_STATUS_NO_MEMORY 2073
#define IDS_STATUS_TOO_LARGE 2074
#define IDS_STATUS_BAD_PATH 2075
#define IDS_STATUS_BAD_SERVER_NAME 2076
#define IDS_STATUS_PATH_TOO_LONG 2077
#define IDS_STATUS_NO_SUCH_DATABASE 2078
#define IDS_STATUS_NOT_A_DATABASE 2079
#define IDS_STATUS_DATABASE_BUSY 2080
#define IDS_STATUS_DATABASE_IO 2081
#define IDS_STATUS_DISK_FULL 2082
#define IDS_STATUS_READ_ONLY 2083
#define IDS_STATUS_CANNOT_OPEN 2084
#define IDS_STATUS_NO_SUCH_VIEW 2085
#define IDS_STATUS_NOTE_NOT_FOUND 2086
#define IDS_STATUS_DATABASE_REPLACED 2087
#define IDS_STATUS_NO_USER_NAME 2088
#define IDS_STATUS_BAD_ITEM_CODE 2089
#define IDS_INI_NOT_KEPT 2090
#define IDS_SETTINGS_NOT_KEPT 2091
#define IDS_DEFAULT_QUIET 2092
#define IDS_SETTINGS_BAD_QUIET 2093
#define IDS_REPLY_QUOTE_CUT 2094
#define IDS_DEFAULT_SHOW_AS 2095
#define IDS_BALLOON_TEXT 2096
#define IDS_BALLOON_TITLE 2097
#define IDS_STARTUP_BOTH 2098
#define IDS_STARTUP_OTHER 2099
#define IDS_STARTUP_WILL_REPLACE 2100
#define IDS_DEFAULT_IMPORTANT 2101
#define IDS_DEFAULT_ONLY_TO_ME 2102
#define IDS_DEFAULT_NEVER 2103
#define IDS_DEFAULT_MAILBOX 2104
#define IDS_MAILBOX_NOT_OPENED 2105
#define IDS_OWN_MAILBOX 2106
#define IDS_MORE_HERE_ONE 2107
#define IDS_MORE_HERE_FEW 2108
#define IDS_MORE_HERE_MANY 2109
#define IDS_MORE_IN 2110
#define IDS_MORE_IN_FIRST 2111
#define IDS_TIP_IN 2112
#define IDS_SETTINGS_BAD_MAILBOX 2113
#define IDS_NOTICE_MAILBOX 2114
#define IDS_SETTINGS_SAME_MAILBOX 2115
#define IDS_MAILBOX_ENTRY 2116
#define IDS_NEW_MAILBOX 2117
#define IDS_INI_NOT_FOUND 2118
#define IDS_OPEN_MAIL_FILE_AT 2119
#define IDS_OPEN_MAIL_BOX_AT 2120

/* Labels without an id of their own */
#define IDC_LABEL (-1)

#endif
