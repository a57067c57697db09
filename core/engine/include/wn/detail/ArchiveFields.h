// Archive forms of lists and texts that read what the text holds and no more. Boost's own vector
// and string loaders size their target to the claimed count before reading, so a text claiming 2^40
// elements would allocate that much; these read element by element and text bytes in chunks, so a
// false count fails on the missing data. The written form is Boost's, unchanged.
// Include only where archives are written or read.
#pragma once

#include "wn/Exceptions.h"
#include "wn/utils/Serialization.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/basic_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/version.hpp>

#include <algorithm>
#include <cstddef>
#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace wn::detail {

// Count, item version (the element type's class version), then the elements.
template <class Archive, class T>
void serializeList(Archive& archive, std::vector<T>& list)
{
    using boost::serialization::collection_size_type;
    using boost::serialization::item_version_type;
    if constexpr (Archive::is_saving::value) {
        const collection_size_type count(list.size());
        const item_version_type itemVersion(boost::serialization::version<T>::value);
        archive << BOOST_SERIALIZATION_NVP(count) << BOOST_SERIALIZATION_NVP(itemVersion);
        for (T const& item : list) {
            archive << boost::serialization::make_nvp("item", item);
        }
    } else {
        collection_size_type count;
        archive >> BOOST_SERIALIZATION_NVP(count);
        if (boost::archive::library_version_type(3) < archive.get_library_version()) {
            item_version_type itemVersion(0);
            archive >> BOOST_SERIALIZATION_NVP(itemVersion);
        }
        std::vector<T> items;
        for (std::size_t i = 0; i < count; ++i) {
            T item{};
            archive >> boost::serialization::make_nvp("item", item);
            items.push_back(std::move(item));
        }
        list = std::move(items);
    }
}

// Count, then one 0 or 1 per flag (no item version).
template <class Archive>
void serializeBoolList(Archive& archive, std::vector<bool>& flags)
{
    using boost::serialization::collection_size_type;
    if constexpr (Archive::is_saving::value) {
        const collection_size_type count(flags.size());
        archive << BOOST_SERIALIZATION_NVP(count);
        for (bool flag : flags) {
            archive << boost::serialization::make_nvp("item", flag);
        }
    } else {
        collection_size_type count;
        archive >> BOOST_SERIALIZATION_NVP(count);
        std::vector<bool> read;
        for (std::size_t i = 0; i < count; ++i) {
            bool flag = false;
            archive >> boost::serialization::make_nvp("item", flag);
            read.push_back(flag);
        }
        flags = std::move(read);
    }
}

// The length in bytes, one blank, then the bytes unchanged. Reading needs the stream that
// wn::utils::deserialize registers with its archives.
template <class Archive>
void serializeText(Archive& archive, std::string& text)
{
    if constexpr (Archive::is_saving::value) {
        archive << text;
    } else {
        std::istream* in = utils::detail::archiveInput(archive);
        if (in == nullptr) {
            throw exceptions::SerializationException(0, "texts are read only through wn::utils::deserialize");
        }
        std::size_t size = 0;
        archive >> size;
        in->get(); // the blank before the bytes
        utils::detail::readTextBytes(*in, size, text);
    }
}

} // namespace wn::detail
