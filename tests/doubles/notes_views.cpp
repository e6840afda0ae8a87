/*
 * notes_views.cpp: the Notes double's paths and databases, the inbox view and
 * its collection, and memory blocks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "notes_double_state.h"

using namespace notesdouble;

/* "server!!file", or the file alone for a local database. */
NotesStatus BuildNetPath(const char* port, const char* server, const char* file, char* pathOut) {
    // The guard is taken before logging and held to the end, so a call's log entry and its effect
    // on the shared state cannot be interleaved with another thread's call.
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("BuildNetPath", {Str(port), Str(server), Str(file), Out(pathOut)});
    // The call is logged before this check, so one that is made to fail still shows in the log. A
    // due failure also comes before the argument checks and leaves pathOut untouched.
    if (uint32_t failed = DueFailure("BuildNetPath")) return (NotesStatus)failed;
    if (!file || !pathOut) return NotesErrBadArgument;
    // Server "srv" and file "mail.nsf" give "srv!!mail.nsf"; a null or empty server gives
    // "mail.nsf". The port is only logged and has no part in the path.
    std::string path = (server && *server) ? std::string(server) + "!!" + file : std::string(file);
    // The one added is for the NUL, so the longest path accepted has NotesMaxPath - 1 characters.
    // The caller's buffer must have room for NotesMaxPath bytes, as its size is not passed.
    if (path.size() + 1 > NotesMaxPath) return NotesErrPathTooLong;
    std::memcpy(pathOut, path.c_str(), path.size() + 1);
    return NotesOk;
}

/* Opens any path but those the test marked missing. */
NotesStatus NSFDbOpen(const char* path, DatabaseHandle* db) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("NSFDbOpen", {Str(path), Out(db)});
    if (uint32_t failed = DueFailure("NSFDbOpen")) return (NotesStatus)failed;
    if (!path || !db) return NotesErrBadArgument;
    // Checked before a handle is drawn, so a refused open uses up no number and does not change
    // the count.
    if (std::find(missingDatabases.begin(), missingDatabases.end(), path) != missingDatabases.end())
        return NotesErrNoSuchDatabase;
    DatabaseHandle handle = nextDatabase++;
    databases[handle] = path;
    // CloseDatabase erases only the entry in databases, so this one still gives the path of a
    // handle after its close.
    openedDatabases[handle] = path;
    ++accounting.databases;
    *db = handle;
    return NotesOk;
}

// Forgets the handle and takes it off the count that NSFDbOpen raised. On a due failure the
// database stays open and counted. Collections opened on it are not closed along with it; each
// needs its own CloseViewCollection.
NotesStatus CloseDatabase(DatabaseHandle db) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CloseDatabase", {Num(db)});
    if (uint32_t failed = DueFailure("CloseDatabase")) return (NotesStatus)failed;
    if (!IsDatabase(db)) return BadHandle();
    databases.erase(db);
    --accounting.databases;
    return NotesOk;
}

// Copies the one databaseId, which is the same for whichever open database is asked.
NotesStatus GetDatabaseId(DatabaseHandle db, char* id, uint16_t idSize) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetDatabaseId", {Num(db), "out", Num(idSize)});
    if (uint32_t failed = DueFailure("GetDatabaseId")) return (NotesStatus)failed;
    if (!IsDatabase(db)) return BadHandle();
    // The buffer must have the full NotesDatabaseIdSize even when the id is shorter, and must also
    // hold the id with its NUL.
    if (!id || idSize < NotesDatabaseIdSize || databaseId.size() + 1 > idSize)
        return NotesErrBadArgument;
    memcpy(id, databaseId.c_str(), databaseId.size() + 1);
    return NotesOk;
}

/* Finds the inbox view; no other view exists. */
NotesStatus NIFFindView(DatabaseHandle db, const char* name, uint16_t designClass, NoteId* viewId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("NIFFindView", {Num(db), Str(name), Num(designClass), Out(viewId)});
    if (uint32_t failed = DueFailure("NIFFindView")) return (NotesStatus)failed;
    if (!IsDatabase(db)) return BadHandle();
    if (!name || !viewId) return NotesErrBadArgument;
    // The name must match exactly, including case, and the design class must match too. Building
    // the string needs a non-null name, so the check above has to come first.
    if (!inboxViewExists || std::string(name) != "($Inbox)" || designClass != NotesDesignClassView)
        return NotesErrNoSuchView;
    *viewId = InboxViewId;
    return NotesOk;
}

/* Opens a collection of the inbox view. */
NotesStatus OpenViewCollection(DatabaseHandle viewDb, DatabaseHandle dataDb, NoteId viewId,
                               uint16_t openFlags, BlockHandle unreadList,
                               CollectionHandle* collection, NoteHandle* viewNote, void* viewUnid,
                               BlockHandle* collapsedList, BlockHandle* selectedList) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("OpenViewCollection",
        {Num(viewDb), Num(dataDb), Num(viewId), Num(openFlags), Num(unreadList), Out(collection),
         Out(viewNote), Out(viewUnid), Out(collapsedList), Out(selectedList)});
    if (uint32_t failed = DueFailure("OpenViewCollection")) return (NotesStatus)failed;
    if (!IsDatabase(viewDb) || !IsDatabase(dataDb)) return BadHandle();
    // Only the collection handle is required. The other output pointers are logged but never
    // written, so the caller's variables keep their values.
    if (!collection) return NotesErrBadArgument;
    if (viewId != InboxViewId || !inboxViewExists) return NotesErrNoSuchView;
    CollectionHandle handle = nextCollection++;
    // Zero is refused as a collection handle by the functions below, so a counter that wraps round
    // to 0 goes on from 0x20. The handle drawn just before the wrap is still given out.
    if (nextCollection == 0) nextCollection = 0x20;
    collections[handle] = viewId;
    ++accounting.collections;
    *collection = handle;
    return NotesOk;
}

NotesStatus CloseViewCollection(CollectionHandle collection) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CloseViewCollection", {Num(collection)});
    if (uint32_t failed = DueFailure("CloseViewCollection")) return (NotesStatus)failed;
    // The check comes before the count is lowered, so closing the same collection twice gives a
    // bad handle and lowers the count once.
    if (collection == 0 || !collections.count(collection)) return BadHandle();
    collections.erase(collection);
    --accounting.collections;
    return NotesOk;
}

/* The collection always reads the inbox as it stands, so a refresh only
 * checks its handle. */
NotesStatus RefreshViewCollection(CollectionHandle collection) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("RefreshViewCollection", {Num(collection)});
    if (uint32_t failed = DueFailure("RefreshViewCollection")) return (NotesStatus)failed;
    if (collection == 0 || !collections.count(collection)) return BadHandle();
    return NotesOk;
}

/* Reads entries from the position on: the skip navigator stays at the
 * position (8) or goes back skipCount entries first, as far as the first
 * (10); the return navigator goes on (9) or back (10), and the mask asks
 * for note IDs (1). The position's first tumbler counts from 1; one past
 * the end (or more) stands for the last entry. */
NotesStatus ReadViewEntries(CollectionHandle collection, ViewPosition* position,
                            uint16_t skipNavigator, uint32_t skipCount, uint16_t returnNavigator,
                            uint32_t returnCount, uint32_t returnMask, BlockHandle* block,
                            uint16_t* bufferLength, uint32_t* entriesSkipped,
                            uint32_t* entriesReturned, uint16_t* signal) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The position is read here before it has been checked, hence the null tests inside the log's
    // arguments.
    Log("ReadViewEntries",
        {Num(collection), position ? Num(position->level) : "null",
         position ? Num(position->tumbler[0]) : "null", Num(skipNavigator), Num(skipCount),
         Num(returnNavigator), Num(returnCount), Num(returnMask), Out(block), Out(bufferLength),
         Out(entriesSkipped), Out(entriesReturned), Out(signal)});
    if (uint32_t failed = DueFailure("ReadViewEntries")) return (NotesStatus)failed;
    if (collection == 0 || !collections.count(collection)) return BadHandle();
    if (!position || !block || !entriesReturned) return NotesErrBadArgument;
    bool back = returnNavigator == NotesNavigatePrev;
    if ((skipNavigator != NotesNavigateCurrent && skipNavigator != NotesNavigatePrev) ||
        (returnNavigator != NotesNavigateNext && !back) || returnMask != NotesReturnNoteId ||
        position->level != 0) {
        // ADD_FAILURE marks the test as failed but does not leave the function, so the return
        // below is still needed.
        ADD_FAILURE() << "ReadViewEntries: the double reads only the top level with navigators "
                         "8, 9 and 10 and mask 1";
        return NotesErrBadArgument;
    }
    /* The position, from 1; past the end: the last entry. */
    size_t at = std::min<size_t>(position->tumbler[0] == 0 ? 1 : position->tumbler[0],
                                 std::max<size_t>(inbox.size(), 1));
    // From here on the position is at least 1, even for an empty inbox, so subtracting 1 cannot
    // wrap below zero. With five entries, tumbler 0 gives 1 and tumbler 9 gives 5.
    uint32_t skipped = 0;
    if (skipNavigator == NotesNavigatePrev) {
        // From position 4 a skipCount of 10 skips 3 and lands on 1. With the current-position
        // navigator skipCount is ignored and skipped stays 0.
        skipped = (uint32_t)std::min<size_t>(skipCount, at - 1);
        at -= skipped;
    }
    std::vector<NoteId> read;
    if (!inbox.empty() && back) {
        // The entry at the position is itself the first one read: position 3 with returnCount 2
        // gives entries 3 and 2. Counting i from 1 lets the unsigned loop stop at 0.
        for (size_t i = at; i > 0 && read.size() < returnCount; --i) read.push_back(inbox[i - 1]);
    } else if (!inbox.empty()) {
        // Turns the position into an index; going forward also includes the entry at the position.
        // With five entries, position 3 and returnCount 10 give entries 3, 4 and 5.
        size_t start = at - 1;
        for (size_t i = start; i < inbox.size() && read.size() < returnCount; ++i)
            read.push_back(inbox[i]);
    }
    BlockHandle handle = 0;
    // With nothing read the caller gets handle 0, a count of 0 and NotesOk. When readViewNoBlock
    // is set the handle is 0 too, but the count still tells how many entries were read.
    if (!read.empty() && !readViewNoBlock) {
        // The note IDs are copied into a new block, so later changes to the inbox do not reach it.
        // The caller has to release it with FreeBlock.
        handle = NewBlock(BlockKind::Plain, read.size() * sizeof(NoteId));
        if (!handle) return NotesErrNoMemory;
        std::memcpy(blocks[handle].data, read.data(), read.size() * sizeof(NoteId));
    }
    *block = handle;
    *entriesReturned = (uint32_t)read.size();
    // This length is in bytes, unlike entriesReturned. It, the skipped count and the signal are
    // optional outputs and may be null.
    if (bufferLength) *bufferLength = (uint16_t)(read.size() * sizeof(NoteId));
    if (entriesSkipped) *entriesSkipped = skipped;
    if (signal) *signal = 0;
    return NotesOk;
}

/* A pointer to the block's bytes; null for a bad handle or a due failure. */
void* LockBlock(BlockHandle block) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("LockBlock", {Num(block)});
    if (DueFailure("LockBlock")) return nullptr;
    Block* found = FindBlock(block);
    if (!found) {
        // Called for its effect alone: this function returns a pointer and has no way to pass the
        // status on.
        BadHandle();
        return nullptr;
    }
    ++found->locks;
    return found->data;
}

/* Unlocks a block; an unlock without a lock is harmless, as the product
 * unlocks a list it got back locked. */
NotesStatus UnlockBlock(BlockHandle block) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("UnlockBlock", {Num(block)});
    if (uint32_t failed = DueFailure("UnlockBlock")) return (NotesStatus)failed;
    Block* found = FindBlock(block);
    if (!found) return BadHandle();
    // The count stops at zero: two locks followed by three unlocks leave 0, and the next lock
    // makes it 1.
    if (found->locks > 0) --found->locks;
    return NotesOk;
}

// Drops the block whatever its lock count, so a pointer from LockBlock must not be used
// afterwards. On a due failure the block stays and still has to be freed.
NotesStatus FreeBlock(BlockHandle block) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("FreeBlock", {Num(block)});
    if (uint32_t failed = DueFailure("FreeBlock")) return (NotesStatus)failed;
    if (!FindBlock(block)) return BadHandle();
    DropBlock(block);
    return NotesOk;
}
