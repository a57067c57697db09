// Construction and time bases of the simulated project.
#include "hostsim/Project.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace hostsim {
namespace {

// Builds a named stream of the given kind with its initial value.
Stream oneD(const char* name, double v)
{
    Stream s(name, Stream::Kind::OneD);
    s.value.one_d = v;
    return s;
}

Stream threeD(const char* name, double x, double y, double z)
{
    Stream s(name, Stream::Kind::ThreeD);
    s.value.three_d = {x, y, z};
    return s;
}

// a + sign × b in their least common scale; none when a scale is 0 or the sum leaves 32 bits.
std::optional<A_Time> sumOfTimes(const A_Time& a, const A_Time& b, int sign)
{
    if (a.scale == 0 || b.scale == 0)
        return std::nullopt;
    // e.g. 1/24 plus 1/30: the scale is 120, left is 5 and right is 4, giving 9/120. The result is
    // not reduced.
    const std::uint64_t scale = std::lcm<std::uint64_t>(a.scale, b.scale);
    // The least common multiple of two large, coprime 32-bit scales can exceed 32 bits; that case
    // gives none.
    if (scale > std::numeric_limits<A_u_long>::max())
        return std::nullopt;
    // Each term is below 2^63 in magnitude (a 32-bit value times a factor below 2^32); only the sum can overflow.
    const std::int64_t left = std::int64_t{a.value} * static_cast<std::int64_t>(scale / a.scale);
    // Callers here pass a sign of +1 or -1 only.
    const std::int64_t right = sign * std::int64_t{b.value} * static_cast<std::int64_t>(scale / b.scale);
    std::int64_t value = 0;
    if (__builtin_add_overflow(left, right, &value) || value < std::numeric_limits<A_long>::min() ||
        value > std::numeric_limits<A_long>::max())
        return std::nullopt;
    return A_Time{static_cast<A_long>(value), static_cast<A_u_long>(scale)};
}

A_Time addTimes(const A_Time& a, const A_Time& b, int sign)
{
    if (const std::optional<A_Time> sum = sumOfTimes(a, b, sign))
        return *sum;
    // layerToComp and compToLayer throw through here, while layerToLayer uses the optional form
    // and returns none instead.
    throw std::invalid_argument("a layer's start moves this time beyond 32 bits (or a time has a zero scale)");
}

} // namespace

Project::Project() = default;

Item& Project::addFootage(const std::string& name, A_long width, A_long height)
{
    auto item = std::make_unique<Item>();
    // Item ids count up from nextItemId_ and are never reused, even after the item goes away.
    item->id = nextItemId_++;
    item->type = footageItem;
    item->name = name;
    item->width = width;
    item->height = height;
    items_.push_back(std::move(item));
    return *items_.back();
}

Item& Project::addFolder(const std::string& name)
{
    // A folder is built like footage of zero size and then retyped.
    Item& folder = addFootage(name, 0, 0);
    folder.type = folderItem;
    return folder;
}

Comp& Project::addComp(const std::string& name, A_long width, A_long height, A_Time frameDuration, A_Ratio pixelAspect)
{
    Item& item = addFootage(name, width, height);
    item.type = AEGP_ItemType_COMP;
    item.pixelAspect = pixelAspect;
    // The comp starts at time 0, expressed in its frame duration's scale.
    item.currentTime = {0, frameDuration.scale};
    item.comp = std::make_unique<Comp>();
    item.comp->item = &item;
    item.comp->frameDuration = frameDuration;
    // The first composition added becomes the active item.
    if (!activeItem)
        activeItem = &item;
    return *item.comp;
}

Layer& Project::addLayer(Comp& comp, const std::string& name, AEGP_ObjectType type, bool atBottom)
{
    auto layer = std::make_unique<Layer>();
    // Layer ids are counted per composition.
    layer->id = comp.nextLayerId++;
    layer->name = name;
    layer->sourceName = name;
    layer->objectType = type;
    layer->comp = &comp;
    layer->width = comp.item->width;
    layer->height = comp.item->height;
    layer->inPoint = {0, comp.frameDuration.scale};
    // 300 frames long, e.g. a frame duration of 1/30 gives 300/30, which is 10 seconds.
    layer->duration = {static_cast<A_long>(comp.frameDuration.value * 300), comp.frameDuration.scale};
    layer->frames = gradientFrames();
    auto& s = layer->streams;
    s[AEGP_LayerStream_ANCHORPOINT] = threeD("Anchor Point", comp.item->width / 2.0, comp.item->height / 2.0, 0);
    s[AEGP_LayerStream_POSITION] = threeD("Position", comp.item->width / 2.0, comp.item->height / 2.0, 0);
    s[AEGP_LayerStream_SCALE] = threeD("Scale", 100, 100, 100);
    s[AEGP_LayerStream_ORIENTATION] = threeD("Orientation", 0, 0, 0);
    s[AEGP_LayerStream_ROTATE_X] = oneD("X Rotation", 0);
    s[AEGP_LayerStream_ROTATE_Y] = oneD("Y Rotation", 0);
    s[AEGP_LayerStream_ROTATION] = oneD("Z Rotation", 0);
    s[opacityStream] = oneD("Opacity", 100);
    // atBottom appends the layer; otherwise it goes to index 0, the top.
    auto position = atBottom ? comp.layers.end() : comp.layers.begin();
    return **comp.layers.insert(position, std::move(layer));
}

Layer& Project::addCamera(Comp& comp, const std::string& name, double zoom)
{
    Layer& camera = addLayer(comp, name, AEGP_ObjectType_CAMERA);
    camera.streams[AEGP_LayerStream_ZOOM] = oneD("Zoom", zoom);
    return camera;
}

Layer& Project::createCamera(Comp& comp, const std::string& name)
{
    const double width = comp.item->width;
    const double height = comp.item->height;
    // e.g. a width of 1920 gives a zoom of about 2666.67. The camera is then placed that far back
    // along z, looking at the comp's centre.
    const double zoom = width * 50.0 / 36.0;
    Layer& camera = addCamera(comp, name, zoom);
    camera.flags |= AEGP_LayerFlag_LOOK_AT_POI;
    camera.streams[AEGP_LayerStream_ANCHORPOINT].value.three_d = {width / 2.0, height / 2.0, 0.0};
    camera.streams[AEGP_LayerStream_POSITION].value.three_d = {width / 2.0, height / 2.0, -zoom};
    return camera;
}

void Project::removeLayer(Layer& layer)
{
    // The layer leaves its composition but stays allocated, so handles a plug-in kept never dangle.
    auto& layers = layer.comp->layers;
    auto it = std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l.get() == &layer; });
    // A layer that is already removed is not in the list, so the call does nothing.
    if (it == layers.end())
        return;
    // removed_ takes over ownership. layerOf still finds the layer, but isLive reports false for
    // it.
    removed_.push_back(std::move(*it));
    layers.erase(it);
}

Item* Project::findItem(A_long id)
{
    for (auto& item : items_)
        if (item->id == id)
            return item.get();
    return nullptr;
}

Layer* Project::findLayer(const std::string& compName, const std::string& layerName)
{
    for (auto& item : items_)
        if (item->comp && item->name == compName)
            for (auto& layer : item->comp->layers)
                if (layer->name == layerName)
                    return layer.get();
    return nullptr;
}

A_Time Project::layerToComp(const Layer& layer, const A_Time& t)
{
    // Comp time is layer time plus the layer's offset, e.g. 0/24 with an offset of 1/1 gives
    // 24/24.
    return addTimes(t, layer.offset, +1);
}
A_Time Project::compToLayer(const Layer& layer, const A_Time& t)
{
    return addTimes(t, layer.offset, -1);
}
std::optional<A_Time> Project::layerToLayer(const Layer& from, const Layer& to, const A_Time& fromTime)
{
    // Goes through comp time and gives none if either step leaves 32 bits or meets a zero scale.
    const std::optional<A_Time> compTime = sumOfTimes(fromTime, from.offset, +1);
    return compTime ? sumOfTimes(*compTime, to.offset, -1) : std::nullopt;
}
A_Time Project::layerCurrentTime(const Layer& layer)
{
    // Throws through compToLayer when the shifted time doesn't fit.
    return compToLayer(layer, layer.comp->item->currentTime);
}

std::optional<A_long> Project::layerFrame(const Layer& layer, const A_Time& t)
{
    const A_Time& fd = layer.comp->frameDuration;
    if (fd.value == 0 || fd.scale == 0 || t.scale == 0)
        return std::nullopt;
    // The frame is floor(t / frameDuration), e.g. t = 25/24 with fd = 1/24 gives 25. Negative
    // times round down, e.g. -1/48 gives floor(-0.5) = -1.
    const double frames =
        std::floor((static_cast<double>(t.value) * fd.scale) / (static_cast<double>(t.scale) * fd.value));
    // A frame count outside the A_long range gives none instead of an out-of-range cast.
    if (!(frames >= std::numeric_limits<A_long>::min() && frames <= std::numeric_limits<A_long>::max()))
        return std::nullopt;
    return static_cast<A_long>(frames);
}

// A handle is matched by comparing addresses with each item, in a linear scan.
Item* Project::itemOf(const void* handle)
{
    for (auto& item : items_)
        if (item.get() == handle)
            return item.get();
    return nullptr;
}

Comp* Project::compOf(const void* handle)
{
    for (auto& item : items_)
        if (item->comp && item->comp.get() == handle)
            return item->comp.get();
    return nullptr;
}

Layer* Project::layerOf(const void* handle)
{
    for (auto& item : items_)
        if (item->comp)
            for (auto& layer : item->comp->layers)
                if (layer.get() == handle)
                    return layer.get();
    // Removed layers are searched too, so a handle kept by a plug-in still resolves; isLive tells
    // the two apart.
    for (auto& layer : removed_)
        if (layer.get() == handle)
            return layer.get();
    return nullptr;
}

bool Project::isLive(const Layer& layer)
{
    // A layer is live only while it is still in its composition's layer list.
    return layerIndex(layer) >= 0;
}

int effectIndex(const EffectInstance& instance)
{
    // Linear search by address; -1 when the instance is not in its layer's effect list.
    const auto& effects = instance.layer->effects;
    for (std::size_t i = 0; i < effects.size(); ++i)
        if (effects[i].get() == &instance)
            return static_cast<int>(i);
    return -1;
}

int layerIndex(const Layer& layer)
{
    const auto& layers = layer.comp->layers;
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i].get() == &layer)
            return static_cast<int>(i);
    return -1;
}

} // namespace hostsim
