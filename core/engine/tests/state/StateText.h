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

// The message of the SerializationException with which reading `text` into `value` stops, or "" when
// it stops otherwise or not at all.
template <class T>
std::string refusalOf(std::string const& text, T& value)
{
    std::istringstream in(text);
    wn::utils::detail::useClassicLocale(in);
    try {
        boost::archive::text_iarchive archive(in);
        archive.template get_helper<wn::utils::detail::ArchiveInput>(wn::utils::detail::archiveInputKey()).stream = &in;
        archive >> value;
    } catch (wn::exceptions::SerializationException const& e) {
        return e.what();
    } catch (std::exception const&) {}
    return "";
}

} // namespace statetest
