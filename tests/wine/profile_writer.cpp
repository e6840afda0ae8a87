/*
 * profile_writer.cpp: another program that writes notes.ini beside the
 * notifier, as the mail client does: Windows' own WritePrivateProfileString,
 * a line of its own at every write, every few milliseconds, for as long as
 * it is told. Under Wine that function opens the file letting nobody else
 * in while it writes, so a write fails when it starts at the very moment
 * another program has the file open, however briefly and whatever that
 * other program shares: such a write is tried again at once, up to three
 * times, and counted. Prints the number of each write done; "retried N" on
 * stderr at the end; a write that failed four times makes the exit status 1.
 */
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: profile_writer NOTES.INI SECONDS\n");
        return 2;
    }
    DWORD until = GetTickCount() + (DWORD)atoi(argv[2]) * 1000;
    int lost = 0, retried = 0;
    for (int n = 1; (int32_t)(until - GetTickCount()) > 0; n++) {
        char key[32], value[32];
        snprintf(key, sizeof key, "ClientWrite%d", n);
        snprintf(value, sizeof value, "%d", n);
        int tries = 0;
        while (!WritePrivateProfileStringA("Notes", key, value, argv[1]) && ++tries < 4) {
            fprintf(stderr, "write %d refused (windows error %lu), tried again\n", n,
                    (unsigned long)GetLastError());
            retried++;
            Sleep(1);
        }
        if (tries < 4) {
            printf("%d\n", n);
        } else {
            fprintf(stderr, "write %d refused four times\n", n);
            lost++;
        }
        fflush(stdout);
        Sleep(3);
    }
    fprintf(stderr, "retried %d\n", retried);
    return lost ? 1 : 0;
}
