// The instance token, its renewal for a duplicate, and the objects an instance's Setdown ends.
#include "framework/InstanceObjects.h"

#include "framework/MainThreadOnly.h"

#include <exception>
#include <vector>

namespace framework {
namespace {

const utils::Dynamic::Primitive& tokenKey()
{
    // Built once on first use and shared by every read and write of the token.
    static const utils::Dynamic::Primitive key = utils::Dynamic::Primitive::key("instanceToken");
    return key;
}

// Tokens only need to differ within one run: the resettable data of another run is emptied.
std::int64_t newToken()
{
    // Each call returns one more than the last, so the first token of a run is 1, then 2, 3 and so
    // on.
    static std::int64_t last = 0;
    return ++last;
}

// An object to end at its owner's Setdown: `owner` is the instance token it belongs to, `handle`
// lets forgetEndAtSetdown find it, `end` does the ending.
struct SetdownEnding {
    std::int64_t owner;
    utils::ObjectHandle handle;
    std::function<void()> end;
};

std::vector<SetdownEnding>& setdownEndings()
{
    // Every reach of the list, reads included, is checked against the main thread, since the list
    // takes no lock.
    requireMainThread("The endings of the instances' objects at Setdown");
    static std::vector<SetdownEnding> endings;
    return endings;
}

} // namespace

std::optional<std::int64_t> instanceToken(const utils::Dynamic::Map& resetableExtra)
{
    // A missing entry or one of another kind both count as no token.
    const std::optional<utils::Dynamic> stored = resetableExtra.get(tokenKey());
    if (!stored || stored->kind() != utils::Dynamic::Kind::Primitive) {
        return std::nullopt;
    }
    return stored->toPrimitive().longValue();
}

std::int64_t instanceTokenOrNew(const utils::Dynamic::Map& resetableExtra)
{
    if (const std::optional<std::int64_t> token = instanceToken(resetableExtra)) {
        return *token;
    }
    const std::int64_t token = newToken();
    // The new token is stored, so later calls for the same map return it.
    resetableExtra.put(tokenKey(), utils::Dynamic::Primitive::ofLong(token));
    return token;
}

void renewToken(const utils::Dynamic::Map& resetableExtra)
{
    // Replaces any stored token, so a duplicate that copied its original's token stops sharing
    // that token's Setdown endings.
    resetableExtra.put(tokenKey(), utils::Dynamic::Primitive::ofLong(newToken()));
}

namespace detail {

void endAtSetdown(std::int64_t owner, utils::ObjectHandle handle, std::function<void()> end)
{
    setdownEndings().push_back(SetdownEnding{owner, handle, std::move(end)});
}

void forgetEndAtSetdown(utils::ObjectHandle handle)
{
    // Removes every ending registered under this handle, whichever owner it has.
    std::erase_if(setdownEndings(), [handle](const SetdownEnding& ending) { return ending.handle == handle; });
}

} // namespace detail

void endInstanceObjectsAtSetdown(const utils::Dynamic::Map& resetableExtra)
{
    if (const std::optional<std::int64_t> owner = instanceToken(resetableExtra)) {
        endInstanceObjectsAtSetdown(*owner);
    }
}

void endInstanceObjectsAtSetdown(std::int64_t owner)
{
    // Out of the list first: an ending may make or release handles of its own.
    std::vector<SetdownEnding> own, others;
    for (SetdownEnding& ending : setdownEndings()) {
        (ending.owner == owner ? own : others).push_back(std::move(ending));
    }
    setdownEndings() = std::move(others);
    // Every ending of the owner runs even after one throws; only the first failure is rethrown,
    // once all have run.
    std::exception_ptr failure;
    for (const SetdownEnding& ending : own) {
        try {
            ending.end();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace framework
