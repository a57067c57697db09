// Picking elements out of a vector: by their positions, or by one keep flag per element.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace wn::utils {

// Appends source[p] to `out` for every position p, in the order given. A position past the source
// throws std::out_of_range before anything is appended.
template <class T, class Index>
void selectElements(std::vector<T> const& source, std::vector<Index> const& positions, std::vector<T>& out)
{
    for (const Index p : positions) {
        bool negative = false;
        if constexpr (std::is_signed_v<Index>)
            negative = p < Index{0};
        if (negative || static_cast<std::size_t>(p) >= source.size())
            throw std::out_of_range("selectElements: position " + std::to_string(p) + " outside a source of " +
                                    std::to_string(source.size()) + " elements");
    }
    out.reserve(out.size() + positions.size());
    for (const Index p : positions)
        out.push_back(source[static_cast<std::size_t>(p)]);
}

// The elements whose flag is set, in their order. The flags must be as many as the elements
// (std::invalid_argument otherwise).
template <class T>
std::vector<T> selectElements(std::vector<T> const& source, std::vector<bool> const& keep)
{
    if (keep.size() != source.size())
        throw std::invalid_argument("selectElements: " + std::to_string(keep.size()) + " keep flags for " +
                                    std::to_string(source.size()) + " elements");
    std::vector<T> out;
    std::size_t kept = 0;
    for (const bool k : keep)
        kept += k ? 1 : 0;
    out.reserve(kept);
    for (std::size_t i = 0; i < source.size(); ++i)
        if (keep[i])
            out.push_back(source[i]);
    return out;
}

} // namespace wn::utils
