// Call recording and failure injection.
#include "hostsim/CallLog.h"

#include <stdexcept>

namespace hostsim {

// Each injection under the name counts down on every call. The first one to reach zero, in the
// multimap's order, sets the code, the null-out or the throw; later ones only count down during
// that call. A fired injection re-arms at 1, so it fires on each following call until `remaining`
// runs out, and is then erased. Example: nth 2, times 2 gives call 1 clean, calls 2 and 3 failing,
// then the injection is removed. The call is logged even when it throws.
CallLog::Outcome CallLog::record(std::string name, std::vector<std::string> args)
{
    std::lock_guard lock(mutex_);
    Outcome outcome;
    bool throws = false;
    auto [first, last] = injections_.equal_range(name);
    for (auto it = first; it != last;) {
        Injection& injection = it->second;
        if (--injection.countdown <= 0 && outcome.code == 0 && !outcome.nullOut && !throws) {
            outcome.code = injection.code;
            outcome.nullOut = injection.nullOut;
            throws = injection.throws;
            injection.countdown = 1;
            if (--injection.remaining == 0) {
                it = injections_.erase(it);
                continue;
            }
        }
        ++it;
    }
    // Only kept calls get an index; noteResult ignores an index past the end.
    if (keep_) {
        outcome.call = calls_.size();
        calls_.push_back(Call{name, std::move(args), {}});
    }
    if (throws)
        throw std::runtime_error("failure injected into " + name);
    return outcome;
}

void CallLog::noteResult(const Outcome& outcome, std::string result)
{
    std::lock_guard lock(mutex_);
    if (outcome.call < calls_.size())
        calls_[outcome.call].result = std::move(result);
}

// Logged whether or not calls are kept, and without consulting injections.
void CallLog::recordUnimplemented(const std::string& name)
{
    std::lock_guard lock(mutex_);
    calls_.push_back(Call{name, {"<unimplemented>"}, {}});
    unimplemented_.push_back(name);
}

// `nth` is how many calls the first failure waits for; `times` is how many calls in a row fail
// from then on.
void CallLog::failOn(const std::string& name, std::int32_t code, int nth, int times)
{
    std::lock_guard lock(mutex_);
    injections_.emplace(name, Injection{nth, times, code, false, false});
}

void CallLog::nullOutOn(const std::string& name, int nth)
{
    std::lock_guard lock(mutex_);
    injections_.emplace(name, Injection{nth, 1, 0, true, false});
}

void CallLog::throwOn(const std::string& name, int nth)
{
    std::lock_guard lock(mutex_);
    injections_.emplace(name, Injection{nth, 1, 0, false, true});
}

void CallLog::clearInjections()
{
    std::lock_guard lock(mutex_);
    injections_.clear();
}

std::vector<Call> CallLog::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<Call> CallLog::calls(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    std::vector<Call> result;
    for (const Call& call : calls_)
        if (call.name == name)
            result.push_back(call);
    return result;
}

std::vector<std::string> CallLog::names() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    result.reserve(calls_.size());
    for (const Call& call : calls_)
        result.push_back(call.name);
    return result;
}

int CallLog::count(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const Call& call : calls_)
        n += call.name == name ? 1 : 0;
    return n;
}

std::vector<std::string> CallLog::unimplemented() const
{
    std::lock_guard lock(mutex_);
    return unimplemented_;
}

void CallLog::noteHostFailure(const std::string& what)
{
    std::lock_guard lock(mutex_);
    hostFailures_.push_back(what);
}

std::vector<std::string> CallLog::hostFailures() const
{
    std::lock_guard lock(mutex_);
    return hostFailures_;
}

void CallLog::keepCalls(bool keep)
{
    std::lock_guard lock(mutex_);
    keep_ = keep;
}

// Injections and host failures survive a clear.
void CallLog::clear()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
    unimplemented_.clear();
}

} // namespace hostsim
