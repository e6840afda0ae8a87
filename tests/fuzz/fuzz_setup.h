/*
 * fuzz_setup.h: what the fuzz targets share: a mail setup of the real local
 * runtime in a scratch folder, made once per process, and small helpers.
 */
#ifndef TESTS_FUZZ_FUZZ_SETUP_H
#define TESTS_FUZZ_FUZZ_SETUP_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "notes/notes.h"

/* The network paths of the setup's mail file and mail.box. */
#define FuzzMailFile "CN=Mail01/O=Acme!!mail/jroe.nsf"
#define FuzzMailBox "CN=Mail01/O=Acme!!mail.box"

/* A new scratch folder (in memory when /dev/shm exists); its path. Aborts
 * when none can be made. */
std::string FuzzScratchFolder(const char* name);

/* Makes a working setup (notes.ini, the mail file with its inbox, mail.box)
 * in a scratch folder and leaves the runtime started on it. Returns the
 * folder. */
std::string FuzzStartSetup(void);

/* Stops the fuzzer with a report when `condition` is false: a broken
 * property is a finding like a crash. */
void FuzzAssert(bool condition, const char* what);

#endif
