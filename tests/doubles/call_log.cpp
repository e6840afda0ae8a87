/*
 * call_log.cpp: the call log and failure schedule of both doubles.
 */
#include "call_log.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace calllog {

// Keeps two lists in one CallLog: the calls made so far and the countdowns of planned failures.
// Schedule checks a request and queues a countdown, Due ticks the countdowns, and Record, Names
// and Count deal with the calls alone.
void Record(CallLog& log, const char* name, std::vector<std::string> args) {
    log.calls.push_back(Call{name, std::move(args)});
}

bool Due(CallLog& log, const char* name, uint32_t* value) {
    bool due = false;
    // The loop goes on after a failure falls due, because each pending failure of this name has to
    // count this call. With two scheduled as nth 1 and 2, the first call erases one and leaves the
    // other at 1, ready for the next call.
    for (auto it = log.failures.begin(); it != log.failures.end();) {
        if (it->name == name && --it->remaining == 0) {
            if (!due) *value = it->value;
            due = true;
            it = log.failures.erase(it);
        } else {
            ++it;
        }
    }
    return due;
}

void Schedule(CallLog& log, const char* who, const std::string& name, int nth, uint32_t value) {
    if (nth < 1) {
        ADD_FAILURE() << "FailCall(" << name << "): nth must be 1 or more, not " << nth;
        return;
    }
    const char* const* end = log.failable + log.failableCount;
    if (std::find_if(log.failable, end, [&](const char* known) { return name == known; }) == end) {
        ADD_FAILURE() << "FailCall: the " << who << " cannot fail \"" << name << "\"";
        return;
    }
    log.failures.push_back(Failure{name, nth, value});
}

std::vector<std::string> Names(const CallLog& log) {
    std::vector<std::string> names;
    for (const Call& call : log.calls) names.push_back(call.name);
    return names;
}

int Count(const CallLog& log, const std::string& name) {
    return (int)std::count_if(log.calls.begin(), log.calls.end(),
                              [&](const Call& call) { return call.name == name; });
}

void Clear(CallLog& log) {
    log.calls.clear();
    log.failures.clear();
}

} // namespace calllog
