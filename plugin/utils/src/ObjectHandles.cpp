// The process-wide table of object handles.
#include "utils/ObjectHandles.h"

#include "utils/Exceptions.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace utils {
namespace {

// The largest integer a double holds exactly, with every smaller one.
constexpr ObjectHandle largestHandle = ObjectHandle{1} << 53;

struct Entry {
    const std::type_info* type;
    std::shared_ptr<void> object;
};

struct Table {
    std::mutex mutex;
    ObjectHandle last = 0;
    std::unordered_map<ObjectHandle, Entry> entries;
};

Table& table()
{
    static Table instance;
    return instance;
}

} // namespace

namespace detail {

ObjectHandle createObjectHandle(const std::type_info& type, std::shared_ptr<void> object)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    if (t.last == largestHandle) {
        throw IllegalStateException("No object handle is left.");
    }
    const ObjectHandle handle = ++t.last;
    t.entries.emplace(handle, Entry{&type, std::move(object)});
    return handle;
}

std::shared_ptr<void> resolveObjectHandle(ObjectHandle handle, const std::type_info& type)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    const auto found = t.entries.find(handle);
    return found != t.entries.end() && *found->second.type == type ? found->second.object : nullptr;
}

} // namespace detail

void releaseObjectHandle(ObjectHandle handle)
{
    std::shared_ptr<void> released;
    {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        const auto found = t.entries.find(handle);
        if (found == t.entries.end()) {
            return;
        }
        released = std::move(found->second.object);
        t.entries.erase(found);
    }
    // The object may end here, and its destructor may create or release handles: no lock is held.
}

std::size_t liveObjectHandles()
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.entries.size();
}

} // namespace utils
