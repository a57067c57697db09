// Compositions: frame duration, layers, current time, new layers and selection.
#include "ae/aegp/Comp.h"

#include "ae/HostErrors.h"
#include "ae/aegp/Collection.h"
#include "ae/aegp/Lock.h"

namespace ae::aegp {

// Unlike Collection and Effect, this constructor obtains the handle through lifetime.bind with the
// factory alone, so it registers no dispose call for the composition. The three suites are cached
// as pointers taken from the provider.
Comp::Comp(AEGP_PluginID pluginId, const SuitesProvider& suites, std::shared_ptr<Item> item,
           const utils::Lifetime& lifetime, const HandleFactory& factory)
    : pluginId_(pluginId), suites_(&suites), item_(std::move(item)), lifetime_(lifetime),
      handle_(lifetime.bind(factory)), itemSuite_(&suites.aegpItemSuite9()), compSuite_(&suites.aegpCompSuite11()),
      layerSuite_(&suites.aegpLayerSuite8())
{}

A_Time Comp::frameDuration() const
{
    A_Time duration{0, 0};
    checkAErr(AE_SUITE_CALL(*compSuite_, AEGP_GetCompFrameDuration)(toHandle(), &duration));
    return duration;
}

std::int32_t Comp::numLayers() const
{
    A_long count = 0;
    checkAErr(AE_SUITE_CALL(*layerSuite_, AEGP_GetCompNumLayers)(toHandle(), &count));
    return count;
}

// The current time is set through the item suite on the item's handle, not the composition's. The
// CompTime's own composition is not compared with this one.
void Comp::setTime(const CompTime& time)
{
    const A_Time timestamp = time.timestamp();
    checkAErr(AE_SUITE_CALL(*itemSuite_, AEGP_SetItemCurrentTime)(item_->toRawHandle(), &timestamp));
}

// shared_from_this requires this Comp to be owned by a std::shared_ptr already; on any other
// object it throws std::bad_weak_ptr. Each layer keeps the composition alive through that pointer
// and shares its lifetime.
std::shared_ptr<Layer> Comp::makeLayer(const Layer::HandleFactory& factory)
{
    return std::make_shared<Layer>(pluginId_, *suites_, shared_from_this(), lifetime_, factory);
}

std::shared_ptr<Layer> Comp::getLayerByIndex(std::int32_t index)
{
    return makeLayer([this, index] {
        AEGP_LayerH layer = nullptr;
        checkAErr(AE_SUITE_CALL(*layerSuite_, AEGP_GetCompLayerByIndex)(toHandle(), index, &layer));
        return nonNull(layer);
    });
}

// A lookup failure that orOnOrdinaryFailure classes as ordinary yields an empty pointer instead of
// an exception.
std::shared_ptr<Layer> Comp::getLayerById(const Layer::ID& id)
{
    return orOnOrdinaryFailure(
        [&] {
            return makeLayer([this, layerId = id.id] {
                AEGP_LayerH layer = nullptr;
                checkAErr(AE_SUITE_CALL(*layerSuite_, AEGP_GetLayerFromLayerID)(toHandle(), layerId, &layer));
                return nonNull(layer);
            });
        },
        std::shared_ptr<Layer>());
}

// The factory keeps the string_view by value, so the caller's characters must stay valid until the
// factory runs. The name goes to the host as null-terminated UTF-16. The requested duration is
// zero on the scale of the item's current time: a current time on scale 30000 gives {0, 30000}.
std::shared_ptr<Layer> Comp::createNull(std::string_view name)
{
    return makeLayer([this, name] {
        const std::u16string units = utf8ToUtf16z(name);
        A_Time now{0, 0};
        checkAErr(AE_SUITE_CALL(*itemSuite_, AEGP_GetItemCurrentTime)(item_->toRawHandle(), &now));
        const A_Time duration{0, now.scale};
        AEGP_LayerH layer = nullptr;
        checkAErr(AE_SUITE_CALL(*compSuite_, AEGP_CreateNullInComp)(reinterpret_cast<const A_UTF16Char*>(units.c_str()),
                                                                    toHandle(), &duration, &layer));
        return nonNull(layer);
    });
}

std::shared_ptr<Layer> Comp::createCamera(std::string_view name)
{
    return makeLayer([this, name] {
        const std::u16string units = utf8ToUtf16z(name);
        AEGP_LayerH layer = nullptr;
        // The camera is created at point (0, 0) in the composition.
        checkAErr(AE_SUITE_CALL(*compSuite_, AEGP_CreateCameraInComp)(
            reinterpret_cast<const A_UTF16Char*>(units.c_str()), A_FloatPoint{0.0, 0.0}, toHandle(), &layer));
        return nonNull(layer);
    });
}

void Comp::setSelection(const Collection& collection)
{
    checkAErr(AE_SUITE_CALL(*compSuite_, AEGP_SetSelection)(toHandle(), collection.toHandle()));
}

} // namespace ae::aegp
