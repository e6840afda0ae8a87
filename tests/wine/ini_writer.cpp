/*
 * ini_writer.cpp: writes notes.ini through the local runtime over and over,
 * as the notifier writes its Preferences bit, until it is killed. The
 * scenario that runs it kills it at random moments and checks that each
 * kill left the old text or the new one whole. Prints "ready" once the
 * runtime has started, and then the value of each write that finished.
 */
#include <windows.h>

#include <cstdio>

#include "notes/local/local.h"
#include "notes/notes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: ini_writer NOTES.INI\n");
        return 2;
    }
    if (LocalStartup(argv[1]) != NotesOk) {
        fprintf(stderr, "the runtime did not start on %s\n", argv[1]);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    for (int32_t round = 1;; round++) {
        /* The value's length changes at every write, so that every byte after
         * it moves: a file torn anywhere after it is told. */
        int32_t value = round % 2 ? round : 1000000000 + round;
        NotesStatus status = WriteIniNumber("Preferences", value);
        if (status != NotesOk) {
            fprintf(stderr, "write %d failed with status 0x%04X\n", (int)value, (unsigned)status);
            return 1;
        }
        printf("%d\n", (int)value);
        fflush(stdout);
    }
}
