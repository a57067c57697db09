// The integer set and its iterators.
#include "frame/Frame.h"
#include "values/ValueHandles.h"

#include <stdexcept>

using namespace wn::c::detail;

// Every iterator this set handed out is taken out of the registry, so a host that keeps one gets
// the invalid-handle failure instead of a pointer into freed memory; the iterators themselves are
// freed with the unique pointers in `iterators`.
wn_hash_set_size_t::~wn_hash_set_size_t()
{
    for (const auto& iterator : iterators)
        HandleRegistry::instance().remove(iterator.get(), handleName<wn_hash_set_iterator_size_t>());
}

namespace {

// The iterator, when it still belongs to the values of its set.
template <class Iterator>
Iterator& current(Iterator* iterator)
{
    Iterator& it = handle(iterator);
    // The set bumps its generation only when its contents change, so an iterator is usable exactly
    // while its recorded generation still matches.
    if (it.generation != it.set->generation)
        throw std::logic_error("The set changed after the iterator was made.");
    return it;
}

template <class Iterator>
Iterator& currentElement(Iterator* iterator)
{
    Iterator& it = current(iterator);
    // This is checked before any dereference or increment, because both are undefined at end();
    // get_value and next_to both pass through here.
    if (it.position == it.set->values.end())
        throw std::out_of_range("The iterator stands at the end of its set.");
    return it;
}

} // namespace

extern "C" {

WN_API wn_hash_set_size_t* wn_hash_set_size_t_new(void) noexcept
{
    return guarded<wn_hash_set_size_t*>([] { return newHandle<wn_hash_set_size_t>(); });
}

WN_API void wn_hash_set_size_t_add(wn_hash_set_size_t* set, const size_t* value) noexcept
{
    guarded<void>([&] {
        wn_hash_set_size_t& s = handle(set);
        // insert's second member is true only for a new value, so adding a duplicate leaves the
        // generation, and so every live iterator, untouched.
        if (s.values.insert(*nonNull(value, "value")).second)
            ++s.generation;
    });
}

WN_API void wn_hash_set_size_t_remove(wn_hash_set_size_t* set, size_t value) noexcept
{
    guarded<void>([&] {
        wn_hash_set_size_t& s = handle(set);
        // erase returns 0 for an absent value, which likewise keeps existing iterators valid.
        if (s.values.erase(value) != 0)
            ++s.generation;
    });
}

WN_API size_t wn_hash_set_size_t_size(const wn_hash_set_size_t* set) noexcept
{
    return guarded<size_t>([&] { return handle(set).values.size(); });
}

WN_API wn_hash_set_iterator_size_t* wn_hash_set_size_t_begin(const wn_hash_set_size_t* set) noexcept
{
    return guarded<wn_hash_set_iterator_size_t*>([&] {
        const wn_hash_set_size_t& s = handle(set);
        // Room is reserved before the iterator is registered, so the later push_back cannot throw
        // and leave a registered handle whose unique pointer was already destroyed.
        s.iterators.reserve(s.iterators.size() + 1);
        auto iterator = std::make_unique<wn_hash_set_iterator_size_t>(
            wn_hash_set_iterator_size_t{&s, s.values.begin(), s.generation});
        registerHandle(iterator.get());
        s.iterators.push_back(std::move(iterator));
        // Each call adds one more iterator to the set, and they accumulate until the set is
        // deleted.
        return s.iterators.back().get();
    });
}

WN_API size_t wn_hash_set_iterator_size_t_get_value(const wn_hash_set_iterator_size_t* iterator) noexcept
{
    return guarded<size_t>([&] { return *currentElement(iterator).position; });
}

WN_API wn_hash_set_iterator_size_t* wn_hash_set_iterator_size_t_next_to(wn_hash_set_iterator_size_t* iterator) noexcept
{
    return guarded<wn_hash_set_iterator_size_t*>([&] {
        // After the last element, position equals end(); a further get_value or next_to then fails
        // with out_of_range.
        ++currentElement(iterator).position;
        return iterator;
    });
}

WN_API void wn_hash_set_size_t_delete(wn_hash_set_size_t* set) noexcept
{
    guarded<void>([&] { deleteHandle(set); });
}

} // extern "C"
