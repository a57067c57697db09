// Live objects of one effect instance, reached from its resettable data through object handles (a
// tool's gesture, a running track's record, an event monitor), and the token by which the instance is
// told from the others.
//
// A duplicate set up in the same run of the host comes back with its source's resettable data, the
// numbers of the source's handles included. So every such object is kept with the token of the
// instance that made it, and an instance reaches and releases only objects of its own. The token
// lives in the resettable data; sequence re-setup makes a new one for a duplicate. Work done later on
// the instance finds it by the same token (framework/effect/AEGPEffect.h). Main thread only: a call
// that reaches the endings kept for Setdown from another thread is refused with an illegal-state error.
#pragma once

#include "utils/Dynamic.h"
#include "utils/ObjectHandles.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace framework {

// The instance's token; none until something of the instance needs one.
std::optional<std::int64_t> instanceToken(const utils::Dynamic::Map& resetableExtra);
// The instance's token, made now when it has none.
std::int64_t instanceTokenOrNew(const utils::Dynamic::Map& resetableExtra);
// Gives the data a token of its own: it belongs to a duplicate of the instance that holds its token.
void renewToken(const utils::Dynamic::Map& resetableExtra);

namespace detail {

template <class T>
struct InstanceObject {
    std::int64_t owner;
    std::shared_ptr<T> object;
};

// `end` ends the handle's object when its owner is set down before releasing the handle.
void endAtSetdown(std::int64_t owner, utils::ObjectHandle handle, std::function<void()> end);
void forgetEndAtSetdown(utils::ObjectHandle handle);

} // namespace detail

// A new handle that keeps `object` alive for the instance until the instance releases it.
template <class T>
utils::ObjectHandle createInstanceObjectHandle(const utils::Dynamic::Map& resetableExtra, std::shared_ptr<T> object)
{
    return utils::createObjectHandle(std::make_shared<detail::InstanceObject<T>>(
        detail::InstanceObject<T>{instanceTokenOrNew(resetableExtra), std::move(object)}));
}

// The same for an object the instance must end itself (a tool's gesture holds a core tracker): when
// the instance is set down (deleted, or its project closed) with the handle still live, `end` runs on
// the object and the handle is released.
template <class T, class End>
utils::ObjectHandle createInstanceObjectHandleEndedAtSetdown(const utils::Dynamic::Map& resetableExtra,
                                                             std::shared_ptr<T> object, End end)
{
    const std::int64_t owner = instanceTokenOrNew(resetableExtra);
    const utils::ObjectHandle handle = utils::createObjectHandle(
        std::make_shared<detail::InstanceObject<T>>(detail::InstanceObject<T>{owner, object}));
    detail::endAtSetdown(owner, handle, [handle, end = std::move(end)] {
        if (const auto entry = utils::resolveObjectHandle<detail::InstanceObject<T>>(handle)) {
            utils::releaseObjectHandle(handle);
            end(*entry->object);
        }
    });
    return handle;
}

// The object behind a live handle this instance made for T; null for any other id, among them the
// handles of the source whose data a duplicate came back with.
template <class T>
std::shared_ptr<T> resolveInstanceObjectHandle(const utils::Dynamic::Map& resetableExtra, utils::ObjectHandle handle)
{
    const std::shared_ptr<detail::InstanceObject<T>> entry =
        utils::resolveObjectHandle<detail::InstanceObject<T>>(handle);
    return entry && entry->owner == instanceToken(resetableExtra) ? entry->object : nullptr;
}

// Ends a handle this instance made for T and answers its object; another instance's handle stays live
// and answers null.
template <class T>
std::shared_ptr<T> releaseInstanceObjectHandle(const utils::Dynamic::Map& resetableExtra, utils::ObjectHandle handle)
{
    std::shared_ptr<T> object = resolveInstanceObjectHandle<T>(resetableExtra, handle);
    if (object) {
        utils::releaseObjectHandle(handle);
        detail::forgetEndAtSetdown(handle);
    }
    return object;
}

// The instance's Setdown: the objects of its handles made with an ending, and only its own, are ended
// and their handles released. Each ending runs; the first failure is raised after the last.
void endInstanceObjectsAtSetdown(const utils::Dynamic::Map& resetableExtra);
// The same for the instance of `owner`'s token, when its data is flat at its Setdown.
void endInstanceObjectsAtSetdown(std::int64_t owner);

} // namespace framework
