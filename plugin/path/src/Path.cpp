// Path values.
#include "path/Path.h"

namespace path {

std::int32_t Path::hashCode() const
{
    std::int32_t h = 1;
    for (const char c : text_) {
        h = utils::hashStep(h, static_cast<std::int32_t>(static_cast<signed char>(c)));
    }
    return h;
}

Path toPath(std::string text)
{
    return Path(std::move(text));
}

} // namespace path
