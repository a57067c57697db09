// Layers: identity, times, names, flags, effects, lookups and the id's stored form.
#include "ae/aegp/Layer.h"

#include "ae/HostErrors.h"
#include "ae/aegp/Comp.h"
#include "ae/aegp/Effect.h"
#include "ae/aegp/LayerObject.h"
#include "ae/aegp/Lock.h"

#include "utils/RecordText.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace ae::aegp {
namespace {

constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

// Wrapping 32-bit arithmetic, without the undefined behaviour of signed overflow.
std::int32_t wrap(std::int64_t value)
{
    // Keeps the low 32 bits; for example, 2^31 becomes int32Min.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}
// Multiplies as unsigned, where overflow wraps by definition, then reads the bits back as signed.
std::int32_t wrappingMultiply(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t divide(std::int32_t a, std::int32_t b)
{
    if (b == 0) {
        throw utils::ArithmeticException("/ by zero");
    }
    // int32Min / -1 would overflow, so it returns int32Min, the wrapped result.
    return (a == int32Min && b == -1) ? int32Min : a / b;
}
std::int32_t remainder(std::int32_t a, std::int32_t b)
{
    if (b == 0) {
        throw utils::ArithmeticException("/ by zero");
    }
    // Any number modulo -1 is 0. Answering directly avoids int32Min % -1, which overflows.
    return b == -1 ? 0 : a % b;
}
std::int64_t divide(std::int64_t a, std::int64_t b)
{
    if (b == 0) {
        throw utils::ArithmeticException("/ by zero");
    }
    return a / b;
}

// Euclid's algorithm on the scales taken as signed 32-bit numbers.
std::int32_t greatestCommonDivisor(std::int32_t s, std::int32_t t)
{
    // Starts from the larger scale. For 30 and 24: 30 % 24 = 6, then 24 % 6 = 0, so 6 is returned.
    std::int32_t p = std::max(s, t);
    std::int32_t q = std::min(s, t);
    while (p != q) {
        const std::int32_t r = remainder(p, q);
        if (r == 0) {
            break;
        }
        p = q;
        q = r;
    }
    // q can be zero here only when both scales are zero, since a zero divisor inside the loop
    // already throws in remainder.
    if (q == 0) {
        throw utils::ArithmeticException("/ by zero");
    }
    return q;
}

} // namespace

// Adds a duration to an in point. Equal scales add their values directly; otherwise both values
// move to the common scale s / gcd * t. Example: {10, 24} plus {5, 30} has gcd 6 and common scale
// 4 * 30 = 120. The values become 10*120/24 = 50 and 5*120/30 = 20, giving {70, 120}.
A_Time addTimes(A_Time inPoint, A_Time duration)
{
    if (inPoint.scale == duration.scale) {
        // The sum is taken in 64 bits, then wrapped to 32.
        return A_Time{wrap(std::int64_t{inPoint.value} + duration.value), inPoint.scale};
    }
    const auto s = static_cast<std::int32_t>(inPoint.scale);
    const auto t = static_cast<std::int32_t>(duration.scale);
    const std::int32_t g = greatestCommonDivisor(s, t);
    const std::int32_t common = wrappingMultiply(divide(s, g), t);
    // The 32-bit common scale is read as unsigned, so a wrapped product stays nonnegative in the
    // 64-bit math.
    const std::int64_t scale = static_cast<std::uint32_t>(common);
    // Each value is rescaled in 64 bits and divided with truncation toward zero, so a value that
    // does not divide evenly loses its fraction.
    const std::int64_t value = divide(std::int64_t{inPoint.value} * scale, std::int64_t{inPoint.scale}) +
        divide(std::int64_t{duration.value} * scale, std::int64_t{duration.scale});
    return A_Time{wrap(value), static_cast<A_u_long>(common)};
}

std::string Layer::ID::toString() const
{
    return utils::RecordText("ID").field("id", id).field("compItemID", compItemID).str();
}

Layer::Layer(AEGP_PluginID pluginId, const SuitesProvider& suites, std::shared_ptr<Comp> comp,
             const utils::Lifetime& lifetime, const HandleFactory& factory)
    : pluginId_(pluginId), suites_(&suites), comp_(std::move(comp)), lifetime_(lifetime),
      handle_(lifetime.bind(factory)), layerSuite_(&suites.aegpLayerSuite8()), memorySuite_(&suites.aegpMemorySuite1()),
      effectSuite_(&suites.aegpEffectSuite4()), renderSuite_(&suites.aegpRenderSuite5()),
      renderOptionsSuite_(&suites.aegpLayerRenderOptionsSuite2())
{
    // The layer ID and object type are read once here. id_ pairs the layer's ID with the ID of its
    // comp's item, so comp_ must already be set, which the initializer list ensures.
    AEGP_LayerIDVal layerId = 0;
    checkAErr(AE_SUITE_CALL(*layerSuite_, AEGP_GetLayerID)(toHandle(), &layerId));
    id_ = ID{layerId, comp_->item()->id()};
    AEGP_ObjectType type{};
    checkAErr(AE_SUITE_CALL(*layerSuite_, AEGP_GetLayerObjectType)(toHandle(), &type));
    isCamera_ = type == AEGP_ObjectType_CAMERA;
}

A_Time Layer::readTime(A_Err (*read)(AEGP_LayerH, AEGP_LTimeMode, A_Time*), const char* name) const
{
    A_Time time{0, 0};
    // The suite entry goes through present, together with its name, before it is called. Times are
    // read in layer time mode.
    checkAErr(present(read, name)(toHandle(), AEGP_LTimeMode_LayerTime, &time));
    return time;
}

LayerTime Layer::currentTime()
{
    return LayerTime(shared_from_this(), readTime(layerSuite_->AEGP_GetLayerCurrentTime, "AEGP_GetLayerCurrentTime"));
}

LayerTime Layer::inPoint()
{
    return LayerTime(shared_from_this(), readTime(layerSuite_->AEGP_GetLayerInPoint, "AEGP_GetLayerInPoint"));
}

// The host supplies the in point and the duration; the out point is their sum through addTimes,
// which also handles differing scales.
LayerTime Layer::outPoint()
{
    const A_Time duration = readTime(layerSuite_->AEGP_GetLayerDuration, "AEGP_GetLayerDuration");
    const A_Time in = inPoint().timestamp();
    return LayerTime(shared_from_this(), addTimes(in, duration));
}

std::pair<std::string, std::string> Layer::layerNames() const
{
    AEGP_MemHandle name = nullptr;
    AEGP_MemHandle source = nullptr;
    checkAErr(AE_SUITE_CALL(*layerSuite_, AEGP_GetLayerName)(pluginId_, toHandle(), &name, &source));
    // Both memory handles go to readAndFreeBoth with readUtf16Handle. The first string is the
    // layer name and the second the source name, in the order AEGP_GetLayerName fills them.
    return readAndFreeBoth(*memorySuite_, name, source, readUtf16Handle);
}

utils::Dimensions Layer::compositionSize() const
{
    return comp_->item()->dimensions();
}

std::shared_ptr<Item> Layer::sourceItem() const
{
    AEGP_ItemH source = nullptr;
    checkAErr(AE_SUITE_CALL(*layerSuite_, AEGP_GetLayerSourceItem)(toHandle(), &source));
    // A layer without a source item yields nullptr.
    if (!source) {
        return nullptr;
    }
    return std::make_shared<Item>(pluginId_, *suites_, lifetime_, [source] { return source; });
}

void Layer::setName(std::string_view name)
{
    // units must stay alive through the host call; c_str gives the host a zero-terminated UTF-16
    // buffer.
    const std::u16string units = utf8ToUtf16z(name);
    checkAErr(AE_SUITE_CALL(*layerSuite_, AEGP_SetLayerName)(toHandle(), reinterpret_cast<const A_UTF16Char*>(units.c_str())));
}

void Layer::setIs3d(bool is3d)
{
    checkAErr(AE_SUITE_CALL(*layerSuite_, AEGP_SetLayerFlag)(toHandle(), AEGP_LayerFlag_LAYER_IS_3D, is3d ? 1 : 0));
}

std::int32_t Layer::numEffects() const
{
    A_long count = 0;
    checkAErr(AE_SUITE_CALL(*effectSuite_, AEGP_GetLayerNumEffects)(toHandle(), &count));
    return count;
}

std::shared_ptr<Effect> Layer::getEffect(std::int32_t index)
{
    // The host is asked for the effect at index only inside the factory. The factory's captured
    // this is the same layer that Effect receives through shared_from_this.
    return std::make_shared<Effect>(pluginId_, *suites_, shared_from_this(), index, lifetime_, [this, index] {
        AEGP_EffectRefH effect = nullptr;
        checkAErr(AE_SUITE_CALL(*effectSuite_, AEGP_GetLayerEffectByIndex)(pluginId_, toHandle(), index, &effect));
        return nonNull(effect);
    });
}

AEGP_LayerFlags Layer::flags() const
{
    AEGP_LayerFlags flags{};
    checkAErr(AE_SUITE_CALL(*layerSuite_, AEGP_GetLayerFlags)(toHandle(), &flags));
    return flags;
}

Camera Layer::toCamera()
{
    return Camera(pluginId_, *suites_, shared_from_this());
}

// Finds the comp item by compItemID through Item::getByID and returns nullptr if it is gone;
// otherwise it asks that comp for the layer.
std::shared_ptr<Layer> Layer::getByID(const ID& id, AEGP_PluginID pluginId, const SuitesProvider& suites,
                                      const utils::Lifetime& lifetime)
{
    const std::shared_ptr<Item> item = Item::getByID(id.compItemID, suites, pluginId, lifetime);
    if (!item) {
        return nullptr;
    }
    return item->toComp()->getLayerById(id);
}

namespace {

template <class Json>
void write(Json& json, const Layer::ID& id)
{
    // Example: layer 7 in comp item 42 becomes {"id":7,"compItemID":{"id":42}}, with the nested
    // object coming from Item::ID's to_json.
    json = Json::object();
    json["id"] = id.id;
    json["compItemID"] = id.compItemID;
}

template <class Json>
void read(const Json& json, Layer::ID& id)
{
    // Both keys are checked before either is read, so a missing key fails with a
    // MissingFieldException naming it. The nested compItemID is then read by Item::ID's from_json,
    // which runs its own checks.
    for (const char* key : {"id", "compItemID"}) {
        if (!json.is_object() || !json.contains(key)) {
            throw MissingFieldException(key, Layer::ID::serialName);
        }
    }
    id.id = json.at("id").template get<std::int32_t>();
    id.compItemID = json.at("compItemID").template get<Item::ID>();
}

} // namespace

void to_json(nlohmann::json& json, const Layer::ID& id)
{
    write(json, id);
}
void from_json(const nlohmann::json& json, Layer::ID& id)
{
    read(json, id);
}
void to_json(nlohmann::ordered_json& json, const Layer::ID& id)
{
    write(json, id);
}
void from_json(const nlohmann::ordered_json& json, Layer::ID& id)
{
    read(json, id);
}

} // namespace ae::aegp
