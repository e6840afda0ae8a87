/*
 * items.cpp: the items of open notes, and the building of mail messages.
 *
 * Item values as the runtime keeps them (and stores them in the database):
 * - text: the bytes of the text;
 * - text list: a 16-bit count, one 16-bit length per entry, then the
 *   entries' bytes one after another (all words little-endian);
 * - time: a NotesTimestamp, 8 bytes;
 * - body: the text of its lines, each line ended by a NUL except perhaps the
 *   last (as AppendBodyText received it);
 * - raw: bytes as given.
 * A text-list block of AllocateTextList has the same form, behind a 16-bit
 * data type word when the caller asks for the prefix.
 */
#include <cstdlib>
#include <cstring>

#include "notes/local/internal.h"

// Keeps the items of open notes and builds the values that mail messages carry. The setters here
// store through LocalPutItem, which copies the bytes, while the readers find the note, then the
// item, and give nothing for a damaged value. A recipients list goes from AllocateTextList through
// AddTextListEntry to AddRecipientsItem; a body goes from CreateBodyItem through AppendBodyText to
// AttachBodyItem. Each step must pass back the size that the last one reported. Entries added at a
// list's end wait outside the block's bytes until LocalSettleList lays them out, so that call must
// come before those bytes are read.
int32_t LocalTextListCount(const unsigned char* value, uint32_t length) {
    if (!value || length < 2) return -1;
    uint32_t count = LocalGet16(value);
    // The length words must lie inside the value before the loop reads them.
    if (2u + 2u * count > length) return -1;
    uint32_t texts = 0;
    for (uint32_t i = 0; i < count; i++) texts += LocalGet16(value + 2 + 2 * i);
    // The sizes must match exactly, so a cut value and one with spare bytes at its end are both
    // refused. The entries "ab" and "c" need 2 + 4 + 3 = 9 bytes.
    if (2u + 2u * count + texts != length) return -1;
    return (int32_t)count;
}

int LocalTextListEntry(const unsigned char* value, uint32_t length, uint32_t index,
                       const char** text, uint16_t* textLength) {
    // Every call checks the whole list again, so the offsets below stay inside the value. Walking
    // a long list through this function therefore costs far more than one pass.
    int32_t count = LocalTextListCount(value, length);
    if (count < 0 || index >= (uint32_t)count) return 0;
    uint32_t offset = 2u + 2u * (uint32_t)count;
    // The texts carry no separators, so an entry is found by adding up the lengths before it. With
    // "ab" and "c", index 1 starts at 6 + 2 = 8.
    for (uint32_t i = 0; i < index; i++) offset += LocalGet16(value + 2 + 2 * i);
    *text = (const char*)value + offset;
    *textLength = LocalGet16(value + 2 + 2 * index);
    return 1;
}

int LocalItemValueIsValid(uint16_t type, const unsigned char* value, size_t length) {
    switch (type) {
    case LocalItemTypeRaw:
    // These three types have no inner form to check, so the bytes are not looked at, not even for
    // null.
    case LocalItemTypeText:
    case LocalItemTypeBody: return 1;
    case LocalItemTypeTextList:
        // The length is compared before it is narrowed to 32 bits; otherwise an oversized value
        // could pass as a short one.
        return length <= 0xFFFFFFFFu && LocalTextListCount(value, (uint32_t)length) >= 0;
    case LocalItemTypeTime: return length == sizeof(NotesTimestamp);
    default: return 0;
    }
}

// Gives the first item whose name matches, or null. The name must not be null, which the callers
// check first. The result points into the note's own items and is not a copy.
LocalItem* LocalFindItem(LocalNote* note, const char* name) {
    size_t length = strlen(name);
    for (LocalItem& item : note->items)
        if (LocalSameName(item.name.data(), item.name.size(), name, length)) return &item;
    return nullptr;
}

NotesStatus LocalPutItem(LocalNote* note, const char* name, size_t nameLength, uint16_t type,
                         const void* value, size_t length) {
    // A NUL inside the name is refused because the search below takes the name as a C string and
    // would stop there, matching a shorter name.
    if (!name || nameLength == 0 || nameLength > LocalMaxItemName || memchr(name, '\0', nameLength))
        return NotesErrBadArgument;
    if (!value && length > 0) return NotesErrBadArgument;
    if (length > LocalMaxBodyBytes) return NotesErrTooLarge;
    std::string key(name, nameLength);
    LocalItem* item = LocalFindItem(note, key.c_str());
    if (!item) {
        // The limit counts only for a new name, so an item of a full note can still be replaced.
        if (note->items.size() >= LocalMaxItemsPerNote) return NotesErrTooLarge;
        // An item found by name keeps the spelling it already has; only a new one takes the
        // caller's.
        note->items.push_back(LocalItem{key, type, {}});
        item = &note->items.back();
    }
    item->type = type;
    const unsigned char* bytes = (const unsigned char*)value;
    // The old bytes are overwritten here, so `value` must not point into the value of the item
    // being replaced.
    item->value.assign(bytes, bytes + length);
    // The new bytes are held in the item itself. If these marks stayed, ItemValueLength would
    // report the old length of a value kept apart, and the readers would go on refusing the item
    // as damaged.
    item->apartId = 0;
    item->wholeLength = 0;
    item->damaged = false;
    return NotesOk;
}

/* ---- Reading ------------------------------------------------------------------ */

/* Copies `length` bytes of `text` into `buffer`, at most `capacity`, cut at
 * a whole character; returns the bytes copied. */
static uint16_t CopyCut(const char* text, size_t length, char* buffer, uint16_t capacity) {
    size_t copied = LocalUtf8Cut(text, length, capacity);
    // An empty value may have a null pointer, which memcpy must not be given even for zero bytes.
    if (copied) memcpy(buffer, text, copied);
    return (uint16_t)copied;
}

NotesStatus CheckItem(NoteHandle note, const char* itemName) {
    LocalNote* found = LocalFindNote(note);
    if (!found) return NotesErrBadHandle;
    if (!itemName) return NotesErrBadArgument;
    LocalItem* item = LocalFindItem(found, itemName);
    // Only a damaged value is reported; a missing item gives NotesOk too. This lets a caller tell
    // damage apart from the plain 0 that the reading functions return.
    return item && item->damaged ? (NotesStatus)LocalErrDamagedValue : (NotesStatus)NotesOk;
}

uint16_t ReadItemText(NoteHandle note, const char* itemName, char* buffer, uint16_t capacity) {
    LocalNote* found = LocalFindNote(note);
    // The result 0 stands for a bad argument, a missing item and an empty text alike. No NUL is
    // written after the text, so the caller must use the returned length.
    if (!found || !itemName || !buffer) return 0;
    LocalItem* item = LocalFindItem(found, itemName);
    if (!item || item->damaged) return 0; /* a damaged value has no bytes to give */
    const char* text = (const char*)item->value.data();
    if (item->type == LocalItemTypeText) return CopyCut(text, item->value.size(), buffer, capacity);
    // Of a list only the first entry is given; ReadItemAsText joins them all. An empty list falls
    // through to 0.
    if (item->type == LocalItemTypeTextList) {
        const char* entry = nullptr;
        uint16_t entryLength = 0;
        if (LocalTextListEntry(item->value.data(), (uint32_t)item->value.size(), 0, &entry,
                               &entryLength))
            return CopyCut(entry, entryLength, buffer, capacity);
    }
    return 0;
}

/* A text made straight into the caller's buffer: what fits is written, and
 * the first byte that did not is kept, so that the end can be cut at a
 * whole letter as LocalUtf8Cut cuts. */
struct TextOut {
    char* buffer;
    size_t capacity;
    // Never more than `capacity`, so the subtraction in Put cannot wrap.
    size_t used;
    int next; /* the first byte that did not fit; -1 while all did */
};

static void Put(TextOut* out, const char* bytes, size_t length) {
    size_t room = out->capacity - out->used;
    size_t now = length < room ? length : room;
    if (now) memcpy(out->buffer + out->used, bytes, now);
    out->used += now;
    // Only the first byte left out is kept, as it alone tells whether the cut falls inside a
    // letter. When one piece fills the buffer exactly, the first byte of the next piece is the one
    // kept.
    if (now < length && out->next < 0) out->next = (unsigned char)bytes[now];
}

/* The length of the text, cut at a whole letter when it did not fit. */
static uint16_t Finish(const TextOut* out) {
    // A text that fills the buffer exactly has lost nothing and must not be cut.
    if (out->next < 0) return (uint16_t)out->used;
    // Position `capacity` lies outside the buffer, so the byte kept in `next` stands in for it.
    auto at = [out](size_t i) {
        return i == out->capacity ? (unsigned char)out->next : (unsigned char)out->buffer[i];
    };
    size_t cut = out->capacity, back = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 letter, so the cut moves back to the byte that
    // starts it. With capacity 4 and the bytes 61 62 63 C3 A9, `next` is A9, the cut goes from 4
    // to 3, and the half letter C3 is dropped. Three steps are enough, since a letter has at most
    // four bytes.
    while (cut > 0 && back < 3 && (at(cut) & 0xC0) == 0x80) {
        cut--;
        back++;
    }
    if ((at(cut) & 0xC0) == 0x80) return (uint16_t)out->capacity; /* not UTF-8: cut anywhere */
    return (uint16_t)cut;
}

/* Lists and bodies are made straight into the caller's buffer, each run
 * of bytes copied whole and nothing past the capacity: reading a body of
 * 32 KB is one pass over it. */
uint32_t ItemValueLength(NoteHandle note, const char* itemName) {
    LocalNote* found = LocalFindNote(note);
    if (!found || !itemName) return 0;
    LocalItem* item = LocalFindItem(found, itemName);
    if (!item || item->damaged) return 0;
    /* A long value kept apart is known by its length without reading it. */
    size_t length = item->apartId ? item->wholeLength : item->value.size();
    // A longer value is reported as the largest 32-bit number rather than wrapping to a small one.
    return length > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)length;
}

int ReadItemTime(NoteHandle note, const char* itemName, NotesTimeParts* utc) {
    LocalNote* found = LocalFindNote(note);
    if (!found || !itemName || !utc) return 0;
    LocalItem* item = LocalFindItem(found, itemName);
    if (!item || item->damaged || item->type != LocalItemTypeTime ||
        item->value.size() != sizeof(NotesTimestamp))
        return 0;
    NotesTimestamp timestamp;
    memcpy(&timestamp, item->value.data(), sizeof timestamp);
    NotesTimeParts parts;
    if (!LocalTimestampParts(&timestamp, &parts)) return 0; /* no moment a date can hold */
    *utc = parts;
    return 1;
}

uint16_t ReadItemAsText(NoteHandle note, const char* itemName, char* buffer, uint16_t capacity,
                        char separator) {
    LocalNote* found = LocalFindNote(note);
    if (!found || !itemName || !buffer) return 0;
    LocalItem* item = LocalFindItem(found, itemName);
    if (!item || item->damaged) return 0; /* a damaged value has no bytes to give */
    const unsigned char* value = item->value.data();
    size_t length = item->value.size();
    // Starts empty, with -1 meaning that no byte has been left out yet.
    TextOut out = {buffer, capacity, 0, -1};
    switch (item->type) {
    case LocalItemTypeText: return CopyCut((const char*)value, length, buffer, capacity);
    case LocalItemTypeTextList: {
        /* Checked whole once, then walked: the entries follow their lengths. */
        int32_t count = LocalTextListCount(value, (uint32_t)length);
        // A malformed list has count -1: the loop does not run and the result is 0. The offset is
        // that of the first text, 6 for two entries.
        size_t offset = 2 + 2 * (size_t)(count > 0 ? count : 0);
        // Stops at the first byte that did not fit. The entries "ab" and "c" with the separator
        // ';' give "ab;c".
        for (int32_t i = 0; i < count && out.next < 0; i++) {
            uint16_t entryLength = LocalGet16(value + 2 + 2 * i);
            if (i > 0) Put(&out, &separator, 1);
            Put(&out, (const char*)value + offset, entryLength);
            offset += entryLength;
        }
        return Finish(&out);
    }
    case LocalItemTypeBody: {
        /* Each NUL ends a line and becomes CR LF. */
        size_t at = 0;
        // The bytes "a", NUL, "b" become "a", CR LF, "b": a last line without its NUL gets no line
        // end.
        while (at < length && out.next < 0) {
            const void* end = memchr(value + at, 0, length - at);
            size_t run = end ? (size_t)((const unsigned char*)end - (value + at)) : length - at;
            Put(&out, (const char*)value + at, run);
            at += run;
            if (end && at < length) {
                Put(&out, "\r\n", 2);
                // Steps over the NUL, which would otherwise be found again as an empty line.
                at++;
            }
        }
        return Finish(&out);
    }
    case LocalItemTypeTime: {
        NotesTimestamp timestamp;
        memcpy(&timestamp, value, sizeof timestamp);
        char formatted[64];
        LocalFormatTimestamp(&timestamp, formatted);
        return CopyCut(formatted, strlen(formatted), buffer, capacity);
    }
    default: {
        static const char digits[] = "0123456789ABCDEF";
        // Other types are shown as hexadecimal digits, in whole pairs only: the byte 3F gives
        // "3F", and a capacity of 5 holds two bytes as four digits. As a pair is never split,
        // Finish is not needed.
        for (size_t i = 0; i < length && out.used + 2 <= capacity; i++) {
            char pair[2] = {digits[value[i] >> 4], digits[value[i] & 15]};
            Put(&out, pair, 2);
        }
        return (uint16_t)out.used;
    }
    }
}

/* ---- Enumerating and setting (local.h) ------------------------------------------ */

uint32_t LocalItemCount(NoteHandle note) {
    LocalNote* found = LocalFindNote(note);
    return found ? (uint32_t)found->items.size() : 0;
}

NotesStatus LocalSetTextItem(NoteHandle note, const char* name, const char* text, uint32_t length) {
    LocalNote* found = LocalFindNote(note);
    if (!found) return NotesErrBadHandle;
    if (!name) return NotesErrBadArgument;
    return LocalPutItem(found, name, strlen(name), LocalItemTypeText, text, length);
}

/* Encodes `count` texts as a stored text list into `value`. */
static NotesStatus EncodeTextList(const char* const* texts, uint32_t count,
                                  std::vector<unsigned char>& value) {
    // The count is stored in 16 bits. A null `texts` is accepted when there are no entries.
    if (count > 0xFFFF || (count > 0 && !texts)) return NotesErrBadArgument;
    size_t total = 2 + 2 * (size_t)count;
    // The first pass only checks and measures, so `value` is left untouched when an entry is
    // refused.
    for (uint32_t i = 0; i < count; i++) {
        if (!texts[i]) return NotesErrBadArgument;
        size_t length = strlen(texts[i]);
        if (length > 0xFFFF) return NotesErrTooLarge;
        total += length;
    }
    // The whole encoded list, count and lengths included, must fit in 16 bits, not just each
    // entry.
    if (total > 0xFFFF) return NotesErrTooLarge;
    value.assign(total, 0);
    LocalPut16(value.data(), (uint16_t)count);
    // The texts start behind the count and all the length words, while the loop fills both areas
    // side by side.
    size_t at = 2 + 2 * (size_t)count;
    for (uint32_t i = 0; i < count; i++) {
        size_t length = strlen(texts[i]);
        LocalPut16(value.data() + 2 + 2 * i, (uint16_t)length);
        if (length) memcpy(value.data() + at, texts[i], length);
        at += length;
    }
    return NotesOk;
}

NotesStatus LocalSetTextListItem(NoteHandle note, const char* name, const char* const* texts,
                                 uint32_t count) {
    LocalNote* found = LocalFindNote(note);
    if (!found) return NotesErrBadHandle;
    if (!name) return NotesErrBadArgument;
    std::vector<unsigned char> value;
    // The list is encoded in full before the note is touched, so a failure leaves the old item as
    // it was. Zero texts make a valid list of two bytes.
    NotesStatus status = EncodeTextList(texts, count, value);
    if (status) return status;
    return LocalPutItem(found, name, strlen(name), LocalItemTypeTextList, value.data(),
                        value.size());
}

/* ---- Mail messages ------------------------------------------------------------------ */

/* The item name of a header item code, or null for a code that is none. */
static const char* HeaderItemName(uint16_t itemCode) {
    switch (itemCode) {
    case MailItemFrom: return "From";
    case MailItemSubject: return "Subject";
    case MailItemPostedDate: return "PostedDate";
    case MailItemForm: return "Form";
    case MailItemDeliveryPriority: return "DeliveryPriority";
    case MailItemDeliveryReport: return "DeliveryReport";
    default: return nullptr;
    }
}

/* The item name of a recipients item code, or null. */
static const char* RecipientsItemName(uint16_t itemCode) {
    switch (itemCode) {
    case MailItemSendTo: return "SendTo";
    case MailItemCopyTo: return "CopyTo";
    case MailItemRecipients: return "Recipients";
    case MailItemBlindCopyTo: return "BlindCopyTo";
    default: return nullptr;
    }
}

NotesStatus AddHeaderItem(NoteHandle message, uint16_t itemCode, const void* value,
                          uint16_t length) {
    LocalNote* found = LocalFindNote(message);
    if (!found) return NotesErrBadHandle;
    const char* name = HeaderItemName(itemCode);
    // The recipients codes end here too, as they have no header name; their values go through
    // AddRecipientsItem.
    if (!name) return NotesErrBadItemCode;
    if (!value && length > 0) return NotesErrBadArgument;
    if (itemCode == MailItemPostedDate) {
        // The posted date is the one header kept as a time, so its value must be exactly one
        // NotesTimestamp.
        if (length != sizeof(NotesTimestamp)) return NotesErrBadArgument;
        return LocalPutItem(found, name, strlen(name), LocalItemTypeTime, value, length);
    }
    return LocalPutItem(found, name, strlen(name), LocalItemTypeText, value, length);
}

/* The prefix bytes of a text-list block of `kind`. */
static uint32_t ListPrefix(uint16_t kind) {
    return kind == BlockTextListPrefixed ? 2u : 0u;
}

int LocalSettleList(LocalBlock* block) {
    // With nothing appended the bytes are already whole. Other kinds of block pass through too, so
    // LockBlock can call this for any block.
    if ((block->kind != BlockTextList && block->kind != BlockTextListPrefixed) ||
        block->appendedLengths.empty())
        return 1;
    uint32_t prefix = ListPrefix(block->kind);
    uint32_t appended = (uint32_t)block->appendedLengths.size();
    // The block's size already counts the waiting entries, so their lengths and texts are taken
    // off to get what the bytes really hold. For an empty plain list with "ab" and "c" appended, 9
    // - 4 - 3 = 2, just the count word.
    uint32_t laidSize = block->size - 2u * appended - (uint32_t)block->appendedTexts.size();
    uint32_t laidCount = LocalGet16(block->data + prefix);
    uint32_t laidLengthsEnd = prefix + 2u + 2u * laidCount;
    // The new form is built beside the old one, so a failed allocation leaves the block and its
    // waiting entries unchanged.
    unsigned char* data = (unsigned char*)malloc(block->size > 0 ? block->size : 1);
    if (!data) return 0;
    unsigned char* at = data;
    memcpy(at, block->data, laidLengthsEnd);
    at += laidLengthsEnd;
    // The new length words must follow the old ones directly, which pushes the old texts back.
    // That is why the bytes cannot simply be extended at their end.
    for (uint16_t length : block->appendedLengths) {
        LocalPut16(at, length);
        at += 2;
    }
    memcpy(at, block->data + laidLengthsEnd, laidSize - laidLengthsEnd);
    at += laidSize - laidLengthsEnd;
    if (!block->appendedTexts.empty())
        memcpy(at, block->appendedTexts.data(), block->appendedTexts.size());
    // The copied count word still holds the old number, so it is replaced last. The block's size
    // stays as it is, because AddTextListEntry raised it with each entry.
    LocalPut16(data + prefix, (uint16_t)(laidCount + appended));
    // Pointers taken earlier from LockBlock or AllocateTextList are no longer valid after this.
    free(block->data);
    block->data = data;
    block->appendedLengths.clear();
    block->appendedTexts.clear();
    return 1;
}

NotesStatus AllocateTextList(uint16_t entryCount, uint16_t textSize, int prefixDataType,
                             BlockHandle* list, void** listPointer, uint16_t* listSize) {
    (void)textSize;
    if (!list || !listSize) return NotesErrBadArgument;
    *list = 0;
    uint16_t kind = prefixDataType ? BlockTextListPrefixed : BlockTextList;
    // Sizes are handed around in 16 bits, so a plain list can start with at most 32766 entries: 2
    // + 65532 = 65534.
    uint32_t size = ListPrefix(kind) + 2u + 2u * entryCount;
    if (size > 0xFFFF) return NotesErrTooLarge;
    BlockHandle handle = LocalNewBlock(size, kind);
    if (!handle) return NotesErrNoMemory;
    LocalBlock* block = LocalFindBlock(handle);
    if (prefixDataType) LocalPut16(block->data, LocalItemTypeTextList);
    // The count covers the reserved entries from the start. AddTextListEntry fills them by index,
    // and an index equal to the count adds one more.
    LocalPut16(block->data + ListPrefix(kind), entryCount);
    *list = handle;
    *listSize = (uint16_t)size;
    if (listPointer) *listPointer = block->data;
    return NotesOk;
}

NotesStatus AddTextListEntry(BlockHandle list, int prefixDataType, uint16_t* listSize,
                             uint16_t index, const char* text, uint16_t length) {
    LocalBlock* block = LocalFindBlock(list);
    if (!block) return NotesErrBadHandle;
    uint16_t kind = prefixDataType ? BlockTextListPrefixed : BlockTextList;
    // The caller's size must equal the block's own, which catches a stale size or a handle mixed
    // up with another list. The prefix choice must also be the one the list was made with.
    if (block->kind != kind || !listSize || *listSize != block->size || (!text && length > 0))
        return NotesErrBadArgument;
    uint32_t prefix = ListPrefix(kind);
    /* The entries laid out in the bytes are checked once, when nothing is
     * appended yet; those appended since are counted, not walked. */
    uint32_t appended = (uint32_t)block->appendedLengths.size();
    int32_t count;
    if (appended == 0) {
        count = LocalTextListCount(block->data + prefix, block->size - prefix);
        if (count < 0) return NotesErrBadArgument;
    } else {
        // The count word in the bytes does not know of the waiting entries, so they are added
        // here.
        count = (int32_t)(LocalGet16(block->data + prefix) + appended);
    }
    // An index may replace an entry or follow directly after the last; gaps are not allowed.
    if (index > count) return NotesErrBadArgument;
    if (index == count) {
        /* Appending, as every list is built: the entry is kept apart until
         * the list is read, so that each costs its own length only. */
        if ((uint32_t)count + 1 > 0xFFFF) return NotesErrTooLarge;
        // Each entry costs its text and a length word: a list of 9 bytes that gains a text of 3
        // grows to 14.
        uint32_t size = block->size + 2u + length;
        if (size > 0xFFFF) return NotesErrTooLarge;
        block->appendedLengths.push_back(length);
        if (length) block->appendedTexts.append(text, length);
        // The size runs ahead of the bytes in `data` until the list is settled, so it must not be
        // used before then as the length of what `data` holds.
        block->size = size;
        *listSize = (uint16_t)size;
        return NotesOk;
    }
    // The entry to replace may still be waiting, so all entries must be in the bytes first.
    if (!LocalSettleList(block)) return NotesErrNoMemory;
    const unsigned char* old = block->data + prefix;
    uint32_t oldLength = block->size - prefix;
    /* Rebuild the list with the entry put at `index`. */
    uint32_t newCount = index == count ? (uint32_t)count + 1 : (uint32_t)count;
    if (newCount > 0xFFFF) return NotesErrTooLarge;
    // The entries are copied out because the new layout is written over the same block and would
    // destroy texts not yet moved.
    std::vector<std::string> entries;
    for (int32_t i = 0; i < count; i++) {
        const char* entry = nullptr;
        uint16_t entryLength = 0;
        LocalTextListEntry(old, oldLength, (uint32_t)i, &entry, &entryLength);
        entries.emplace_back(entry, entryLength);
    }
    if (index == count)
        entries.emplace_back(text ? text : "", length);
    else
        entries[index].assign(text ? text : "", length);
    uint32_t size = prefix + 2 + 2 * newCount;
    for (const std::string& entry : entries) size += (uint32_t)entry.size();
    // Checked before the block is resized, so a list that would grow too large keeps its old
    // entries.
    if (size > 0xFFFF) return NotesErrTooLarge;
    if (!LocalResizeBlock(block, size)) return NotesErrNoMemory;
    // The address is taken anew after the resize; `old` must not be used from here on.
    unsigned char* at = block->data + prefix;
    LocalPut16(at, (uint16_t)newCount);
    uint32_t offset = 2 + 2 * newCount;
    for (uint32_t i = 0; i < newCount; i++) {
        LocalPut16(at + 2 + 2 * i, (uint16_t)entries[i].size());
        if (!entries[i].empty()) memcpy(at + offset, entries[i].data(), entries[i].size());
        offset += (uint32_t)entries[i].size();
    }
    *listSize = (uint16_t)size;
    return NotesOk;
}

NotesStatus AddRecipientsItem(NoteHandle message, uint16_t itemCode, BlockHandle list,
                              uint16_t listSize, uint32_t flags) {
    (void)flags;
    LocalNote* found = LocalFindNote(message);
    LocalBlock* block = LocalFindBlock(list);
    if (!found || !block) return NotesErrBadHandle;
    const char* name = RecipientsItemName(itemCode);
    if (!name) return NotesErrBadItemCode;
    if ((block->kind != BlockTextList && block->kind != BlockTextListPrefixed) ||
        listSize != block->size)
        return NotesErrBadArgument;
    // Must come before the check and the copy below, which read the bytes directly.
    if (!LocalSettleList(block)) return NotesErrNoMemory;
    uint32_t prefix = ListPrefix(block->kind);
    if (LocalTextListCount(block->data + prefix, block->size - prefix) < 0)
        return NotesErrBadArgument;
    // The data type word in front is left out, because an item keeps its type separately and its
    // value starts with the count.
    NotesStatus status = LocalPutItem(found, name, strlen(name), LocalItemTypeTextList,
                                      block->data + prefix, block->size - prefix);
    // On any failure the list is not freed and still belongs to the caller.
    if (status) return status;
    FreeBlock(list); /* the message has taken the list */
    return NotesOk;
}

NotesStatus CreateBodyItem(BlockHandle* body, uint32_t* bodyLength) {
    if (!body || !bodyLength) return NotesErrBadArgument;
    *body = LocalNewBlock(0, BlockBody);
    if (!*body) return NotesErrNoMemory;
    *bodyLength = 0;
    return NotesOk;
}

NotesStatus AppendBodyText(BlockHandle body, uint32_t* bodyLength, const char* text,
                           uint32_t textLength) {
    LocalBlock* block = LocalFindBlock(body);
    if (!block) return NotesErrBadHandle;
    // As with lists, the caller's length must match the block's, so pieces cannot be added with a
    // stale length.
    if (block->kind != BlockBody || !bodyLength || *bodyLength != block->size ||
        (!text && textLength > 0))
        return NotesErrBadArgument;
    // Written as a subtraction because adding the two lengths could wrap past 32 bits and slip
    // under the limit.
    if (textLength > LocalMaxBodyBytes - block->size) return NotesErrTooLarge;
    uint32_t old = block->size;
    if (!LocalResizeBlock(block, old + textLength)) return NotesErrNoMemory;
    // The address is read after the resize, which may move the bytes. Nothing is put between
    // pieces: "ab" followed by "c" is one line "abc" unless the caller supplies the NUL.
    if (textLength) memcpy(block->data + old, text, textLength);
    *bodyLength = block->size;
    return NotesOk;
}

NotesStatus AttachBodyItem(NoteHandle message, BlockHandle body, uint32_t bodyLength,
                           uint32_t flags) {
    (void)flags;
    LocalNote* found = LocalFindNote(message);
    LocalBlock* block = LocalFindBlock(body);
    if (!found || !block) return NotesErrBadHandle;
    if (block->kind != BlockBody || bodyLength != block->size) return NotesErrBadArgument;
    // The note gets a copy, and attaching again replaces the earlier Body item. Unlike
    // AddRecipientsItem, this does not free the block.
    return LocalPutItem(found, "Body", 4, LocalItemTypeBody, block->data, block->size);
}

NotesStatus AppendNoteItem(NoteHandle note, uint16_t itemFlags, const char* name,
                           uint16_t nameLength, uint16_t dataType, const void* value,
                           uint32_t valueLength) {
    (void)itemFlags;
    LocalNote* found = LocalFindNote(note);
    if (!found) return NotesErrBadHandle;
    if (dataType < LocalItemTypeRaw || dataType > LocalItemTypeBody || (!value && valueLength))
        return NotesErrBadArgument;
    // Tested before the form of the value, so an oversized value is reported as too large and not
    // as a bad argument.
    if (valueLength > LocalMaxBodyBytes) return NotesErrTooLarge;
    // Keeps malformed lists and times out of the note: a time of 7 bytes is refused, for example.
    // The name is checked later, in LocalPutItem.
    if (!LocalItemValueIsValid(dataType, (const unsigned char*)value, valueLength))
        return NotesErrBadArgument;
    return LocalPutItem(found, name, nameLength, dataType, value, valueLength);
}

/* ---- Blocks: a list is settled before anyone reads it ----------------------- */

void* LockBlock(BlockHandle block) {
    LocalBlock* found = LocalFindBlock(block);
    // Null means either an unknown handle or no memory to lay the list out.
    if (!found || !LocalSettleList(found)) return nullptr;
    // No lock is counted. Entries appended after this call are not in these bytes, so the block
    // must be locked again to see them.
    return found->data;
}

NotesStatus UnlockBlock(BlockHandle block) {
    // There is nothing to release, so only the handle is checked.
    return LocalFindBlock(block) ? NotesOk : NotesErrBadHandle;
}
