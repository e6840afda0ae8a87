/*
 * handles.cpp: the local runtime's tables of open things.
 *
 * Databases, notes (and messages) and memory blocks share one 32-bit handle
 * counter, collections have a 16-bit one. A handle is looked up in its own
 * table on every call, so a stale, unknown or zero handle is simply not found
 * and the caller answers NotesErrBadHandle.
 */
#include <cstdlib>
#include <cstring>

#include "notes/local/internal.h"

LocalState localState;

/* 1 when the 32-bit handle value is in use by any table. */
static int HandleInUse(uint32_t handle) {
    return localState.databases.count(handle) || localState.notes.count(handle) ||
           localState.blocks.count(handle);
}

uint32_t LocalNewHandle(void) {
    do {
        localState.nextHandle++;
    } while (localState.nextHandle == 0 || HandleInUse(localState.nextHandle));
    return localState.nextHandle;
}

uint16_t LocalNewCollectionHandle(void) {
    if (localState.collections.size() >= 0xFFFF) return 0;
    do {
        localState.nextCollection++;
    } while (localState.nextCollection == 0 ||
             localState.collections.count(localState.nextCollection));
    return localState.nextCollection;
}

/* The open database behind `db`, or null. */
LocalDatabase* LocalFindDatabase(DatabaseHandle db) {
    auto found = localState.databases.find(db);
    return found == localState.databases.end() ? nullptr : found->second;
}

/* The open note behind `note`, or null. */
LocalNote* LocalFindNote(NoteHandle note) {
    auto found = localState.notes.find(note);
    return found == localState.notes.end() ? nullptr : found->second;
}

/* The block behind `block`, or null. */
LocalBlock* LocalFindBlock(BlockHandle block) {
    auto found = localState.blocks.find(block);
    return found == localState.blocks.end() ? nullptr : found->second;
}

/* The open collection behind `collection`, or null. */
LocalCollection* LocalFindCollection(CollectionHandle collection) {
    auto found = localState.collections.find(collection);
    return found == localState.collections.end() ? nullptr : found->second;
}

BlockHandle LocalNewBlock(uint32_t size, uint16_t kind) {
    unsigned char* data = (unsigned char*)calloc(size > 0 ? size : 1, 1);
    if (!data) return 0;
    LocalBlock* block = new LocalBlock{data, size, kind, {}, {}};
    BlockHandle handle = LocalNewHandle();
    localState.blocks[handle] = block;
    return handle;
}

int LocalResizeBlock(LocalBlock* block, uint32_t size) {
    unsigned char* data = (unsigned char*)realloc(block->data, size > 0 ? size : 1);
    if (!data) return 0;
    if (size > block->size) memset(data + block->size, 0, size - block->size);
    block->data = data;
    block->size = size;
    return 1;
}

NotesStatus FreeBlock(BlockHandle block) {
    LocalBlock* found = LocalFindBlock(block);
    if (!found) return NotesErrBadHandle;
    localState.blocks.erase(block);
    free(found->data);
    delete found;
    return NotesOk;
}
