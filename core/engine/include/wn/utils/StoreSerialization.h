// A results store inside another archive: its own text as one text field. Include only where
// archives are written or read.
#pragma once

#include "wn/Exceptions.h"
#include "wn/SolidWatchResultsStorageI.h"
#include "wn/detail/ArchiveFields.h"

#include <concepts>
#include <string>

namespace wn::utils {

template <class Store>
concept ResultsStore =
    std::derived_from<Store, SolidWatchResultsStorageI> || std::derived_from<Store, MultiviewSolidWatchResultsStorageI>;

// Writes what the store's serialize answers. Reads a text and hands it to the store's deserialize;
// when the store refuses it, throws SerializationException(classVersion, message).
template <class Archive, ResultsStore Store>
void serialize(Archive& archive, unsigned classVersion, Store& store, std::string const& message)
{
    if constexpr (Archive::is_saving::value) {
        std::string text = store.serialize();
        wn::detail::serializeText(archive, text);
    } else {
        std::string text;
        wn::detail::serializeText(archive, text);
        if (!store.deserialize(text)) {
            throw exceptions::SerializationException(classVersion, message);
        }
    }
}

} // namespace wn::utils
