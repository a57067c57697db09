// One log of every suite function and callback the plug-in calls, with its arguments as text, and
// the failures a test injects into them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace hostsim {

struct Call {
    std::string name;
    std::vector<std::string> args;
    std::string result; // what the host handed out through the call's out-value, when it notes one
    bool operator==(const Call&) const = default;
};

class CallLog {
public:
    // What an injected failure asks of the function being entered.
    struct Outcome {
        std::int32_t code = 0; // non-zero: return this code at once
        bool nullOut = false; // succeed, but leave the out-value null
        std::size_t call = static_cast<std::size_t>(-1); // the call's place in the log, when kept
    };

    // Records one call and answers the injection that falls on it, if any. An injected exception is
    // thrown from here, after the call is recorded.
    Outcome record(std::string name, std::vector<std::string> args);
    // Notes what the recorded call handed out (a handle, an object), so tests can follow it.
    void noteResult(const Outcome& outcome, std::string result);
    // Records a call of a function the host does not offer; these are also kept apart.
    void recordUnimplemented(const std::string& name);

    // The `nth` next call of `name` (1 = the next one) returns `code`; `times` calls in a row fail.
    void failOn(const std::string& name, std::int32_t code, int nth = 1, int times = 1);
    // The `nth` next call of `name` succeeds but leaves its out-value null.
    void nullOutOn(const std::string& name, int nth = 1);
    // The `nth` next call of `name` fails inside the host with a C++ exception, which the function
    // must turn into its error code.
    void throwOn(const std::string& name, int nth = 1);
    void clearInjections();

    std::vector<Call> calls() const;
    std::vector<Call> calls(const std::string& name) const;
    std::vector<std::string> names() const;
    int count(const std::string& name) const;
    std::vector<std::string> unimplemented() const;
    // Failures the host itself met inside a function and answered with an error code, in order.
    void noteHostFailure(const std::string& what);
    std::vector<std::string> hostFailures() const;
    void clear();
    // Long runs (a benchmark driving many frames) may stop keeping calls; injections still apply.
    void keepCalls(bool keep);

private:
    struct Injection {
        int countdown; // calls to skip before the first hit, plus one
        int remaining; // hits left
        std::int32_t code;
        bool nullOut;
        bool throws;
    };
    mutable std::mutex mutex_;
    bool keep_ = true;
    std::vector<Call> calls_;
    std::vector<std::string> unimplemented_;
    std::vector<std::string> hostFailures_;
    std::multimap<std::string, Injection> injections_;
};

} // namespace hostsim
