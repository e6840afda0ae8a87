/*
 * fuzz_setup.cpp: the scratch setup and the property check of the fuzz
 * targets (see fuzz_setup.h).
 */
#include "fuzz_setup.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "notes/local/local.h"

std::string FuzzScratchFolder(const char* name) {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
    pattern += name;
    pattern += "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        abort();
    }
    return pattern;
}

/* Ends the runtime at exit, so that the databases still open are closed
 * before the leak check looks. */
static void FuzzEndRuntime(void) {
    NotesShutdown();
}

std::string FuzzStartSetup(void) {
    std::string folder = FuzzScratchFolder("fuzz-setup") + "/data";
    const char* ini =
        "[Notes]\nMailServer=CN=Mail01/O=Acme\nMailFile=mail/jroe.nsf\nPreferences=262144\n"
        "UserName=CN=Jane Roe/OU=Sales/O=Acme\nNativeCharset=ISO-8859-1\n";
    if (LocalCreateSetup(folder.c_str(), ini) != NotesOk ||
        LocalStartup((folder + "/notes.ini").c_str()) != NotesOk ||
        LocalCreateDatabase(FuzzMailFile, 1) != NotesOk ||
        LocalCreateDatabase(FuzzMailBox, 0) != NotesOk) {
        std::fprintf(stderr, "fuzz: cannot make the setup in %s\n", folder.c_str());
        abort();
    }
    atexit(FuzzEndRuntime);
    return folder;
}

void FuzzAssert(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz: property broken: %s\n", what);
    abort();
}
