// The instance token and its renewal for a duplicate.
#include "framework/InstanceObjects.h"

namespace framework {
namespace {

const utils::Dynamic::Primitive& tokenKey()
{
    static const utils::Dynamic::Primitive key = utils::Dynamic::Primitive::key("instanceToken");
    return key;
}

// Tokens only need to differ within one run: the resettable data of another run is emptied.
std::int64_t newToken()
{
    static std::int64_t last = 0;
    return ++last;
}

} // namespace

std::optional<std::int64_t> instanceToken(const utils::Dynamic::Map& resetableExtra)
{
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
    resetableExtra.put(tokenKey(), utils::Dynamic::Primitive::ofLong(token));
    return token;
}

void renewToken(const utils::Dynamic::Map& resetableExtra)
{
    resetableExtra.put(tokenKey(), utils::Dynamic::Primitive::ofLong(newToken()));
}

} // namespace framework
