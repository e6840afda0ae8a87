/*
 * profile_writer.cpp: another program that writes notes.ini beside the
 * notifier, as the mail client does: Windows' own WritePrivateProfileString,
 * a line of its own at every write, every few milliseconds, for as long as
 * it is told. Prints the number of each write that Windows reported done;
 * a refused write is said on stderr and makes the exit status 1.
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
    int refused = 0;
    for (int n = 1; (int32_t)(until - GetTickCount()) > 0; n++) {
        char key[32], value[32];
        snprintf(key, sizeof key, "ClientWrite%d", n);
        snprintf(value, sizeof value, "%d", n);
        if (WritePrivateProfileStringA("Notes", key, value, argv[1])) {
            printf("%d\n", n);
        } else {
            fprintf(stderr, "write %d refused (windows error %lu)\n", n,
                    (unsigned long)GetLastError());
            refused++;
        }
        fflush(stdout);
        Sleep(3);
    }
    return refused ? 1 : 0;
}
