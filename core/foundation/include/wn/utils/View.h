// A non-owning view of contiguous values, handed out where copying them would be wasted (face-model
// arguments, for one). View<T const> is read-only; View<T> also lets the values be written.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace wn::utils {

template <class T>
class View {
public:
    using value_type = std::remove_cv_t<T>;
    using iterator = T*;

    constexpr View() = default;
    constexpr View(T* first, T* last) : first(first), last(last) {}
    // The whole vector; valid while the vector is neither resized nor destroyed.
    View(std::vector<value_type>& values) : View(values.data(), values.data() + values.size()) {}
    View(std::vector<value_type> const& values) requires std::is_const_v<T>
        : View(values.data(), values.data() + values.size())
    {}
    // A writable view reads as a read-only one.
    template <class U>
    requires(std::is_const_v<T>&& std::is_same_v<U const, T>) constexpr View(View<U> other)
        : View(other.begin(), other.end())
    {}

    constexpr T* begin() const { return first; }
    constexpr T* end() const { return last; }
    constexpr T* data() const { return first; }
    constexpr std::size_t size() const { return static_cast<std::size_t>(last - first); }
    constexpr bool empty() const { return first == last; }

    T& operator[](std::size_t i) const
    {
        if (i >= size())
            throw std::out_of_range("View: index out of range");
        return first[i];
    }

    std::vector<value_type> toVector() const { return {first, last}; }

private:
    T* first = nullptr;
    T* last = nullptr;
};

} // namespace wn::utils
