/*
 * message_test.cpp: building a mail message in mail.box item by item, as the
 * notifier's sender does, and reading it back, there and once delivered into
 * an inbox, under the item names that the summary reader uses.
 */
#include <gtest/gtest.h>

#include "fixture.h"

/* The 40-byte "$Fonts" record of the sender. */
static std::string FontTable(void) {
    // The length 8 is given because the bytes contain NULs: built from the pointer alone, the
    // string would end before the first of them.
    std::string record("\x8B\xFF\x28\x00\x01\x00\x05\xF1", 8);
    std::string face = "Terminal";
    // Pads the 8 letters of the name with NULs to 32 bytes, so the record is 8 + 32 = 40 bytes,
    // the length that SaveFullMessage passes for "$Fonts".
    face.resize(32, '\0');
    return record + face;
}

// The tests share two helpers: SaveFullMessage writes one message with every kind of item, and
// ExpectMailItems checks those same items on whichever note it is given. The expected texts in the
// second must therefore change together with the values in the first.
class MessageTest : public RuntimeFixture {
  protected:
    /* Adds the recipients item `code` with `entries` to `message`. */
    void AddList(NoteHandle message, uint16_t code, const std::vector<std::string>& entries) {
        // The list is built first and handed over last. AddTextListEntry keeps `size` up to date,
        // and AddRecipientsItem must get exactly that size, since it refuses one that differs from
        // the list.
        BlockHandle list = 0;
        void* pointer = nullptr;
        uint16_t size = 0;
        // The third argument chooses a list with a prefix; every AddTextListEntry call on this
        // list has to pass the same 1, or it is refused.
        ASSERT_EQ(AllocateTextList(0, 0, 1, &list, &pointer, &size), NotesOk);
        ASSERT_NE(pointer, nullptr);
        // Asking for the pointer leaves the block locked, so it is unlocked before the list grows,
        // and `pointer` is not used after this. Tests that pass nullptr for the pointer have
        // nothing to unlock.
        ASSERT_EQ(UnlockBlock(list), NotesOk);
        for (size_t i = 0; i < entries.size(); i++)
            ASSERT_EQ(AddTextListEntry(list, 1, &size, (uint16_t)i, entries[i].data(),
                                       (uint16_t)entries[i].size()),
                      NotesOk);
        ASSERT_EQ(AddRecipientsItem(message, code, list, size, 0), NotesOk);
        EXPECT_EQ(FreeBlock(list), NotesErrBadHandle); /* the message took it */
    }

    /* Builds and saves the whole message in mail.box; its note ID there. */
    NoteId SaveFullMessage() {
        // The checks here are EXPECT and not ASSERT because a failed ASSERT returns without a
        // value, which does not compile in a function that returns a note ID.
        NoteHandle message = 0;
        EXPECT_EQ(CreateMessage(mailBox, &message), NotesOk);
        AddList(message, MailItemSendTo,
                {"CN=Jane Roe/OU=Sales/O=Acme", "Max Mustermann/Dev/Acme"});
        AddList(message, MailItemRecipients,
                {"CN=Jane Roe/OU=Sales/O=Acme", "Max Mustermann/Dev/Acme", "carol", "dave"});
        AddList(message, MailItemCopyTo, {"carol"});
        AddList(message, MailItemBlindCopyTo, {"dave"});
        // The literal is split because a hex escape takes as many hex digits as follow: joined,
        // the "e" would become part of \x9F. The subject is 7 bytes long, as each of the two
        // non-ASCII letters takes two.
        const char* subject = "Gr\xC3\xBC\xC3\x9F"
                              "e";
        EXPECT_EQ(AddHeaderItem(message, MailItemSubject, subject, (uint16_t)strlen(subject)),
                  NotesOk);
        EXPECT_EQ(AddHeaderItem(message, MailItemFrom, "Jane Roe/Sales/Acme", 19), NotesOk);
        EXPECT_EQ(AddHeaderItem(message, MailItemForm, "Memo", 4), NotesOk);
        EXPECT_EQ(AddHeaderItem(message, MailItemDeliveryPriority, "N", 1), NotesOk);
        EXPECT_EQ(AddHeaderItem(message, MailItemDeliveryReport, "B", 1), NotesOk);
        // The posted date is passed as the timestamp's own bytes, not as text, and its length must
        // be that of a whole timestamp.
        NotesTimestamp now;
        CurrentTimestamp(&now);
        EXPECT_EQ(AddHeaderItem(message, MailItemPostedDate, &now, sizeof now), NotesOk);
        BlockHandle body = 0;
        // Starts at a value other than 0 so that the check below proves that CreateBodyItem sets
        // the length itself.
        uint32_t bodyLength = 123;
        EXPECT_EQ(CreateBodyItem(&body, &bodyLength), NotesOk);
        EXPECT_EQ(bodyLength, 0u);
        // Each NUL ends a line of the body. The lengths are counted by hand, as strlen would stop
        // at the NUL: 8 bytes here and 6 in the next call give 14, and the three lines read back
        // as "one ", "two" and "three".
        EXPECT_EQ(AppendBodyText(body, &bodyLength, "one \0two", 8), NotesOk);
        EXPECT_EQ(AppendBodyText(body, &bodyLength, "\0three", 6), NotesOk);
        EXPECT_EQ(bodyLength, 14u);
        EXPECT_EQ(AttachBodyItem(message, body, bodyLength, 0), NotesOk);
        std::string fonts = FontTable();
        EXPECT_EQ(AppendNoteItem(message, 0, "$Fonts", 6, NotesItemTypeRaw, fonts.data(), 40),
                  NotesOk);
        // The save has to come before the close: a message closed unsaved leaves nothing in
        // mail.box.
        EXPECT_EQ(SaveNote(message, 4), NotesOk);
        EXPECT_EQ(CloseMessage(message), NotesOk);
        EXPECT_EQ(FreeBlock(body), NotesOk); /* the body block stays the caller's */
        NoteId* ids = nullptr;
        uint32_t count = 0;
        // The new ID is found by listing mail.box, which works only while this message is the sole
        // one there. A test must therefore not call this method twice on the same mail.box.
        EXPECT_EQ(LocalListNotes(mailBox, 0, &ids, &count), NotesOk);
        EXPECT_EQ(count, 1u);
        // With no notes the list may be null, so a failed save gives the ID 0 here and not a
        // crash.
        NoteId id = count ? ids[0] : 0;
        free(ids);
        return id;
    }

    /* Checks the items that the summary reader and the router read. */
    void ExpectMailItems(NoteHandle note) {
        char buffer[8196];
        // Builds the string from the returned length, so that a NUL or a leftover of an earlier,
        // longer item in the shared buffer cannot hide a difference.
        auto asText = [&](const char* name) {
            uint16_t length = ReadItemAsText(note, name, buffer, sizeof buffer - 1, ',');
            return std::string(buffer, length);
        };
        EXPECT_EQ(asText("SendTo"), "CN=Jane Roe/OU=Sales/O=Acme,Max Mustermann/Dev/Acme");
        EXPECT_EQ(asText("CopyTo"), "carol");
        EXPECT_EQ(asText("BlindCopyTo"), "dave");
        EXPECT_EQ(asText("Recipients"),
                  "CN=Jane Roe/OU=Sales/O=Acme,Max Mustermann/Dev/Acme,carol,dave");
        EXPECT_EQ(asText("From"), "Jane Roe/Sales/Acme");
        EXPECT_EQ(asText("Subject"), "Gr\xC3\xBC\xC3\x9F"
                                     "e");
        EXPECT_EQ(asText("Body"), "one \r\ntwo\r\nthree");
        EXPECT_EQ(asText("Form"), "Memo");
        EXPECT_EQ(asText("DeliveryPriority"), "N");
        EXPECT_EQ(asText("DeliveryReport"), "B");
        // The date is the moment of the test run, so only the length of its text can be compared.
        EXPECT_EQ(asText("PostedDate").size(), 20u);
        // ReadItemText gives just the first entry of a list, where ReadItemAsText above joined
        // both with the separator.
        uint16_t length = ReadItemText(note, "SendTo", buffer, sizeof buffer - 1);
        EXPECT_EQ(std::string(buffer, length), "CN=Jane Roe/OU=Sales/O=Acme");
        // "$Fonts" holds raw bytes with NULs in them, so it is looked up among the items and
        // compared by length. The flag makes a missing item fail, since the loop alone would then
        // check nothing.
        int foundFonts = 0;
        for (uint32_t i = 0; i < LocalItemCount(note); i++) {
            LocalItemView item;
            ASSERT_EQ(LocalGetItem(note, i, &item), NotesOk);
            if (std::string(item.name) != "$Fonts") continue;
            foundFonts = 1;
            EXPECT_EQ(item.type, LocalItemTypeRaw);
            EXPECT_EQ(std::string((const char*)item.value, item.length), FontTable());
        }
        EXPECT_TRUE(foundFonts);
    }
};

// Opens the note anew by its ID, so the items checked are those that were saved and not those of
// the handle that built them.
TEST_F(MessageTest, SavedMessageReadsBackInMailBox) {
    NoteId id = SaveFullMessage();
    NoteHandle note = 0;
    ASSERT_EQ(OpenNoteById(mailBox, id, 0, &note), NotesOk);
    ExpectMailItems(note);
    EXPECT_EQ(CloseNote(note), NotesOk);
}

TEST_F(MessageTest, DeliveredCopyReadsBackUnderTheSameNames) {
    NoteId id = SaveFullMessage();
    NoteHandle message = 0, mail = 0;
    ASSERT_EQ(OpenNoteById(mailBox, id, 0, &message), NotesOk);
    ASSERT_EQ(CreateMessage(mailFile, &mail), NotesOk);
    // Copies each item with its type and bytes unchanged. A copy by way of text would lose the
    // borders between list entries and the raw "$Fonts" record.
    for (uint32_t i = 0; i < LocalItemCount(message); i++) {
        LocalItemView item;
        ASSERT_EQ(LocalGetItem(message, i, &item), NotesOk);
        ASSERT_EQ(AppendNoteItem(mail, 0, item.name, (uint16_t)strlen(item.name), item.type,
                                 item.value, item.length),
                  NotesOk);
    }
    NoteId delivered = 0;
    ASSERT_EQ(LocalDeliverNote(mail, &delivered), NotesOk);
    // The refused second call gets the same variable, and the note is opened by that ID below, so
    // the test also needs the refusal to leave the first ID in place.
    EXPECT_EQ(LocalDeliverNote(mail, &delivered), NotesErrBadArgument); /* delivered once */
    ASSERT_EQ(CloseNote(mail), NotesOk);
    ASSERT_EQ(CloseNote(message), NotesOk);
    ASSERT_EQ(OpenNoteById(mailFile, delivered, 0, &mail), NotesOk);
    ExpectMailItems(mail);
    EXPECT_EQ(CloseNote(mail), NotesOk);
}

TEST_F(MessageTest, ClosingBeforeTheSaveDiscards) {
    NoteHandle message = 0;
    ASSERT_EQ(CreateMessage(mailBox, &message), NotesOk);
    ASSERT_EQ(AddHeaderItem(message, MailItemSubject, "x", 1), NotesOk);
    ASSERT_EQ(CloseNote(message), NotesOk);
    NoteId* ids = nullptr;
    // Starts at 99 so that the 0 expected below must have been written by LocalListNotes. An empty
    // database gives a null list, so there is nothing to free.
    uint32_t count = 99;
    ASSERT_EQ(LocalListNotes(mailBox, 0, &ids, &count), NotesOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ids, nullptr);
}

TEST_F(MessageTest, EmptyItemsAreKept) {
    NoteHandle message = 0;
    ASSERT_EQ(CreateMessage(mailBox, &message), NotesOk);
    ASSERT_EQ(AddHeaderItem(message, MailItemSubject, "", 0), NotesOk);
    BlockHandle body = 0;
    uint32_t bodyLength = 0;
    ASSERT_EQ(CreateBodyItem(&body, &bodyLength), NotesOk);
    ASSERT_EQ(AppendBodyText(body, &bodyLength, "", 0), NotesOk);
    ASSERT_EQ(AttachBodyItem(message, body, bodyLength, 0), NotesOk);
    ASSERT_EQ(SaveNote(message, 4), NotesOk);
    // Counts the Subject and the Body, both of length zero: an empty value is still an item and
    // must not be dropped.
    EXPECT_EQ(LocalItemCount(message), 2u);
    EXPECT_EQ(CloseMessage(message), NotesOk);
    EXPECT_EQ(FreeBlock(body), NotesOk);
}

TEST_F(MessageTest, MisuseIsRefusedAndTakesNothing) {
    NoteHandle message = 0;
    ASSERT_EQ(CreateMessage(mailBox, &message), NotesOk);
    // One block of each kind: a list with prefix, a list without and a body. The calls below mix
    // them up on purpose, and each must be refused without changing the message or taking the
    // block.
    BlockHandle list = 0, plainList = 0, body = 0;
    uint16_t size = 0, plainSize = 0;
    uint32_t bodyLength = 0;
    ASSERT_EQ(AllocateTextList(0, 0, 1, &list, nullptr, &size), NotesOk);
    ASSERT_EQ(AllocateTextList(0, 0, 0, &plainList, nullptr, &plainSize), NotesOk);
    ASSERT_EQ(CreateBodyItem(&body, &bodyLength), NotesOk);
    uint16_t wrongSize = (uint16_t)(size + 1);
    NotesTimestamp now = {};
    std::string big(40000, 'x');

    // Recipient codes are accepted only by AddRecipientsItem and the other header codes only by
    // AddHeaderItem, so a code given to the wrong one is refused, as is the unknown 77.
    EXPECT_EQ(AddHeaderItem(message, MailItemSendTo, "x", 1), NotesErrBadItemCode);
    EXPECT_EQ(AddHeaderItem(message, MailItemRecipients, "x", 1), NotesErrBadItemCode);
    EXPECT_EQ(AddHeaderItem(message, 77, "x", 1), NotesErrBadItemCode);
    EXPECT_EQ(AddHeaderItem(message, MailItemPostedDate, &now, 4), NotesErrBadArgument);
    EXPECT_EQ(AddHeaderItem(message, MailItemSubject, nullptr, 3), NotesErrBadArgument);
    EXPECT_EQ(AddRecipientsItem(message, MailItemFrom, list, size, 0), NotesErrBadItemCode);
    EXPECT_EQ(AddRecipientsItem(message, MailItemSendTo, list, wrongSize, 0), NotesErrBadArgument);
    EXPECT_EQ(AddRecipientsItem(message, MailItemSendTo, body, 0, 0), NotesErrBadArgument);
    EXPECT_EQ(AddTextListEntry(list, 1, &wrongSize, 0, "x", 1), NotesErrBadArgument);
    EXPECT_EQ(AddTextListEntry(list, 1, &size, 1, "x", 1),
              NotesErrBadArgument); /* index past the end */
    EXPECT_EQ(AddTextListEntry(list, 0, &size, 0, "x", 1),
              NotesErrBadArgument); /* prefix differs */
    EXPECT_EQ(AddTextListEntry(body, 1, &size, 0, "x", 1), NotesErrBadArgument);
    // The list's size is kept in 16 bits, at most 65,535. One entry of 40,000 bytes fits; a second
    // would need over 80,000 and must be refused, not wrapped round to a small size.
    EXPECT_EQ(AddTextListEntry(plainList, 0, &plainSize, 0, big.data(), 40000), NotesOk);
    EXPECT_EQ(AddTextListEntry(plainList, 0, &plainSize, 1, big.data(), 40000), NotesErrTooLarge);
    EXPECT_EQ(AppendBodyText(body, &bodyLength, "x", 1), NotesOk);
    // The block already holds one byte, so a length of 0 no longer matches it. The caller has to
    // pass on the length that the last append gave back.
    uint32_t staleLength = 0;
    EXPECT_EQ(AppendBodyText(body, &staleLength, "x", 1), NotesErrBadArgument);
    EXPECT_EQ(AppendBodyText(list, &bodyLength, "x", 1), NotesErrBadArgument);
    EXPECT_EQ(AttachBodyItem(message, body, bodyLength + 1, 0), NotesErrBadArgument);
    EXPECT_EQ(AttachBodyItem(message, list, size, 0), NotesErrBadArgument);
    // Values are checked against their type: two bytes that form no valid list, and below four
    // bytes for a time, which takes eight.
    EXPECT_EQ(AppendNoteItem(message, 0, "Bad", 3, LocalItemTypeTextList, "\x05\x00", 2),
              NotesErrBadArgument);
    EXPECT_EQ(AppendNoteItem(message, 0, "Bad", 3, LocalItemTypeTime, "1234", 4),
              NotesErrBadArgument);
    EXPECT_EQ(AppendNoteItem(message, 0, "Bad", 3, 42, "x", 1), NotesErrBadArgument);
    EXPECT_EQ(AppendNoteItem(message, 0, "", 0, NotesItemTypeRaw, "x", 1), NotesErrBadArgument);
    // Item names are handed out as C strings, so a name with a NUL inside would read back as "A"
    // only.
    EXPECT_EQ(AppendNoteItem(message, 0, "A\0B", 3, NotesItemTypeRaw, "x", 1), NotesErrBadArgument);
    // Covers all the refusals above at once: none of them may leave an item behind.
    EXPECT_EQ(LocalItemCount(message), 0u);

    /* The refused lists are still the caller's. */
    EXPECT_EQ(FreeBlock(list), NotesOk);
    EXPECT_EQ(FreeBlock(plainList), NotesOk);
    EXPECT_EQ(FreeBlock(body), NotesOk);
    EXPECT_EQ(CloseNote(message), NotesOk);
}

TEST_F(MessageTest, TextListEntriesKeepTheirIndexes) {
    BlockHandle list = 0;
    uint16_t size = 0;
    ASSERT_EQ(AllocateTextList(0, 0, 1, &list, nullptr, &size), NotesOk);
    ASSERT_EQ(AddTextListEntry(list, 1, &size, 0, "alice ", 6), NotesOk);
    ASSERT_EQ(AddTextListEntry(list, 1, &size, 1, "bob", 3), NotesOk);
    ASSERT_EQ(AddTextListEntry(list, 1, &size, 2, "", 0), NotesOk);
    // Index 1 is in use, so the entry there is replaced: "bob" becomes "carol" and the list still
    // has three entries. Inserting would have given "alice ;carol;bob;".
    ASSERT_EQ(AddTextListEntry(list, 1, &size, 1, "carol", 5), NotesOk); /* puts at index 1 */
    NoteHandle message = 0;
    ASSERT_EQ(CreateMessage(mailBox, &message), NotesOk);
    ASSERT_EQ(AddRecipientsItem(message, MailItemCopyTo, list, size, 0), NotesOk);
    char buffer[64];
    uint16_t length = ReadItemAsText(message, "CopyTo", buffer, sizeof buffer - 1, ';');
    // The space after "alice" is kept, and the last ";" stands before the third, empty entry. The
    // list is not freed here because the message took it.
    EXPECT_EQ(std::string(buffer, length), "alice ;carol;");
    EXPECT_EQ(CloseNote(message), NotesOk);
}
