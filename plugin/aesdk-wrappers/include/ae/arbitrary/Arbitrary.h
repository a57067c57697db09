// Arbitrary-data parameters: a typed handler per parameter type, whose values are plug-in objects
// that the host's value handles refer to through stable references.
//
// A value handle is a host handle of 8 bytes holding one stable reference to the value object, or 0
// for a null value. Nullable value types (`std::shared_ptr<X>`, `std::optional<X>`) keep X behind the
// reference, so readers of the handle get the live object; any other T is kept as a T.
#pragma once

#include "hostsdk/Effect.h"
#include "utils/Exceptions.h"
#include "utils/Lifetime.h"
#include "utils/StableReference.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ae::arbitrary {

enum class Order { Less, Greater, Equal, NotEqual };

// The host's compare code: Less 1, Greater 2, Equal 0, NotEqual 3.
PF_ArbCompareResult hostCode(Order order);

// How values of T sit behind a stable reference.
template <class T>
struct ValueStorage {
    using Object = T;
    static constexpr bool nullable = false;
    static std::shared_ptr<Object> toObject(T value) { return std::make_shared<T>(std::move(value)); }
    static T fromObject(const std::shared_ptr<Object>& object)
    {
        if (!object) {
            throw utils::NullReferenceException("The arbitrary value handle holds no value.");
        }
        return *object;
    }
};

template <class X>
struct ValueStorage<std::shared_ptr<X>> {
    using Object = X;
    static constexpr bool nullable = true;
    static std::shared_ptr<Object> toObject(std::shared_ptr<X> value) { return value; }
    static std::shared_ptr<X> fromObject(std::shared_ptr<Object> object) { return object; }
};

template <class X>
struct ValueStorage<std::optional<X>> {
    using Object = X;
    static constexpr bool nullable = true;
    static std::shared_ptr<Object> toObject(std::optional<X> value)
    {
        return value ? std::make_shared<X>(std::move(*value)) : nullptr;
    }
    static std::optional<X> fromObject(const std::shared_ptr<Object>& object)
    {
        return object ? std::optional<X>(*object) : std::nullopt;
    }
};

// The stable reference of a value (null for a null value) and the value of a reference.
template <class T>
void* newValueReference(T value)
{
    return utils::newStableReference(ValueStorage<T>::toObject(std::move(value)));
}
template <class T>
T resolveValueReference(const void* reference)
{
    return ValueStorage<T>::fromObject(utils::resolveStableReference<typename ValueStorage<T>::Object>(reference));
}

// The untyped face of a handler, through which the host's callbacks reach it. Values come and go
// as stable references; a handler answers for exactly one value type.
class ArbitraryParamHandlerBase {
public:
    virtual ~ArbitraryParamHandlerBase() = default;

    virtual void* newReference() = 0;
    // Calls `dispose` on the value (also on a null value of a nullable type), then ends the reference.
    virtual void disposeReference(void* reference) = 0;
    virtual void* cloneReference(const void* reference) = 0;
    virtual Order compareReferences(const void* a, const void* b) = 0;
    virtual std::uint32_t flatSizeOfReference(const void* reference) = 0;
    virtual std::string serializeReference(const void* reference) = 0;
    virtual void* deserializeReference(std::string_view text) = 0;
    virtual void* interpolateReferences(const void* a, const void* b, double t) = 0;
};

// A handler of one arbitrary-data parameter type.
template <class T>
class IArbitraryParamHandler : public ArbitraryParamHandlerBase {
public:
    virtual T clone(const T& value) = 0;
    virtual Order compare(const T& a, const T& b) = 0;
    virtual T deserialize(std::string_view text) = 0;
    virtual void dispose(const T& value) = 0;
    // The byte count of the flat form: UTF-8 length of `serialize(value)` plus 1 for its NUL.
    virtual std::uint32_t flatSize(const T& value) = 0;
    virtual T interpolate(const T& a, const T& b, double t) = 0;
    // The default value of a fresh parameter.
    virtual T newValue() = 0;
    virtual std::string serialize(const T& value) = 0;

    void* newReference() final { return newValueReference<T>(newValue()); }
    void disposeReference(void* reference) final
    {
        if (reference || ValueStorage<T>::nullable) {
            dispose(resolveValueReference<T>(reference));
        }
        utils::disposeStableReference(reference);
    }
    void* cloneReference(const void* reference) final
    {
        return newValueReference<T>(clone(resolveValueReference<T>(reference)));
    }
    Order compareReferences(const void* a, const void* b) final
    {
        const T left = resolveValueReference<T>(a);
        return compare(left, resolveValueReference<T>(b));
    }
    std::uint32_t flatSizeOfReference(const void* reference) final
    {
        return flatSize(resolveValueReference<T>(reference));
    }
    std::string serializeReference(const void* reference) final
    {
        return serialize(resolveValueReference<T>(reference));
    }
    void* deserializeReference(std::string_view text) final { return newValueReference<T>(deserialize(text)); }
    void* interpolateReferences(const void* a, const void* b, double t) final
    {
        const T left = resolveValueReference<T>(a);
        return newValueReference<T>(interpolate(left, resolveValueReference<T>(b), t));
    }
};

// The refcon of a declared parameter: a stable reference to its handler, never disposed while the
// plug-in is loaded.
inline void* handlerReference(std::shared_ptr<ArbitraryParamHandlerBase> handler)
{
    return utils::newStableReference(std::move(handler));
}

// A new 8-byte value handle holding `reference` (which it then owns). On failure the handle is
// disposed, the reference ended, and the error raised.
PF_Handle newValueHandle(const PF_HandleSuite1& handles, void* reference);
// A new 8-byte value handle holding the reference that `makeReference` makes while the handle is
// locked. On failure the handle is disposed and the error raised.
PF_Handle newValueHandleFrom(const PF_HandleSuite1& handles, const std::function<void*()>& makeReference);
// The stable reference a value handle holds (null for 0); the handle is locked only while reading.
void* valueHandleReference(const PF_HandleSuite1& handles, PF_Handle handle);
// The same, with the handle left locked until `lifetime` ends. A handle the host can't lock is a
// null-reference error.
void* lockedValueHandleReference(const PF_HandleSuite1& handles, PF_Handle handle, const utils::Lifetime& lifetime);
// Puts `reference` (which it then owns) into the handle in place of the one it holds, which is ended.
// On failure the new reference is ended and the handle keeps its old one.
void replaceValueHandleReference(const PF_HandleSuite1& handles, PF_Handle handle, void* reference);

} // namespace ae::arbitrary
