// Field accessors that bind a property of a per-call view to one field of a host record: every read
// and every write goes to the record itself, nothing is cached.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ae {

template <class T>
class NativeParam {
public:
    explicit NativeParam(T* field) : field_(field) {}

    T getValue() const { return *field_; }
    void setValue(T value) const { *field_ = value; }

private:
    T* field_;
};

// A fixed-size text field of a host record holding NUL-terminated UTF-8.
class NativeStringParam {
public:
    NativeStringParam(char* field, std::size_t capacity) : field_(field), capacity_(capacity) {}

    // The bytes up to the first NUL (or the whole field when it holds none).
    std::string getValue() const;
    // Writes the text and one NUL, and nothing else of the record. A text that does not fit is cut
    // at the last whole UTF-8 character that leaves room for the NUL.
    void setValue(std::string_view text) const;
    // A null text is refused with a null-reference failure before anything is written.
    void setValue(const char* text) const;

private:
    char* field_;
    std::size_t capacity_;
};

// The longest prefix of `text` of at most `maxBytes` bytes that does not split a UTF-8 character.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

} // namespace ae
