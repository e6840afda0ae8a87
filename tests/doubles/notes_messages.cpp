/*
 * notes_messages.cpp: the Notes double's messages under construction in
 * mail.box: header items, recipients lists, the body, the save.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "notes_double_state.h"

using namespace notesdouble;

/* Starts a message in mail.box. */
NotesStatus CreateMessage(DatabaseHandle mailBox, NoteHandle* message) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CreateMessage", {Num(mailBox), Out(message)});
    if (uint32_t failed = DueFailure("CreateMessage")) return (NotesStatus)failed;
    // Any open database is accepted here; a test that cares whether it was mail.box can look the
    // handle up with OpenedDatabasePath.
    if (!IsDatabase(mailBox)) return BadHandle();
    if (!message) return NotesErrBadArgument;
    NoteHandle handle = nextNote++;
    Message record;
    record.handle = handle;
    messages.push_back(record);
    // An index is kept, not a pointer, because a later push_back may move the vector's elements.
    // For the same reason a pointer from FindMessage must not be held across another
    // CreateMessage.
    openMessages[handle] = messages.size() - 1;
    // A message counts as an open note until CloseNote or CloseMessage takes it off again.
    ++accounting.notes;
    *message = handle;
    return NotesOk;
}

/* Records a header item; the codes are those of a header, not of a list. */
NotesStatus AddHeaderItem(NoteHandle message, uint16_t itemCode, const void* value,
                          uint16_t length) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("AddHeaderItem", {Num(message), Num(itemCode), Bytes(value, length), Num(length)});
    if (uint32_t failed = DueFailure("AddHeaderItem")) return (NotesStatus)failed;
    Message* found = FindMessage(message);
    if (!found) return BadHandle();
    switch (itemCode) {
    case MailItemFrom:
    case MailItemSubject:
    case MailItemPostedDate:
    case MailItemForm:
    case MailItemDeliveryPriority:
    case MailItemDeliveryReport: break;
    default: return NotesErrBadItemCode;
    }
    // A null value is allowed with length 0 and is recorded as an empty value.
    if (!value && length) return NotesErrBadArgument;
    MessageStep step;
    step.op = "AddHeaderItem";
    step.itemCode = itemCode;
    step.value = Bytes(value ? value : "", length);
    found->steps.push_back(step);
    return NotesOk;
}

/* Makes an empty text list, locked. Only an empty list (0 entries, 0 bytes
 * of text) is made, as the program asks for. */
NotesStatus AllocateTextList(uint16_t entryCount, uint16_t textSize, int prefixDataType,
                             BlockHandle* list, void** listPointer, uint16_t* listSize) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("AllocateTextList", {Num(entryCount), Num(textSize), Num(prefixDataType), Out(list),
                             Out(listPointer), Out(listSize)});
    if (uint32_t failed = DueFailure("AllocateTextList")) return (NotesStatus)failed;
    if (!list || !listPointer || !listSize) return NotesErrBadArgument;
    BlockHandle handle = NewBlock(BlockKind::TextList, 0);
    if (!handle) return NotesErrNoMemory;
    Block& block = blocks[handle];
    // Reduced to 0 or 1 so that AddTextListEntry can compare it with whatever nonzero value the
    // program passes. It has to be set before WriteList, because a leading type word shifts where
    // the count begins.
    block.prefixDataType = prefixDataType ? 1 : 0;
    if (!WriteList(block, std::vector<std::string>(entryCount))) {
        // The block is given up before returning, so a failed call leaves nothing in the
        // accounting and the output arguments untouched.
        DropBlock(handle);
        return NotesErrTooLarge;
    }
    // The lock goes with the pointer handed out below. That pointer is good only until the first
    // successful AddTextListEntry, because rewriting the list moves its memory.
    block.locks = 1;
    *list = handle;
    *listPointer = block.data;
    *listSize = (uint16_t)block.size;
    return NotesOk;
}

/* Puts an entry at `index`: index equal to the count appends, a lower one
 * replaces. The size passed in must be the list's size. */
NotesStatus AddTextListEntry(BlockHandle list, int prefixDataType, uint16_t* listSize,
                             uint16_t index, const char* text, uint16_t length) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("AddTextListEntry", {Num(list), Num(prefixDataType), listSize ? Num(*listSize) : "null",
                             Num(index), Bytes(text, text ? length : 0), Num(length)});
    if (uint32_t failed = DueFailure("AddTextListEntry")) return (NotesStatus)failed;
    Block* block = FindBlock(list);
    // A body or plain block is refused like an unknown handle, so passing the wrong kind shows in
    // the bad handle count.
    if (!block || block->kind != BlockKind::TextList) return BadHandle();
    if (!listSize || (!text && length)) return NotesErrBadArgument;
    // `*listSize` is the program's running size: AllocateTextList sets it and each successful call
    // here updates it. A stale size, or a prefix choice other than the one the list was made with,
    // is refused.
    if ((prefixDataType ? 1 : 0) != block->prefixDataType || *listSize != block->size)
        return NotesErrBadArgument;
    std::vector<std::string> entries;
    // The entries come from the block's own bytes, not from a copy kept aside, so bytes the
    // program spoiled through its pointer are noticed here.
    if (!ParseList(*block, &entries)) return NotesErrBadArgument;
    // With two entries, index 0 or 1 replaces, 2 appends and 3 is refused; this also keeps
    // `entries[index]` below in range.
    if (index > entries.size()) return NotesErrBadArgument;
    std::string entry = text ? std::string(text, length) : std::string();
    if (index == entries.size())
        entries.push_back(entry);
    else
        entries[index] = entry;
    // `*listSize` is left alone too, so it still matches and the program can go on using the list.
    // Running out of memory gives this same status.
    if (!WriteList(*block, entries)) return NotesErrTooLarge; /* the list is unchanged */
    *listSize = (uint16_t)block->size;
    return NotesOk;
}

/* Reads the list's entries back out of its bytes and records them; on
 * success the message takes the block. */
NotesStatus AddRecipientsItem(NoteHandle message, uint16_t itemCode, BlockHandle list,
                              uint16_t listSize, uint32_t flags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("AddRecipientsItem", {Num(message), Num(itemCode), Num(list), Num(listSize), Num(flags)});
    if (uint32_t failed = DueFailure("AddRecipientsItem")) return (NotesStatus)failed;
    Message* found = FindMessage(message);
    if (!found) return BadHandle();
    Block* block = FindBlock(list);
    if (!block || block->kind != BlockKind::TextList) return BadHandle();
    switch (itemCode) {
    case MailItemSendTo:
    case MailItemCopyTo:
    case MailItemRecipients:
    case MailItemBlindCopyTo: break;
    default: return NotesErrBadItemCode;
    }
    // The size must match exactly, whereas AttachBodyItem accepts a length shorter than its block.
    if (listSize != block->size) return NotesErrBadArgument;
    MessageStep step;
    step.op = "AddRecipientsItem";
    step.itemCode = itemCode;
    // Parsed into the local step first, so a malformed list adds nothing to the message.
    if (!ParseList(*block, &step.entries)) return NotesErrBadArgument;
    found->steps.push_back(step);
    // The entries were copied into the step, so the block can go. The program must not free it
    // after success, but after any failure above it still owns the block and has to free it.
    DropBlock(list);
    return NotesOk;
}

/* An empty body under construction. */
NotesStatus CreateBodyItem(BlockHandle* body, uint32_t* bodyLength) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CreateBodyItem", {Out(body), Out(bodyLength)});
    if (uint32_t failed = DueFailure("CreateBodyItem")) return (NotesStatus)failed;
    if (!body || !bodyLength) return NotesErrBadArgument;
    // Even at size 0 the block has a non-null data pointer, so AttachBodyItem can build a string
    // from an empty body. Unlike AllocateTextList, this takes no lock and hands out no pointer.
    BlockHandle handle = NewBlock(BlockKind::Body, 0);
    if (!handle) return NotesErrNoMemory;
    *body = handle;
    *bodyLength = 0;
    return NotesOk;
}

/* Appends text bytes, NULs included, to the body; the length passed in must
 * be the body's. */
NotesStatus AppendBodyText(BlockHandle body, uint32_t* bodyLength, const char* text,
                           uint32_t textLength) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("AppendBodyText", {Num(body), bodyLength ? Num(*bodyLength) : "null",
                           Bytes(text, text ? textLength : 0), Num(textLength)});
    if (uint32_t failed = DueFailure("AppendBodyText")) return (NotesStatus)failed;
    Block* block = FindBlock(body);
    if (!block || block->kind != BlockKind::Body) return BadHandle();
    // The program carries the length from call to call: after 5 bytes go into an empty body it
    // holds 5, and the next append must pass 5.
    if (!bodyLength || (!text && textLength) || *bodyLength != block->size)
        return NotesErrBadArgument;
    // Taken before the resize changes `size`. Adding 3 bytes to a body of 5 copies them to offset
    // 5 and gives a length of 8.
    size_t old = block->size;
    if (!ResizeBlock(*block, old + textLength)) return NotesErrNoMemory;
    // Skipped for an empty append, where `text` may be null, which memcpy does not allow even for
    // 0 bytes. `block->data` is read only now because the resize has moved it.
    if (textLength) std::memcpy(block->data + old, text, textLength);
    *bodyLength = (uint32_t)block->size;
    return NotesOk;
}

/* Copies the body's first `bodyLength` bytes into the message. */
NotesStatus AttachBodyItem(NoteHandle message, BlockHandle body, uint32_t bodyLength,
                           uint32_t flags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("AttachBodyItem", {Num(message), Num(body), Num(bodyLength), Num(flags)});
    if (uint32_t failed = DueFailure("AttachBodyItem")) return (NotesStatus)failed;
    Message* found = FindMessage(message);
    if (!found) return BadHandle();
    Block* block = FindBlock(body);
    if (!block || block->kind != BlockKind::Body) return BadHandle();
    if (bodyLength > block->size) return NotesErrBadArgument;
    MessageStep step;
    step.op = "AttachBodyItem";
    // Built with an explicit length, so NULs do not end it early. The bytes are copied and the
    // block stays the program's to free, unlike a list given to AddRecipientsItem.
    step.value = std::string(block->data, bodyLength);
    found->steps.push_back(step);
    return NotesOk;
}

/* Records an item of a message; on an open note, adds it as a raw item. */
NotesStatus AppendNoteItem(NoteHandle note, uint16_t itemFlags, const char* name,
                           uint16_t nameLength, uint16_t dataType, const void* value,
                           uint32_t valueLength) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("AppendNoteItem",
        {Num(note), Num(itemFlags), Bytes(name, name ? nameLength : 0), Num(nameLength),
         Num(dataType), Bytes(value, value ? valueLength : 0), Num(valueLength)});
    if (uint32_t failed = DueFailure("AppendNoteItem")) return (NotesStatus)failed;
    // Checked before the handle is looked up, so bad arguments with a stale handle give
    // NotesErrBadArgument and do not add to the bad handle count.
    if (!name || (!value && valueLength)) return NotesErrBadArgument;
    std::string itemName(name, nameLength);
    std::string bytes = value ? std::string((const char*)value, valueLength) : std::string();
    // For a message, the item flags and data type are found only in the call log; the step keeps
    // the name and the bytes.
    if (Message* found = FindMessage(note)) {
        MessageStep step;
        step.op = "AppendNoteItem";
        step.name = itemName;
        step.value = bytes;
        found->steps.push_back(step);
        return NotesOk;
    }
    auto it = openNotes.find(note);
    if (it == openNotes.end()) return BadHandle();
    // Replaces an item stored under the same spelling of the name, and changes only this open copy
    // of the note.
    it->second.note.items[itemName] = Item{Item::Raw, {bytes}};
    return NotesOk;
}

/* Saves a message (or, harmlessly, an open note). */
NotesStatus SaveNote(NoteHandle note, uint16_t updateFlags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SaveNote", {Num(note), Num(updateFlags)});
    // A scripted failure leaves `saved` false, so a CloseNote that follows marks the message as
    // discarded.
    if (uint32_t failed = DueFailure("SaveNote")) return (NotesStatus)failed;
    if (Message* found = FindMessage(note)) {
        // The handle stays open and counted after the save; the program still has to close it.
        found->saved = true;
        return NotesOk;
    }
    // Nothing is written back: items appended to the open copy do not reach the mail file.
    if (openNotes.count(note)) return NotesOk;
    return BadHandle();
}

/* Releases a message after its save. */
NotesStatus CloseMessage(NoteHandle message) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CloseMessage", {Num(message)});
    // After a scripted failure the message is still open and still counted, so the accounting does
    // not read as released.
    if (uint32_t failed = DueFailure("CloseMessage")) return (NotesStatus)failed;
    // Only messages are found here; the handle of a note from OpenNoteById is a bad handle to this
    // function.
    Message* found = FindMessage(message);
    if (!found) return BadHandle();
    found->closed = true;
    // The record and its steps remain in `messages` for the test; closing the same handle again
    // gives BadHandle and does not lower the count twice.
    openMessages.erase(message);
    --accounting.notes;
    return NotesOk;
}
