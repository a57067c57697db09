// Stored argument texts made for the tests: the raw form of the oldest versions.
#pragma once

#include "mw/model/Scrambler.h"

#include <boost/algorithm/hex.hpp>

#include <bit>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace stored_arguments {

// Raw values scrambled into hex, as texts of versions before 233 stored them (no counts).
inline std::string globalOnlyText(std::vector<double> const& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 8);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto bits = std::bit_cast<std::uint64_t>(values[i]);
        for (int b = 0; b < 8; ++b) {
            bytes[8 * i + b] = std::uint8_t(bits >> (8 * b));
        }
    }
    mw::model::encodeModel(bytes.data(), bytes.size());
    std::string text;
    boost::algorithm::hex(bytes.begin(), bytes.end(), std::back_inserter(text));
    return text;
}

} // namespace stored_arguments
