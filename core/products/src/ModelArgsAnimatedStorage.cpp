// Keys of face-model arguments on a time axis and what holds between them.
#include "mw/pt/ModelArgsAnimatedStorage.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace mw::pt {

ModelArgsAnimatedStorage::ModelArgsAnimatedStorage(std::uint64_t globalArgsCount, std::uint64_t patchArgsCount,
                                                   std::int32_t version)
    : m_globalArgsCount(globalArgsCount), m_patchArgsCount(patchArgsCount), m_version(version)
{}

// An exact key is returned as stored; with no keys the result is zeros of the storage's counts;
// before the first key or after the last, that key's values hold. Between two keys the values
// blend linearly: keys at 0 and 10 with t = 2.5 give w = 0.25, so 0.75·a0 + 0.25·a1.
model::FaceModelArgs ModelArgsAnimatedStorage::modelArgsAt(double t) const
{
    if (const auto exact = m_keys.find(t); exact != m_keys.end()) {
        return exact->second;
    }
    if (m_keys.empty()) {
        return model::FaceModelArgs::zero(m_globalArgsCount, m_patchArgsCount);
    }
    const auto upper = m_keys.upper_bound(t);
    if (upper == m_keys.begin()) {
        return upper->second;
    }
    if (upper == m_keys.end()) {
        return std::prev(upper)->second;
    }
    const auto lower = std::prev(upper);
    const double w = (t - lower->first) / (upper->first - lower->first);
    model::FaceModelArgs const& earliest = m_keys.begin()->second;
    model::FaceModelArgs const& a0 = lower->second;
    model::FaceModelArgs const& a1 = upper->second;
    // Sized by the earliest key's counts, not by those of the neighbours being blended.
    model::FaceModelArgs result = model::FaceModelArgs::zero(earliest.globalArgsCount(), earliest.patchArgsCount());
    // A neighbour with fewer values than the earliest key blends only the positions both hold; the rest
    // stay 0.
    const std::uint64_t count = std::min({earliest.totalArgsCount(), a0.totalArgsCount(), a1.totalArgsCount()});
    for (std::uint64_t i = 0; i < count; ++i) {
        result[i] = (a0[i] * (1.0 - w)) + (a1[i] * w);
    }
    return result;
}

bool withinLimits(model::FaceModelArgs const& args, ArgumentLimits limits)
{
    // Finite values within the limit either way; NaN is not.
    const auto within = [](wn::utils::View<double const> values, double limit) {
        // std::abs of NaN compares false against any limit, so a NaN anywhere refuses the
        // arguments.
        return std::all_of(values.begin(), values.end(), [limit](double value) { return std::abs(value) <= limit; });
    };
    return within(args.global(), limits.global) && within(args.patch(), limits.patch);
}

bool ModelArgsAnimatedStorage::withinLimits(ArgumentLimits limits) const
{
    return std::all_of(m_keys.begin(), m_keys.end(),
                       [limits](auto const& key) { return mw::pt::withinLimits(key.second, limits); });
}

void ModelArgsAnimatedStorage::setModelArgsAt(double t, model::FaceModelArgs const& args)
{
    m_keys.insert_or_assign(t, args);
}

void ModelArgsAnimatedStorage::setKeyAt(double t)
{
    if (m_keys.count(t) == 0) {
        // Freezes the interpolated value at t; a key already at t is kept unchanged.
        m_keys.emplace(t, modelArgsAt(t));
    }
}

std::size_t ModelArgsAnimatedStorage::removeKeyAt(double t)
{
    return m_keys.erase(t);
}

void ModelArgsAnimatedStorage::removeKeys(double from, double to)
{
    if (from > to) {
        return;
    }
    // Both ends are included, because lower_bound(from) and upper_bound(to) bracket every key in
    // [from, to].
    m_keys.erase(m_keys.lower_bound(from), m_keys.upper_bound(to));
}

// Both directions include t itself, which is why FaceGeoProcessor passes frame + 1 or frame − 1 to
// keep its own frame.
void ModelArgsAnimatedStorage::removeKeys(double t, bool after)
{
    if (after) {
        m_keys.erase(m_keys.lower_bound(t), m_keys.end());
    } else {
        m_keys.erase(m_keys.begin(), m_keys.upper_bound(t));
    }
}

} // namespace mw::pt
