// The basic suite of the simulated host: hands out suite tables by name and version, records every
// acquire and release, and lets a test inject failures or hold an acquisition to stage a race.
#pragma once

#include "hostsdk/Basic.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hostsim {

class CallLog;
class Ledger;

class SuiteBroker {
public:
    struct Event {
        bool acquire; // false: release
        std::string name;
        A_long version;
        bool operator==(const Event&) const = default;
    };

    SuiteBroker(CallLog& log, Ledger& ledger);
    ~SuiteBroker();
    SuiteBroker(const SuiteBroker&) = delete;
    SuiteBroker& operator=(const SuiteBroker&) = delete;

    // Offers a suite table under a name and version. Any other request answers 'S!Fd'.
    void offer(const std::string& name, A_long version, const void* table);
    // The basic suite to hand to the plug-in. Only one broker answers at a time (the newest).
    SPBasicSuite* basicSuite() { return &basic_; }

    // Failure injection, each for the next `times` requests of that name ("" = any name).
    void failAcquire(const std::string& name, SPErr code, int times = 1);
    void nullSuite(const std::string& name, int times = 1);
    void failRelease(const std::string& name, SPErr code, int times = 1);
    void blankAcquireEntry() { basic_.AcquireSuite = nullptr; }
    void blankReleaseEntry() { basic_.ReleaseSuite = nullptr; }

    // Makes the next AcquireSuite wait inside the host until releaseHold(), so two threads can race.
    void holdNextAcquire();
    void waitUntilHeld();
    void releaseHold();

    std::vector<Event> events() const;
    int acquireCount(const std::string& name) const;
    int releaseCount(const std::string& name) const;
    void clearEvents();

    SPErr acquire(const char* name, A_long version, const void** suite);
    SPErr release(const char* name, A_long version);
    // A failure the broker met inside, answered with an error code.
    void noteHostFailure(const std::string& what);

private:
    struct Injected {
        int times;
        SPErr code;
        bool nullTable;
    };
    bool takeInjection(std::multimap<std::string, Injected>& from, const std::string& name, Injected& hit);

    CallLog& log_;
    Ledger& ledger_;
    SPBasicSuite basic_{};
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, A_long>, const void*> tables_;
    std::vector<Event> events_;
    std::multimap<std::string, Injected> acquireFailures_;
    std::multimap<std::string, Injected> releaseFailures_;
    std::condition_variable holdChanged_;
    enum class Hold { None, Armed, Holding } hold_ = Hold::None;
};

} // namespace hostsim
