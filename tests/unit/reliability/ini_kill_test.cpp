/*
 * ini_kill_test.cpp: notes.ini survives a writer killed at any moment.
 *
 * A child process starts the real local runtime on a notes.ini and writes
 * "Preferences" with WriteIniText over and over, counting each finished
 * write in memory shared with the parent; the parent kills it with SIGKILL
 * at a random moment, 500 times. After every kill notes.ini must hold
 * exactly the content before the interrupted write or the content after
 * it: never empty, truncated, missing or mixed, and every other line byte
 * for byte as it was. Both ways of writing are killed: values of one length
 * (written in place, as the mail mark is) and values whose length changes
 * at every write (the file replaced whole).
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "notes/local/local.h"
#include "notes/notes.h"

namespace {

/* The lines around "Preferences", with both kinds of line end, a section
 * header, a comment and a long value, none of which a write may touch. */
const std::string IniHead =
    "[Notes]\r\nMailServer=CN=Mail01/O=Acme\r\n; a comment\nMailFile=mail\\jroe.nsf\r\n"
    "Preferences=";
const std::string IniTail =
    "\r\nUserName=CN=Jane Roe/OU=Sales/O=Acme\nKeep=" + std::string(3000, 'k') + "\r\nLast=1";

/* The whole file at `path`; `*exists` false when it cannot be opened. */
std::string ReadFileBytes(const std::string& path, bool* exists) {
    std::ifstream file(path, std::ios::binary);
    *exists = (bool)file;
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

/* Finished writes of the child and its readiness, in shared memory. */
struct Shared {
    std::atomic<uint32_t> ready;
    std::atomic<uint32_t> writesDone;
};

/* The text written for the n-th value: of one length, or one digit longer at
 * every other write. */
std::string ValueText(bool sameLength, int32_t n) {
    char text[32];
    snprintf(text, sizeof text, sameLength ? "aa:%08x" : "%d", (unsigned)n);
    return sameLength || n % 2 ? std::string(text) : std::string(text) + "0";
}

/* The child: starts the runtime on `iniPath` and writes the values first + 1,
 * first + 2, ... into "Preferences" until it is killed. */
[[noreturn]] void WriteForever(const char* iniPath, bool sameLength, int32_t first,
                               Shared* shared) {
    if (LocalStartup(iniPath) != NotesOk) _exit(2);
    shared->ready.store(1);
    for (int32_t value = first + 1;; value++) {
        if (WriteIniText("Preferences", ValueText(sameLength, value).c_str()) != NotesOk) _exit(3);
        shared->writesDone.fetch_add(1);
    }
}

class IniKillTest : public ::testing::TestWithParam<bool> {};

TEST_P(IniKillTest, NotesIniIsAlwaysTheOldOrTheNewContentWhole) {
    const bool sameLength = GetParam();
    char folderName[] = "/tmp/reliability-ini-XXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    std::string folder = folderName;
    std::string iniPath = folder + "/notes.ini";
    {
        std::ofstream file(iniPath, std::ios::binary);
        file << IniHead << ValueText(sameLength, 1000) << IniTail;
    }
    void* memory =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Shared* shared = new (memory) Shared();

    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> delayMicroseconds(0, 1500);
    std::uniform_int_distribution<int> writesBeforeKill(0, 3);
    int expectedMidLoop = 0;
    int32_t value = 1000;
    int killedMidLoop = 0;
    uint64_t writesInAll = 0;
    const int Kills = 500;
    for (int round = 0; round < Kills; round++) {
        shared->ready.store(0);
        shared->writesDone.store(0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) WriteForever(iniPath.c_str(), sameLength, value, shared);

        /* Every tenth kill lands during the start; the others once the
         * child has finished a random number of writes, a random moment
         * into the next one, however fast the machine is. */
        int waitStatus = 0;
        pid_t ended = 0;
        if (round % 10 != 0) {
            uint32_t writes = (uint32_t)writesBeforeKill(random);
            while ((shared->ready.load() == 0 || shared->writesDone.load() < writes) &&
                   (ended = waitpid(child, &waitStatus, WNOHANG)) == 0)
                sched_yield();
            expectedMidLoop += writes > 0 ? 1 : 0;
        }
        if (ended == 0) {
            usleep((useconds_t)delayMicroseconds(random));
            ASSERT_EQ(kill(child, SIGKILL), 0);
            ASSERT_EQ(waitpid(child, &waitStatus, 0), child);
        }
        ASSERT_TRUE(WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGKILL)
            << "the writer ended by itself in round " << round << " (status " << waitStatus << ")";

        uint32_t done = shared->writesDone.load();
        killedMidLoop += done > 0 ? 1 : 0;
        writesInAll += done;
        bool exists = false;
        std::string content = ReadFileBytes(iniPath, &exists);
        ASSERT_TRUE(exists) << "notes.ini is gone after round " << round;
        std::string before = IniHead + ValueText(sameLength, value + (int32_t)done) + IniTail;
        std::string after = IniHead + ValueText(sameLength, value + (int32_t)done + 1) + IniTail;
        ASSERT_TRUE(content == before || content == after)
            << "round " << round << ": " << content.size() << " bytes, expected " << before.size()
            << " or " << after.size();
        value = value + (int32_t)done + (content == after ? 1 : 0);

        /* Nothing but notes.ini and, at most, the writer's unfinished
         * temporary file is in the folder. */
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            ASSERT_TRUE(name == "notes.ini" || name.rfind("notes.ini", 0) == 0) << name;
        }
    }
    RecordProperty("kills", Kills);
    RecordProperty("killedMidLoop", killedMidLoop);
    RecordProperty("writes", (int)writesInAll);
    std::printf("%d kills survived (%d inside the write loop), %llu writes finished\n", Kills,
                killedMidLoop, (unsigned long long)writesInAll);
    EXPECT_GE(killedMidLoop, expectedMidLoop); /* the kills really hit the writes */

    munmap(memory, sizeof(Shared));
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Writes, IniKillTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "InPlace" : "Replaced");
                         });

} // namespace
