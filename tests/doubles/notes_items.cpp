/*
 * notes_items.cpp: the Notes double's notes of the mail file, their items,
 * and deleting one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "notes_double_state.h"

using namespace notesdouble;

/* Opens a mail of the mail file: a copy of it as it stands now. */
NotesStatus OpenNoteById(DatabaseHandle db, NoteId noteId, uint16_t openFlags, NoteHandle* note) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Logged before any check, so a call that is refused or scripted to fail still shows in the
    // log with its arguments.
    Log("OpenNoteById", {Num(db), Num(noteId), Num(openFlags), Out(note)});
    // Asked ahead of the handle check, so even a call with a bad handle uses up a scripted
    // failure, and nothing has been opened or counted when it returns.
    if (uint32_t failed = DueFailure("OpenNoteById")) return (NotesStatus)failed;
    // The handle is only checked for being open; it does not choose between stores, as there is a
    // single mail file.
    if (!IsDatabase(db)) return BadHandle();
    if (!note) return NotesErrBadArgument;
    auto it = mailFile.find(noteId);
    if (it == mailFile.end()) return NotesErrNoteNotFound;
    // CreateMessage draws from the same counter, so a note and a message do not share a number and
    // CloseNote, SaveNote and AppendNoteItem can tell them apart by lookup.
    NoteHandle handle = nextNote++;
    // Being a copy, the open note survives a DeleteNoteById of its mail, and items appended to it
    // do not reach the mail file.
    openNotes[handle].note = it->second;
    ++accounting.notes;
    *note = handle;
    return NotesOk;
}

/* Closes an open note, or discards a message not yet saved (a saved one is
 * released as by CloseMessage). */
NotesStatus CloseNote(NoteHandle note) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CloseNote", {Num(note)});
    if (uint32_t failed = DueFailure("CloseNote")) return (NotesStatus)failed;
    // erase gives the number of entries removed, so 0 means the handle is no open note and may
    // still be a message. A second close finds neither and ends in BadHandle.
    if (openNotes.erase(note)) {
        --accounting.notes;
        return NotesOk;
    }
    if (Message* message = FindMessage(note)) {
        if (!message->saved) message->discarded = true;
        // Only the handle is forgotten; the record stays in `messages`, where a test can still
        // read its steps and flags.
        openMessages.erase(note);
        --accounting.notes;
        return NotesOk;
    }
    return BadHandle();
}

/* A text item's text (a list's first entry); 0 for any other item. */
uint16_t ReadItemText(NoteHandle note, const char* itemName, char* buffer, uint16_t capacity) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ReadItemText", {Num(note), Str(itemName), Out(buffer), Num(capacity)});
    if (DueFailure("ReadItemText")) return 0;
    if (!openNotes.count(note)) {
        // The return type has no room for a status, so BadHandle is called just for its count and
        // the program sees 0.
        BadHandle();
        return 0;
    }
    const Item* item = FindItem(note, itemName);
    if (!item || item->damaged || item->values.empty()) return 0;
    if (item->kind != Item::Text && item->kind != Item::TextList) return 0;
    // The buffer gets no NUL, so the returned count is the only sign of where the text ends:
    // "Hello" with a capacity of 3 gives "Hel" and 3.
    return CopyOut(item->values[0], buffer, capacity);
}

// Adds up the stored bytes, without separators or converted line ends. A list of "ab" and "cde"
// gives 5, while ReadItemAsText makes 6 characters of it.
uint32_t ItemValueLength(NoteHandle note, const char* itemName) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ItemValueLength", {Num(note), Str(itemName)});
    if (!openNotes.count(note)) {
        BadHandle();
        return 0;
    }
    const Item* item = FindItem(note, itemName);
    if (!item || item->damaged || item->values.empty()) return 0;
    size_t length = 0;
    for (const std::string& value : item->values) length += value.size();
    return (uint32_t)length;
}

// Returns 1 with `*utc` filled, or 0 with `*utc` untouched.
int ReadItemTime(NoteHandle note, const char* itemName, NotesTimeParts* utc) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ReadItemTime", {Num(note), Str(itemName), Out(utc)});
    if (DueFailure("ReadItemTime")) return 0;
    if (!openNotes.count(note)) {
        BadHandle();
        return 0;
    }
    const Item* item = FindItem(note, itemName);
    if (!item || item->damaged || item->kind != Item::Time || !utc) return 0;
    *utc = item->time;
    return 1;
}

/* Any item as text: a list joined by `separator`, the body with CR LF line
 * ends, a time or raw value as given. */
uint16_t ReadItemAsText(NoteHandle note, const char* itemName, char* buffer, uint16_t capacity,
                        char separator) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ReadItemAsText",
        {Num(note), Str(itemName), Out(buffer), Num(capacity), std::string(1, separator)});
    if (DueFailure("ReadItemAsText")) return 0;
    if (!openNotes.count(note)) {
        BadHandle();
        return 0;
    }
    const Item* item = FindItem(note, itemName);
    if (!item || item->damaged || item->values.empty()) return 0;
    std::string text;
    switch (item->kind) {
    case Item::TextList:
        for (size_t i = 0; i < item->values.size(); ++i) {
            // Separators go between entries only: "a", "b", "c" with ';' gives "a;b;c", and a
            // single entry gets none.
            if (i) text += separator;
            text += item->values[i];
        }
        break;
    case Item::Body: text = WithCrLf(item->values[0]); break;
    // A time item gives text only if it also carries a value beside `time`; with no values the
    // check above has already returned 0.
    default: text = item->values[0]; break;
    }
    return CopyOut(text, buffer, capacity);
}

// Tells a damaged item from a missing one, which the read functions cannot, as they give 0 for
// both; a missing item is NotesOk here.
NotesStatus CheckItem(NoteHandle note, const char* itemName) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CheckItem", {Num(note), Str(itemName)});
    if (uint32_t failed = DueFailure("CheckItem")) return (NotesStatus)failed;
    if (!openNotes.count(note)) return BadHandle();
    if (!itemName) return NotesErrBadArgument;
    const Item* item = FindItem(note, itemName);
    return item && item->damaged ? DamagedItemStatus : (NotesStatus)NotesOk;
}

/* Removes a mail from the mail file and the inbox. */
NotesStatus DeleteNoteById(DatabaseHandle db, NoteId noteId, uint16_t flags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("DeleteNoteById", {Num(db), Num(noteId), Num(flags)});
    if (uint32_t failed = DueFailure("DeleteNoteById")) return (NotesStatus)failed;
    if (!IsDatabase(db)) return BadHandle();
    // Deleting the same ID twice gives NotesErrNoteNotFound the second time, and the inbox is then
    // left as it is.
    if (!mailFile.erase(noteId)) return NotesErrNoteNotFound;
    // Drops every occurrence, since SetInbox may list an ID more than once, and keeps the order of
    // the rest: 5, 7, 5 without 5 leaves 7.
    inbox.erase(std::remove(inbox.begin(), inbox.end(), noteId), inbox.end());
    return NotesOk;
}
