// A closed family of small values for free-form state: a list, an insertion-ordered map, an
// insertion-ordered set and a five-field scalar, nested to any depth.
//
// Every Dynamic is a handle: copies share one value, so code that holds a map (a per-instance map
// of the effect framework, say) edits it in place and every holder sees the change. Equality and
// hash follow the content. No lock: used by one thread at a time.
#pragma once

#include "utils/HashCode.h"
#include "utils/LinkedHashMap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace utils {

// The five fields of a Primitive, each defaulted; a writer sets the one it means.
struct PrimitiveFields {
    std::string string;
    std::int32_t intValue = 0;
    std::int64_t longValue = 0;
    float floatValue = 0.0f;
    bool boolValue = false;
};

class Dynamic {
public:
    class Array;
    class Map;
    class Set;
    class Primitive;

    enum class Kind { Array, Map, Set, Primitive };

    Kind kind() const { return node_->kind; }

    // The value itself as its own variant; any other variant fails with an illegal-state error
    // ("Can't cast to Map." and so on).
    Map toMap() const;
    Set toSet() const;
    Array toArray() const;
    Primitive toPrimitive() const;

    // Equal by content; values of different variants are never equal.
    friend bool operator==(const Dynamic& x, const Dynamic& y);
    std::int32_t hashCode() const;
    // "Array(content=[...])", "Map(content={k=v, ...})", "Set(content=[...])",
    // "Primitive(string=..., int=..., long=..., float=..., bool=...)".
    std::string toString() const;

    // Whether both handles refer to the same value (not just equal content).
    bool isSameValue(const Dynamic& other) const { return node_ == other.node_; }

protected:
    struct Node {
        explicit Node(Kind k) : kind(k) {}
        virtual ~Node() = default;
        Kind kind;
    };
    struct ArrayNode;
    struct MapNode;
    struct SetNode;
    struct PrimitiveNode;

    explicit Dynamic(std::shared_ptr<Node> node) : node_(std::move(node)) {}

    std::shared_ptr<Node> node_;
};

// Buckets of maps and sets of dynamic values. Keys come from saved projects, and the 31-based hashCode
// is easy to make collide ("Aa" and "BB" are equal under it), so buckets use a hash keyed once per
// process instead; it agrees with equality as hashCode does.
struct DynamicHasher {
    std::size_t operator()(const Dynamic& value) const;
};

// An ordered, mutable list of values.
class Dynamic::Array : public Dynamic {
public:
    Array();
    explicit Array(std::vector<Dynamic> content);

    // The shared list itself; edits through it are seen by every holder.
    std::vector<Dynamic>& content() const;

    std::size_t size() const { return content().size(); }
    bool isEmpty() const { return content().empty(); }
    // The element at the index; fails with an index error outside the list.
    Dynamic get(std::size_t index) const;
    void add(Dynamic element) const { content().push_back(std::move(element)); }

    std::vector<Dynamic>::const_iterator begin() const { return content().cbegin(); }
    std::vector<Dynamic>::const_iterator end() const { return content().cend(); }

private:
    friend class Dynamic;
    using Dynamic::Dynamic;
};

// A mutable map from values to values or null, iterated in insertion order. Replacing the value of
// a present key keeps its place; removing a key and putting it again moves it to the end.
class Dynamic::Map : public Dynamic {
public:
    using Content = LinkedHashMap<Dynamic, std::optional<Dynamic>, DynamicHasher>;

    Map();
    explicit Map(Content content);

    Content& content() const;

    std::size_t size() const { return content().size(); }
    bool isEmpty() const { return content().empty(); }
    bool containsKey(const Dynamic& key) const { return content().contains(key); }
    // The value under the key; none both for an absent key and for a stored null.
    std::optional<Dynamic> get(const Dynamic& key) const;
    // Stores the value (or null) under the key, replacing what was there.
    void put(const Dynamic& key, std::optional<Dynamic> value) const;
    // Removes the key; returns whether it was present.
    bool remove(const Dynamic& key) const { return content().erase(key); }
    void clear() const { content().clear(); }

    // The value under the key; when it is absent or null, `make()` is stored there and returned.
    template <class F>
    Dynamic getOrPut(const Dynamic& key, F&& make) const
    {
        if (std::optional<Dynamic> present = get(key)) {
            return *present;
        }
        Dynamic made = std::invoke(std::forward<F>(make));
        put(key, made);
        return made;
    }

    Content::const_iterator begin() const { return std::as_const(content()).begin(); }
    Content::const_iterator end() const { return std::as_const(content()).end(); }

private:
    friend class Dynamic;
    using Dynamic::Dynamic;
};

// A mutable set of values, iterated in insertion order.
class Dynamic::Set : public Dynamic {
public:
    using Content = LinkedHashMap<Dynamic, bool, DynamicHasher>;

    class Iterator {
    public:
        using value_type = Dynamic;
        using difference_type = std::ptrdiff_t;
        explicit Iterator(Content::const_iterator at) : at_(at) {}
        const Dynamic& operator*() const { return at_->first; }
        const Dynamic* operator->() const { return &at_->first; }
        Iterator& operator++()
        {
            ++at_;
            return *this;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

    private:
        Content::const_iterator at_;
    };

    Set();
    explicit Set(const std::vector<Dynamic>& elements);

    std::size_t size() const;
    bool isEmpty() const { return size() == 0; }
    bool contains(const Dynamic& element) const;
    // Adds the element when no equal one is present; returns whether it was added.
    bool add(const Dynamic& element) const;
    bool remove(const Dynamic& element) const;

    Iterator begin() const;
    Iterator end() const;

private:
    friend class Dynamic;
    using Dynamic::Dynamic;
    Content& content() const;
};

// A scalar of five fields; immutable. Equal when all five fields are equal, the float compared
// by its bit pattern (0.0 and -0.0 differ).
class Dynamic::Primitive : public Dynamic {
public:
    Primitive();
    explicit Primitive(PrimitiveFields fields);

    static Primitive ofString(std::string value);
    // The key of a named entry in a map: the name as a string primitive.
    static Primitive key(std::string_view name) { return ofString(std::string(name)); }
    static Primitive ofInt(std::int32_t value);
    static Primitive ofLong(std::int64_t value);
    static Primitive ofFloat(float value);
    static Primitive ofBool(bool value);

    const PrimitiveFields& fields() const;
    const std::string& string() const { return fields().string; }
    std::int32_t intValue() const { return fields().intValue; }
    std::int64_t longValue() const { return fields().longValue; }
    float floatValue() const { return fields().floatValue; }
    bool boolValue() const { return fields().boolValue; }

private:
    friend class Dynamic;
    using Dynamic::Dynamic;
};

} // namespace utils

template <>
struct std::hash<utils::Dynamic> : utils::DynamicHasher {};
