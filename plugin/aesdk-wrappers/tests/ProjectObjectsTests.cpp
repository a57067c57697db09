/*
 * Tests the AEGP project object wrappers. It covers the ID types with their texts, hashes and JSON
 * forms, and the helper that turns ordinary failures into a fallback. It also runs the Item, Comp,
 * Layer, Effect and Collection wrappers against the simulated host. Wrappers are made on the
 * fixture's lifetime and hold host references until that lifetime terminates. After termination,
 * properties already kept still answer, while any call that needs a handle throws
 * IllegalStateException. The host's call log shows which calls each method makes, how many and in
 * what order, and the ledger shows every reference taken is given back.
 */
#include "ae/HostErrors.h"
#include "ae/aegp/Collection.h"
#include "ae/aegp/Comp.h"
#include "ae/aegp/Effect.h"
#include "ae/aegp/Item.h"
#include "ae/aegp/Layer.h"

#include "AegpFixture.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <new>

namespace {

using ae::aegp::Effect;
using ae::aegp::Item;
using ae::aegp::Layer;
using ordered_json = nlohmann::ordered_json;

// These bounds set up the 32-bit wrap cases in the hash and time-sum tests.
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

TEST(ProjectIds, TextsHashesAndEquality)
{
    EXPECT_EQ(Item::ID{12}.toString(), "/item-12");
    // A negative id keeps its own minus sign after the dash, giving two dashes.
    EXPECT_EQ(Item::ID{-3}.toString(), "/item--3");
    EXPECT_EQ(Item::ID{12}.hashCode(), 12);
    EXPECT_EQ(Item::ID{12}, Item::ID{12});
    EXPECT_NE(Item::ID{12}, Item::ID{13});

    const Layer::ID layer{5, Item::ID{12}};
    EXPECT_EQ(layer.toString(), "ID(id=5, compItemID=/item-12)");
    // 167 is 5 × 31 + 12: the layer id times 31, plus the hash of the composition item.
    EXPECT_EQ(layer.hashCode(), 167);
    EXPECT_NE(layer, (Layer::ID{5, Item::ID{13}}));

    const Effect::ID effect{2, Layer::ID{7, Item::ID{3}}};
    EXPECT_EQ(effect.toString(), "ID(index=2, layerID=ID(id=7, compItemID=/item-3))");
    // 282 is 2 × 31 + 220, where 220 = 7 × 31 + 3 is the layer ID's hash.
    EXPECT_EQ(effect.hashCode(), 282);
    EXPECT_EQ(effect, (Effect::ID{2, Layer::ID{7, Item::ID{3}}}));
    EXPECT_NE(effect, (Effect::ID{2, Layer::ID{8, Item::ID{3}}}));
    EXPECT_NE(effect, (Effect::ID{2, Layer::ID{7, Item::ID{4}}}));
    // Hashes wrap in 32 bits.
    EXPECT_EQ((Layer::ID{int32Max, Item::ID{int32Max}}.hashCode()), static_cast<std::int32_t>(0x7FFFFFFFu * 32u));
}

TEST(ProjectIds, StoredForms)
{
    // The stored form writes id before compItemID and nests the item ID as an object.
    EXPECT_EQ(ordered_json(Item::ID{12}).dump(), R"({"id":12})");
    EXPECT_EQ(ordered_json(Layer::ID{5, Item::ID{12}}).dump(), R"({"id":5,"compItemID":{"id":12}})");
    EXPECT_EQ(ordered_json::parse(R"({"id":12})").get<Item::ID>(), Item::ID{12});
    // Reading accepts the fields in either order.
    EXPECT_EQ(nlohmann::json::parse(R"({"compItemID":{"id":12},"id":5})").get<Layer::ID>(),
              (Layer::ID{5, Item::ID{12}}));

    // Each text lacks one field, and the exception message must name that field.
    const std::vector<std::pair<const char*, const char*>> missing = {
        {"{}", "'id'"},
        {R"({"compItemID":{"id":12}})", "'id'"},
        {R"({"id":5})", "'compItemID'"},
    };
    try {
        (void)ordered_json::parse("{}").get<Item::ID>();
        FAIL();
    } catch (const ae::aegp::MissingFieldException& e) {
        EXPECT_NE(std::string(e.what()).find("'id'"), std::string::npos);
        // The message also carries the type name of the item ID.
        EXPECT_NE(std::string(e.what()).find("io.corvane.ae.aegp.Item.ID"), std::string::npos);
    }
    for (const auto& [text, field] : missing) {
        SCOPED_TRACE(text);
        try {
            (void)ordered_json::parse(text).get<Layer::ID>();
            ADD_FAILURE() << "accepted";
        } catch (const ae::aegp::MissingFieldException& e) {
            EXPECT_NE(std::string(e.what()).find(field), std::string::npos) << e.what();
        }
    }
}

TEST(ProjectFailures, OnlyOrdinaryFailuresBecomeTheFallback)
{
    // AEGP exceptions and null references count as ordinary and yield the fallback -1, while
    // bad_alloc and a thrown int pass through unchanged.
    EXPECT_EQ(ae::aegp::orOnOrdinaryFailure([]() -> int { throw ae::AfterEffectsAEGPException(4); }, -1), -1);
    EXPECT_EQ(ae::aegp::orOnOrdinaryFailure([]() -> int { throw utils::NullReferenceException(); }, -1), -1);
    EXPECT_THROW(ae::aegp::orOnOrdinaryFailure([]() -> int { throw std::bad_alloc(); }, -1), std::bad_alloc);
    EXPECT_THROW(ae::aegp::orOnOrdinaryFailure([]() -> int { throw 42; }, -1), int);
}

using ItemTest = aetest::AegpFixture;

TEST_F(ItemTest, GetByIdScansTheProjectInOrder)
{
    // The items hold ids 3, 7 and 12 in project order, so finding 12 reads all three ids and steps
    // forward twice.
    hostComp->item->id = 3;
    host.project().addFootage("Seven", 10, 10).id = 7;
    host.project().addFootage("Twelve", 10, 10).id = 12;
    host.log().clear();

    auto found = Item::getByID(Item::ID{12}, *suites, pluginId(), lifetime.lifetime());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(host.log().count("AEGP_GetItemID"), 3);
    EXPECT_EQ(host.log().count("AEGP_GetNextProjItem"), 2);
    EXPECT_EQ(found->id(), Item::ID{12});

    // An id absent from the project gives null, and so does any search once no project is open.
    EXPECT_EQ(Item::getByID(Item::ID{5}, *suites, pluginId(), lifetime.lifetime()), nullptr);
    host.project().open = false;
    EXPECT_EQ(Item::getByID(Item::ID{3}, *suites, pluginId(), lifetime.lifetime()), nullptr);
}

TEST_F(ItemTest, ActiveItem)
{
    host.project().activeItem = nullptr;
    EXPECT_EQ(Item::getActive(*suites, pluginId(), lifetime.lifetime()), nullptr);
    host.project().activeItem = &host.project().addFootage("Footage", 10, 10);
    auto active = Item::getActive(*suites, pluginId(), lifetime.lifetime());
    ASSERT_NE(active, nullptr);
    EXPECT_FALSE(active->isComp());
    // A footage item has no comp view, so toComp throws a null reference.
    EXPECT_THROW(active->toComp(), utils::NullReferenceException);
}

TEST_F(ItemTest, KeptPropertiesAreAskedOnceAndNotKeptAfterAFailure)
{
    auto it = item(*hostComp);
    host.log().clear();
    host.log().failOn("AEGP_GetItemType", A_Err_GENERIC);
    // The failed type query isn't kept, so the next call asks the host again; that success is
    // kept, making two type calls in all.
    EXPECT_THROW(it->isComp(), ae::AfterEffectsAEGPException);
    EXPECT_TRUE(it->isComp());
    EXPECT_TRUE(it->isComp());
    EXPECT_EQ(it->type(), AEGP_ItemType_COMP);
    EXPECT_EQ(host.log().count("AEGP_GetItemType"), 2);
    const Item::ID id = it->id();
    EXPECT_EQ(it->id(), id);
    // The id is also asked of the host only once.
    EXPECT_EQ(host.log().count("AEGP_GetItemID"), 1);

    // After termination, kept properties still answer, while a call that needs the handle throws.
    lifetime.terminate();
    EXPECT_EQ(it->id(), id);
    EXPECT_TRUE(it->isComp());
    try {
        (void)it->toRawHandle();
        FAIL();
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Resource has been already released.");
    }
    // dimensions needs the handle, so it fails after termination too.
    EXPECT_THROW(it->dimensions(), utils::IllegalStateException);
}

TEST_F(ItemTest, PixelAspectRatioInSinglePrecision)
{
    auto it = item(*hostComp);
    hostComp->item->pixelAspect = {10, 11};
    // 10/11 rounded to float is 0.90909094; the ratio 1/0 gives infinity and 0/0 gives NaN, and
    // neither throws.
    EXPECT_EQ(it->pixelAspectRatio(), 0.90909094f);
    hostComp->item->pixelAspect = {1, 0};
    EXPECT_TRUE(std::isinf(it->pixelAspectRatio()));
    hostComp->item->pixelAspect = {0, 0};
    EXPECT_TRUE(std::isnan(it->pixelAspectRatio()));
    // The fixture's composition item measures 1920 by 1080.
    EXPECT_EQ(it->dimensions(), (utils::Dimensions{1920, 1080}));
}

TEST_F(ItemTest, ObjectsMadeOnAnEndedLifetimeAreReleasedAtOnce)
{
    auto lay = layer();
    auto& type = host.declareEffect("Plain", {});
    host.addInstance(*hostLayer, type);
    utils::LifetimeDefinition ended;
    // On an already ended lifetime, the wrapper fetches the reference, can't defer its disposal,
    // disposes it at once and throws.
    ended.terminate();
    host.log().clear();
    try {
        Effect(pluginId(), *suites, lay, 0, ended.lifetime(), [&] {
            AEGP_EffectRefH effect = nullptr;
            suites->aegpEffectSuite4().AEGP_GetLayerEffectByIndex(pluginId(), lay->toHandle(), 0, &effect);
            return effect;
        });
        FAIL();
    } catch (const utils::LifetimeException& e) {
        EXPECT_STREQ(e.what(), "Can't defer on terminated lifetime.");
    }
    // One fetch and one dispose: the reference doesn't outlive the failed construction.
    EXPECT_EQ(host.log().count("AEGP_GetLayerEffectByIndex"), 1);
    EXPECT_EQ(host.log().count("AEGP_DisposeEffect"), 1);
}

using CompTest = aetest::AegpFixture;

TEST_F(CompTest, LayersByIndexAndById)
{
    // A duration of 2002/60000 checks that value and scale come back as set, not reduced.
    hostComp->frameDuration = {2002, 60000};
    auto c = comp();
    EXPECT_EQ(c->frameDuration().value, 2002);
    EXPECT_EQ(c->frameDuration().scale, 60000u);
    EXPECT_EQ(c->numLayers(), 1);
    EXPECT_EQ(c->getLayerByIndex(0)->id().id, hostLayer->id);
    // Index 1 is past the single layer, so the host refuses it.
    EXPECT_THROW(c->getLayerByIndex(1), ae::AfterEffectsAEGPException);

    // Only the host layer id counts, not the composition item of the id.
    auto found = c->getLayerById(Layer::ID{hostLayer->id, Item::ID{999}});
    ASSERT_NE(found, nullptr);
    // The found layer's id carries the real composition item id, not the 999 used to search.
    EXPECT_EQ(found->id(), (Layer::ID{hostLayer->id, Item::ID{hostComp->item->id}}));
    EXPECT_EQ(c->getLayerById(Layer::ID{77, Item::ID{hostComp->item->id}}), nullptr);

    // A layer removed after its id was read is no longer found by either lookup.
    hostsim::Layer& doomed = host.project().addLayer(*hostComp, "Doomed");
    const Layer::ID doomedId = layer(doomed)->id();
    host.project().removeLayer(doomed);
    EXPECT_EQ(c->getLayerById(doomedId), nullptr);
    EXPECT_EQ(Layer::getByID(doomedId, pluginId(), *suites, lifetime.lifetime()), nullptr);
    // Unlike getLayerById, Layer::getByID gives null when the composition item id names no item.
    EXPECT_EQ(Layer::getByID(Layer::ID{hostLayer->id, Item::ID{999}}, pluginId(), *suites, lifetime.lifetime()),
              nullptr);
    EXPECT_NE(Layer::getByID(found->id(), pluginId(), *suites, lifetime.lifetime()), nullptr);
}

// Counts the UTF-16 units of the names the host receives for new null layers.
std::size_t lastNullNameUnits = 0;
// This holds the host's own create-null function, saved so that the counting wrapper can forward
// to it.
A_Err (*hostCreateNull)(const A_UTF16Char*, AEGP_CompH, const A_Time*, AEGP_LayerH*) = nullptr;
A_Err countingCreateNull(const A_UTF16Char* name, AEGP_CompH comp, const A_Time* duration, AEGP_LayerH* layer)
{
    lastNullNameUnits = 0;
    while (name[lastNullNameUnits] != 0) {
        ++lastNullNameUnits;
    }
    // The count includes the terminating zero unit, so "Track" gives 6.
    ++lastNullNameUnits;
    return hostCreateNull(name, comp, duration, layer);
}

TEST_F(CompTest, CreateNullReadsTheCurrentTimeThenCreates)
{
    hostCreateNull = host.suites().comp.AEGP_CreateNullInComp;
    host.suites().comp.AEGP_CreateNullInComp = countingCreateNull;
    hostComp->item->currentTime = {48, 24};
    auto c = comp();
    host.log().clear();
    auto created = c->createNull("Track");
    // The host function is put back right after the call, before the checks that follow.
    host.suites().comp.AEGP_CreateNullInComp = hostCreateNull;

    const std::vector<std::string> expected = {"AEGP_GetItemCurrentTime", "AEGP_CreateNullInComp"};
    const auto names = host.log().names();
    ASSERT_GE(names.size(), 2u);
    // The current time is read before the null is created.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2), expected);
    EXPECT_EQ(lastNullNameUnits, 6u);
    // The duration passed is zero at scale 24, the scale of the current time 48/24 that was just
    // read.
    EXPECT_EQ(host.log().calls("AEGP_CreateNullInComp")[0].args[2], "0/24");
    EXPECT_EQ(created->layerNames().first, "Track");
    EXPECT_EQ(c->numLayers(), 2);
}

TEST_F(CompTest, TimeSelectionAndEnd)
{
    auto c = comp();
    // The host's current time takes the given value and scale unchanged.
    c->setTime(ae::CompTime(c, A_Time{10, 24}));
    EXPECT_EQ(hostComp->item->currentTime.value, 10);
    EXPECT_EQ(hostComp->item->currentTime.scale, 24u);

    auto camera = c->createCamera("Camera 1");
    EXPECT_TRUE(camera->isCamera());
    // The camera is created at the point (0, 0).
    EXPECT_EQ(host.log().calls("AEGP_CreateCameraInComp")[0].args[1], "(0, 0)");

    lifetime.terminate();
    try {
        (void)c->numLayers();
        FAIL();
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Resource has been already released.");
    }
}

TEST_F(CompTest, CollectionsSelectAndAreDisposedOnce)
{
    auto c = comp();
    // With nothing selected, the selection holds no items; count starts at 99 so that a skipped
    // write would show.
    auto selection = ae::aegp::Collection::newFromCompSelection(pluginId(), *suites, *c, lifetime.lifetime());
    A_u_long count = 99;
    suites->aegpCollectionSuite2().AEGP_GetCollectionNumItems(selection->toHandle(), &count);
    EXPECT_EQ(count, 0u);

    auto collection = ae::aegp::Collection::newCollection(pluginId(), *suites, lifetime.lifetime());
    AEGP_CollectionItemV2 entry{};
    entry.type = hostsim::layerEntry;
    entry.u.effect.layerH = layer()->toHandle();
    collection->pushBack(entry);
    c->setSelection(*collection);
    ASSERT_EQ(hostComp->selection.size(), 1u);
    EXPECT_EQ(hostComp->selection[0].type, hostsim::layerEntry);

    lifetime.terminate();
    // Each of the two collections is disposed once at termination, and afterwards pushBack throws.
    EXPECT_EQ(host.log().count("AEGP_DisposeCollection"), 2);
    EXPECT_THROW(collection->pushBack(entry), utils::IllegalStateException);
}

using LayerTest = aetest::AegpFixture;

TEST(LayerTimes, SumsInACommonScale)
{
    struct Case {
        A_Time in, duration, expected;
    };
    // Sums use the least common multiple of the scales: 1/2 + 1/3 becomes 3/6 + 2/6 = 5/6, and
    // -5/10 + 3/4 becomes -10/20 + 15/20 = 5/20.
    const std::vector<Case> cases = {
        {{48, 24}, {240, 24}, {288, 24}},
        {{1, 2}, {1, 3}, {5, 6}},
        {{-5, 10}, {3, 4}, {5, 20}},
        {{int32Max, 7}, {1, 7}, {int32Min, 7}}, // wraps in 32 bits
        {{3, 0}, {4, 0}, {7, 0}}, // equal scales: no division
        {{1, 0x80000000u}, {2, 0xFFFFFFFFu}, {2, 0x80000000u}}, // INT_MIN mod -1 is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in.value) + "/" + std::to_string(c.in.scale) + " + " +
                     std::to_string(c.duration.value) + "/" + std::to_string(c.duration.scale));
        const A_Time sum = ae::aegp::addTimes(c.in, c.duration);
        EXPECT_EQ(sum.value, c.expected.value);
        EXPECT_EQ(sum.scale, c.expected.scale);
    }
    // A zero scale is refused whenever the other scale differs from it.
    EXPECT_THROW(ae::aegp::addTimes({1, 0}, {1, 3}), utils::ArithmeticException);
    EXPECT_THROW(ae::aegp::addTimes({1, 3}, {1, 0}), utils::ArithmeticException);
}

TEST_F(LayerTest, TimesAreReadInLayerTime)
{
    hostLayer->inPoint = {1, 2};
    hostLayer->duration = {1, 3};
    auto lay = layer();
    host.log().clear();
    // The out point is the in point plus the duration: 1/2 + 1/3 = 5/6, in layer time.
    const ae::LayerTime out = lay->outPoint();
    EXPECT_EQ(out.timestamp().value, 5);
    EXPECT_EQ(out.timestamp().scale, 6u);
    EXPECT_EQ(out.mode(), AEGP_LTimeMode_LayerTime);
    const std::vector<std::string> expected = {"AEGP_GetLayerDuration", "AEGP_GetLayerInPoint"};
    // The duration is read before the in point, and no other host call is made.
    EXPECT_EQ(host.log().names(), expected);
    // The in point is asked in time mode 0, the layer-time mode that the result reports.
    EXPECT_EQ(host.log().calls("AEGP_GetLayerInPoint")[0].args[1], "0");
}

TEST_F(LayerTest, NamesFlagsAndKinds)
{
    hostLayer->name = "Clip";
    hostLayer->sourceName = "clip.mov";
    auto lay = layer();
    EXPECT_EQ(lay->layerNames(), (std::pair<std::string, std::string>{"Clip", "clip.mov"}));
    // Characters outside the basic plane, and accented ones, survive the UTF-16 round trip.
    lay->setName("Clip \U0001D7D1 \u00e9");
    EXPECT_EQ(lay->layerNames(), (std::pair<std::string, std::string>{"Clip \U0001D7D1 \u00e9", "clip.mov"}));
    EXPECT_EQ(host.log().calls("AEGP_SetLayerName").size(), 1u);
    host.log().failOn("AEGP_SetLayerName", A_Err_GENERIC);
    // A failing set leaves the host's name as it was.
    EXPECT_THROW(lay->setName("Other"), ae::AfterEffectsAEGPException);
    EXPECT_EQ(hostLayer->name, "Clip \U0001D7D1 \u00e9");
    lay->setIs3d(true);
    EXPECT_NE(lay->flags() & AEGP_LayerFlag_LAYER_IS_3D, 0);
    lay->setIs3d(false);
    EXPECT_EQ(lay->flags() & AEGP_LayerFlag_LAYER_IS_3D, 0);
    EXPECT_FALSE(lay->isCamera());
    // A light layer is not a camera; only the layer added as a camera is.
    EXPECT_FALSE(layer(host.project().addLayer(*hostComp, "Light", hostsim::lightLayer))->isCamera());
    EXPECT_TRUE(layer(host.project().addCamera(*hostComp, "Camera"))->isCamera());
}

TEST_F(LayerTest, TheSourceItemGivesTheLayersOwnSize)
{
    // A layer with no source item yields null rather than throwing.
    EXPECT_EQ(layer()->sourceItem(), nullptr) << "a layer that shows no item";
    hostLayer->source = &host.project().addFootage("Plate", 1920, 800);
    const auto source = layer()->sourceItem();
    ASSERT_NE(source, nullptr);
    // The size is the footage's 1920 by 800, not the composition's.
    EXPECT_EQ(source->dimensions(), (utils::Dimensions{1920, 800}));
    EXPECT_EQ(source->id().id, hostLayer->source->id);
    host.log().failOn("AEGP_GetLayerSourceItem", A_Err_GENERIC);
    EXPECT_THROW(layer()->sourceItem(), ae::AfterEffectsAEGPException);
}

TEST_F(LayerTest, TheCompositionSizeIsTheCompositionsNotTheLayers)
{
    hostsim::Comp& small = host.project().addComp("Small", 640, 360, {1, 30});
    hostsim::Layer& plate = host.project().addLayer(small, "Plate");
    plate.source = &host.project().addFootage("Plate", 1920, 800);
    // The layer's composition size is the 640 by 360 of its own composition, even though its
    // source is 1920 by 800.
    EXPECT_EQ(item(small)->toComp()->getLayerByIndex(hostsim::layerIndex(plate))->compositionSize(),
              (utils::Dimensions{640, 360}));
    EXPECT_EQ(layer()->compositionSize(), (utils::Dimensions{1920, 1080}));
}

TEST_F(LayerTest, BothNameHandlesAreFreedWhenReadingFails)
{
    auto lay = layer();
    host.log().clear();
    host.log().nullOutOn("AEGP_LockMemHandle", 2); // the source name's lock yields no address
    EXPECT_THROW(lay->layerNames(), utils::NullReferenceException);
    const auto frees = host.log().calls("AEGP_FreeMemHandle");
    // Both handles are freed, even though reading failed on the second one.
    ASSERT_EQ(frees.size(), 2u);
    // The two frees name different handles: the layer name and the source name.
    EXPECT_NE(frees[0].args[0], frees[1].args[0]);
    EXPECT_EQ(host.ledger().outstanding("memory handle"), 0u);
    EXPECT_EQ(host.ledger().outstanding("memory handle lock"), 0u);
}

TEST_F(LayerTest, EffectsAreOwnedByTheLayersLifetime)
{
    hostComp->item->id = 3;
    hostLayer->id = 7;
    auto& type = host.declareEffect("Plain", {});
    for (int i = 0; i < 3; ++i) {
        host.addInstance(*hostLayer, type);
    }
    auto lay = layer();
    EXPECT_EQ(lay->numEffects(), 3);
    auto effect = lay->getEffect(2);
    // The text combines index 2, layer id 7 and item id 3.
    EXPECT_EQ(effect->id().toString(), "ID(index=2, layerID=ID(id=7, compItemID=/item-3))");
    EXPECT_EQ(effect->index(), 2);
    EXPECT_EQ(effect->layer(), lay);
    // Index 3 is past the three effects.
    EXPECT_THROW(lay->getEffect(3), ae::AfterEffectsAEGPException);
    // Only the effect fetched at index 2 holds a reference; the refused fetch left none.
    EXPECT_EQ(host.ledger().outstanding("effect reference"), 1u);

    lifetime.terminate();
    // Termination disposes that one effect reference, after which neither the effect nor the layer
    // gives up its handle.
    EXPECT_EQ(host.log().count("AEGP_DisposeEffect"), 1);
    EXPECT_THROW(effect->toHandle(), utils::IllegalStateException);
    EXPECT_THROW(lay->toHandle(), utils::IllegalStateException);
}

} // namespace
