// Swapping one entry of the GL entry-point table for the length of a scope: a blank entry makes its
// wrapper fail before reaching GL, a replacement fakes an answer real GL can't be made to give.
#pragma once

namespace gltest {

// Puts `replacement` into one entry of the table and the previous address back at the end of the scope.
// The table is process-wide: replace only while no other thread makes GL calls.
template <class Entry>
class EntryReplacement {
public:
    EntryReplacement(Entry& entry, typename Entry::Pointer replacement) : entry_(entry), saved_(entry.pointer)
    {
        entry_.pointer = replacement;
    }
    ~EntryReplacement() { entry_.pointer = saved_; }
    EntryReplacement(const EntryReplacement&) = delete;
    EntryReplacement& operator=(const EntryReplacement&) = delete;

private:
    Entry& entry_;
    typename Entry::Pointer saved_;
};

} // namespace gltest
