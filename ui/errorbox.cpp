/*
 * errorbox.cpp: the one "Error" box of the notifier, for a text and for a
 * failing Notes status.
 */
#include "mail/mail.h"
#include "ui/ui.h"

void ShowErrorBox(HWND owner, const char* text) {
    MessageBoxA(owner, text, "Error", MB_OK);
}

void ShowStatusBox(HWND owner, NotesStatus status) {
    char errorText[ErrorTextCapacity + 1];
    WriteStatusText(status, errorText, ErrorTextCapacity);
    ShowErrorBox(owner, errorText);
}
