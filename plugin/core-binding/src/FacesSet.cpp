// Face-id sets of the core.
#include "corvane/wn/FacesSet.h"

#include "CheckedHandle.h"
#include "utils/RecordText.h"

#include <cstdio>

namespace corvane::wn {

std::optional<FacesSet> FacesSet::create(const std::function<wn_hash_set_size_t*()>& create,
                                         const utils::Lifetime& lifetime)
{
    wn_hash_set_size_t* set = create();
    if (!set) {
        return std::nullopt;
    }
    auto impl = lifetime.allocate([set] { return set; }, detail::deletedAndChecked(wn_hash_set_size_t_delete));
    return FacesSet(std::move(impl), set);
}

std::int32_t FacesSet::hashCode() const
{
    return utils::longHashCode(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(address_)));
}

std::string FacesSet::toString() const
{
    char address[2 + 2 * sizeof(void*) + 1];
    std::snprintf(address, sizeof address, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address_)));
    return utils::RecordText("FacesSet").field("impl", address).str();
}

} // namespace corvane::wn
