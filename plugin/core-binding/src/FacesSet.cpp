// Face-id sets of the core.
#include "corvane/wn/FacesSet.h"

#include "AddressText.h"
#include "CheckedHandle.h"
#include "utils/RecordText.h"

namespace corvane::wn {

// A null set from `create` is read as "no set" and gives an empty result, without reading the
// core's error. A set that does come back is owned by `lifetime`, which deletes and checks it.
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
    // Hash code and text both come from the set's address, matching equality by handle.
    return detail::addressHashCode(address_);
}

std::string FacesSet::toString() const
{
    return utils::RecordText("FacesSet").field("impl", detail::addressText(address_)).str();
}

} // namespace corvane::wn
