/*
 * call_log.h: what the Notes double and the Win32 double share: the log of
 * the calls made to a double, the schedule of calls that are to fail (the
 * nth call of a name from now on), and the check that a scheduled name is
 * one the double can fail at all. Each double keeps one CallLog; the
 * functions below take it, and the double's own lock is held around them.
 */
#ifndef TESTS_DOUBLES_CALL_LOG_H
#define TESTS_DOUBLES_CALL_LOG_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace calllog {

/* One call as it was made: the function's name and each argument as text
 * (each double says how it writes its arguments). */
struct Call {
    std::string name;
    std::vector<std::string> args;
};

/* A failure set by Schedule that has not happened yet: the call of `name`
 * that fails when `remaining` reaches 0, and what it fails with. */
struct Failure {
    std::string name;
    int remaining;
    uint32_t value;
};

struct CallLog {
    std::vector<Call> calls;
    std::vector<Failure> failures;
    const char* const* failable; /* the names Schedule accepts */
    size_t failableCount;
};

/* Appends a call to the log. */
void Record(CallLog& log, const char* name, std::vector<std::string> args);

/* Counts this call of `name` against the pending failures. Returns true when
 * one falls due now, with the first such failure's value in *value. */
bool Due(CallLog& log, const char* name, uint32_t* value);

/* The nth call (1 = the next one) of `name` from now on fails with `value`.
 * An nth below 1, or a name the double cannot fail (a typo in a test, which
 * would otherwise pass without its failure ever happening), fails the test
 * instead. `who` names the double in that message. */
void Schedule(CallLog& log, const char* who, const std::string& name, int nth, uint32_t value);

/* The names of the calls in order, and how many calls of `name` there were. */
std::vector<std::string> Names(const CallLog& log);
int Count(const CallLog& log, const std::string& name);

/* Forgets the calls and the pending failures. */
void Clear(CallLog& log);

} // namespace calllog

#endif
