// Helpers of the state-text tests: archives written by hand, and what a reader refuses them with.
#pragma once

#include "wn/Exceptions.h"
#include "wn/utils/Serialization.h"

#include <boost/archive/basic_archive.hpp>

#include <sstream>
#include <string>

namespace statetest {

// The library version this Boost writes.
inline unsigned libraryVersion()
{
    return static_cast<unsigned>(boost::archive::BOOST_ARCHIVE_VERSION());
}

// An archive of the given tokens under the header of a library version (this Boost's by default).
inline std::string archiveOf(std::string const& body, unsigned version = libraryVersion())
{
    return "22 serialization::archive " + std::to_string(version) + " " + body + "\n";
}

// A text field: its length, a blank, the bytes.
inline std::string textField(std::string const& bytes)
{
    return std::to_string(bytes.size()) + " " + bytes;
}

// A hand-written rigid-tracker text of a class version: the fields that version has. Keyframe 4 with
// one pin keyed there at (15, 25), the store text "hello", scale 2, track focal length set, no
// back-face culling, automatic far and near; then smoothing 0.5, 0.25, 0.125, 0.75; ignored faces 7
// and 9; ignore surface mask; fixed degrees of freedom 1 0 1 0 0 1.
inline std::string trackerText(unsigned version)
{
    const std::string pins = "0 1 0 0 1 1 0 1 0 0 0 0 1.000000000e+00 0.000000000e+00 0.000000000e+00 0 0 2 3 4 "
                             "0 0 1 0 0 0 4 0 0 0 0 1 0 0 1.500000000e+01 2.500000000e+01 1 0 0 1 0 0 0 4 1 0 0";
    std::string body =
        "0 " + std::to_string(version) + " 1 0 4 " + pins + " " + textField("hello") + " 2.000000000e+00 0 0 1 1 0 1";
    if (version >= 4) {
        body += " 5.000000000e-01 2.500000000e-01 1.250000000e-01 7.500000000e-01";
    }
    if (version >= 5) {
        body += " 2 0 7 9";
    }
    if (version >= 6) {
        body += " 1";
    }
    if (version >= 7) {
        body += " 6 1 0 1 0 0 1";
    }
    return archiveOf(body);
}

// The message of the SerializationException with which reading `text` into `value` stops, or "" when
// it stops otherwise or not at all.
template <class T>
std::string refusalOf(std::string const& text, T& value)
{
    std::istringstream in(text);
    wn::utils::detail::useClassicLocale(in);
    try {
        wn::utils::TextIArchive archive(in);
        archive.template get_helper<wn::utils::detail::ArchiveInput>(wn::utils::detail::archiveInputKey()).stream = &in;
        archive >> value;
    } catch (wn::exceptions::SerializationException const& e) {
        return e.what();
    } catch (std::exception const&) {}
    return "";
}

} // namespace statetest
