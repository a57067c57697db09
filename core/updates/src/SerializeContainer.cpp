// The stored text of version lists.
#include "wn/utils/SerializeContainer.h"

#include <istream>
#include <ostream>

namespace wn::utils {
namespace {

// Shared by both readers: the list is cleared before anything is read, so a stream whose count
// cannot be read leaves it empty instead of keeping old entries.
template <class Entry, class ReadEntry>
void readList(std::istream& stream, std::vector<Entry>& entries, ReadEntry readEntry)
{
    entries.clear();
    std::size_t count = 0;
    if (!(stream >> count))
        return;
    // Entries are added one at a time, never reserved: the count is not trusted.
    for (std::size_t i = 0; i < count; ++i) {
        Entry entry{};
        const bool complete = readEntry(entry);
        // The partial entry is stored before the check, so "2 1.4.0 2." reads as 1.4.0 followed by
        // 2.0.0, whose major alone was read, and then stops.
        entries.push_back(entry);
        if (!complete)
            break;
    }
}

} // namespace

void serializeContainer(std::ostream& stream, const std::vector<Version>& versions)
{
    // An empty list is written as "0" alone; each entry is preceded by its blank, so nothing
    // trails the last one.
    stream << versions.size();
    for (const Version& version : versions)
        stream << ' ' << version;
}

void serializeContainer(std::ostream& stream, const std::vector<VersionAndTime>& entries)
{
    stream << entries.size();
    for (const auto& [version, seconds] : entries)
        stream << ' ' << version << ' ' << seconds;
}

void deserializeContainer(std::istream& stream, std::vector<Version>& versions)
{
    readList(stream, versions, [&stream](Version& version) { return readVersion(stream, version); });
}

void deserializeContainer(std::istream& stream, std::vector<VersionAndTime>& entries)
{
    readList(stream, entries, [&stream](VersionAndTime& entry) {
        entry = {Version(), 0};
        return readVersion(stream, entry.first) && static_cast<bool>(stream >> entry.second);
    });
}

} // namespace wn::utils
