// The suite broker behind the basic suite's AcquireSuite and ReleaseSuite.
#include "hostsim/SuiteBroker.h"

#include "hostsim/CallLog.h"
#include "hostsim/Ledger.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <cstring>

namespace hostsim {
namespace {

// The plug-in's AcquireSuite and ReleaseSuite are plain function pointers with no context, so they
// reach the broker through this global.
std::atomic<SuiteBroker*> activeBroker{nullptr};

// Never throws: the message goes to stderr first, so it survives even when forwarding to the
// broker fails.
void noteFailure(const char* what) noexcept
{
    std::fprintf(stderr, "hostsim: the suite broker failed: %s\n", what);
    try {
        if (SuiteBroker* broker = activeBroker.load())
            broker->noteHostFailure(what);
    } catch (...) {
        // stderr has it
    }
}

// The broker's answer, or an SP code when it fails inside: nothing unwinds into the plug-in.
template <class Call>
SPErr guarded(Call&& call) noexcept
{
    // Out of memory maps to kSPOutOfMemoryError and any other exception to kSPBadParameterError.
    try {
        return call();
    } catch (const std::bad_alloc&) {
        noteFailure("out of memory");
        return kSPOutOfMemoryError;
    } catch (const std::exception& e) {
        noteFailure(e.what());
    } catch (...) {
        noteFailure("an exception of unknown type");
    }
    return kSPBadParameterError;
}

SPErr acquireEntry(const char* name, A_long version, const void** suite)
{
    return guarded([&] {
        SuiteBroker* broker = activeBroker.load();
        // With no live broker, every suite is reported as not found.
        return broker ? broker->acquire(name, version, suite) : kSPSuiteNotFoundError;
    });
}

SPErr releaseEntry(const char* name, A_long version)
{
    return guarded([&] {
        SuiteBroker* broker = activeBroker.load();
        return broker ? broker->release(name, version) : kSPSuiteNotFoundError;
    });
}

std::string suiteKey(const std::string& name, A_long version)
{
    return name + " v" + std::to_string(version);
}

} // namespace

SuiteBroker::SuiteBroker(CallLog& log, Ledger& ledger) : log_(log), ledger_(ledger)
{
    basic_.AcquireSuite = acquireEntry;
    basic_.ReleaseSuite = releaseEntry;
    // The most recently constructed broker becomes the active one.
    activeBroker.store(this);
}

SuiteBroker::~SuiteBroker()
{
    SuiteBroker* self = this;
    // Clears the global only if it still points here, so destroying an older broker does not
    // unhook a newer one.
    activeBroker.compare_exchange_strong(self, nullptr);
}

void SuiteBroker::offer(const std::string& name, A_long version, const void* table)
{
    std::lock_guard lock(mutex_);
    // Offering the same name and version again replaces the table.
    tables_[{name, version}] = table;
}

void SuiteBroker::failAcquire(const std::string& name, SPErr code, int times)
{
    std::lock_guard lock(mutex_);
    // Injections live in a multimap, so several for one name can queue; an empty name matches any
    // suite.
    acquireFailures_.emplace(name, Injected{times, code, false});
}

void SuiteBroker::nullSuite(const std::string& name, int times)
{
    std::lock_guard lock(mutex_);
    // Makes acquire succeed while handing back a null table.
    acquireFailures_.emplace(name, Injected{times, kSPNoError, true});
}

void SuiteBroker::failRelease(const std::string& name, SPErr code, int times)
{
    std::lock_guard lock(mutex_);
    releaseFailures_.emplace(name, Injected{times, code, false});
}

void SuiteBroker::holdNextAcquire()
{
    std::lock_guard lock(mutex_);
    // The next acquire, on any thread, parks until releaseHold.
    hold_ = Hold::Armed;
}

void SuiteBroker::waitUntilHeld()
{
    std::unique_lock lock(mutex_);
    holdChanged_.wait(lock, [&] { return hold_ == Hold::Holding; });
}

void SuiteBroker::releaseHold()
{
    std::lock_guard lock(mutex_);
    hold_ = Hold::None;
    holdChanged_.notify_all();
}

bool SuiteBroker::takeInjection(std::multimap<std::string, Injected>& from, const std::string& name, Injected& hit)
{
    // The suite's own name is tried before the empty name, so a specific injection wins over a
    // catch-all one. Each hit uses one of its times and the entry is dropped at zero; a count of 0
    // or less still fires once.
    for (const std::string& key : {name, std::string()}) {
        auto it = from.find(key);
        if (it != from.end()) {
            hit = it->second;
            if (--it->second.times <= 0)
                from.erase(it);
            return true;
        }
    }
    return false;
}

SPErr SuiteBroker::acquire(const char* name, A_long version, const void** suite)
{
    const std::string suiteName = name ? name : "";
    // Logged before taking the lock, so the call log shows every attempt, including failed and
    // held ones.
    log_.record("AcquireSuite", {"\"" + suiteName + "\"", std::to_string(version)});
    std::unique_lock lock(mutex_);
    events_.push_back(Event{true, suiteName, version});
    if (hold_ == Hold::Armed) {
        hold_ = Hold::Holding;
        holdChanged_.notify_all();
        // wait releases the mutex while parked, so waitUntilHeld and releaseHold can run.
        holdChanged_.wait(lock, [&] { return hold_ != Hold::Holding; });
    }
    Injected hit{};
    // Injections are checked before the offered tables, so they apply even to suites never
    // offered.
    if (takeInjection(acquireFailures_, suiteName, hit)) {
        if (hit.nullTable) {
            if (suite)
                *suite = nullptr;
            return kSPNoError;
        }
        return hit.code;
    }
    auto it = tables_.find({suiteName, version});
    if (it == tables_.end() || !suite)
        return kSPSuiteNotFoundError;
    *suite = it->second;
    // Each successful acquire adds a ledger entry keyed by a hash of "name vN", which a matching
    // release removes.
    ledger_.add("suite", reinterpret_cast<const void*>(std::hash<std::string>{}(suiteKey(suiteName, version))));
    return kSPNoError;
}

SPErr SuiteBroker::release(const char* name, A_long version)
{
    const std::string suiteName = name ? name : "";
    log_.record("ReleaseSuite", {"\"" + suiteName + "\"", std::to_string(version)});
    std::lock_guard lock(mutex_);
    events_.push_back(Event{false, suiteName, version});
    Injected hit{};
    if (takeInjection(releaseFailures_, suiteName, hit))
        return hit.code;
    // A release with no matching ledger entry reports the suite as already released.
    if (!ledger_.remove("suite", reinterpret_cast<const void*>(std::hash<std::string>{}(suiteKey(suiteName, version)))))
        return kSPSuiteAlreadyReleasedError;
    return kSPNoError;
}

void SuiteBroker::noteHostFailure(const std::string& what)
{
    log_.noteHostFailure(what);
}

std::vector<SuiteBroker::Event> SuiteBroker::events() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock.
    return events_;
}

int SuiteBroker::acquireCount(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const Event& e : events_)
        n += e.acquire && e.name == name ? 1 : 0;
    return n;
}

int SuiteBroker::releaseCount(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const Event& e : events_)
        n += !e.acquire && e.name == name ? 1 : 0;
    return n;
}

void SuiteBroker::clearEvents()
{
    std::lock_guard lock(mutex_);
    events_.clear();
}

} // namespace hostsim
