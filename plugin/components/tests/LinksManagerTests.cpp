// The links of exported surface points in an effect's persistent data: their stored form, their
// decoding, and the same links read inside a command and outside one.
#include "ComponentsHost.h"

#include "components/LinksManager.h"

#include "framework/effect/AEGPEffect.h"
#include "utils/DynamicJson.h"
#include "utils/HashCode.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using components::linksManager;
using components::LinksManager;
using components::SurfacePointsLinks;
using Entry = SurfacePointsLinks::Entry;
using Companion = SurfacePointsLinks::Companion;

// A surface point from three barycentric weights and the ids of its three geometry points.
corvane::wn::SurfacePoint surfacePoint(float a, float b, float c, std::uint32_t i, std::uint32_t j, std::uint32_t k)
{
    corvane::wn::SurfacePoint point;
    point.surfacePoint.barycentric = {a, b, c};
    point.surfacePoint.pointIds[0] = i;
    point.surfacePoint.pointIds[1] = j;
    point.surfacePoint.pointIds[2] = k;
    return point;
}

// The example link: layer 12 of composition item 3, slot 0, a 3-D layer following the normal.
const ae::aegp::Layer::ID exampleLayer{12, {3}};
// Fields in order: param index 0, the surface point, is3d, isNormal.
const Entry exampleEntry{0, surfacePoint(0.2f, 0.3f, 0.5f, 7, 8, 9), true, true};

// The decoded links in their order.
using LinkList = std::vector<std::pair<ae::aegp::Layer::ID, Entry>>;
// Copying keeps the map's iteration order, so comparing lists also checks order.
LinkList listOf(const SurfacePointsLinks::Links& links)
{
    return LinkList(links.begin(), links.end());
}

// String primitives are the keys of the effect's persistent data maps.
utils::Dynamic::Primitive text(const char* value)
{
    return utils::Dynamic::Primitive::ofString(value);
}

TEST(SurfacePointsLinksEntry, EqualsHashesAndPrintsByItsFourFields)
{
    // Each differs from the example in exactly one field, in field order.
    const Entry other[] = {
        {1, exampleEntry.surfacePoint, true, true},
        {0, surfacePoint(0.2f, 0.3f, 0.5f, 7, 8, 10), true, true},
        {0, exampleEntry.surfacePoint, false, true},
        {0, exampleEntry.surfacePoint, true, false},
    };
    EXPECT_EQ(exampleEntry, (Entry{0, surfacePoint(0.2f, 0.3f, 0.5f, 7, 8, 9), true, true}));
    for (const Entry& entry : other) {
        EXPECT_NE(entry, exampleEntry) << entry.toString();
    }

    // 31-fold in field order, true counting 1 and false 0.
    const auto fold = [](const Entry& e) {
        // Unsigned arithmetic makes the overflow of repeated 31-fold products wrap with defined
        // behaviour. The result is then cast back to a signed hash.
        std::uint32_t h = static_cast<std::uint32_t>(e.paramIndex);
        h = h * 31u + static_cast<std::uint32_t>(e.surfacePoint.hashCode());
        h = h * 31u + (e.is3d ? 1u : 0u);
        return static_cast<std::int32_t>(h * 31u + (e.isNormal ? 1u : 0u));
    };
    EXPECT_EQ(exampleEntry.hashCode(), fold(exampleEntry));
    EXPECT_EQ(other[3].hashCode(), fold(other[3]));
    // A negative param index enters the fold by its bit pattern.
    EXPECT_EQ(Entry({-5, exampleEntry.surfacePoint, false, false}).hashCode(),
              fold(Entry{-5, exampleEntry.surfacePoint, false, false}));

    // The surface point prints only its type name, not its values.
    EXPECT_EQ((Entry{4, exampleEntry.surfacePoint, true, false}).toString(),
              "Entry(paramIndex=4, surfacePoint=SurfacePoint(surfacePoint=wn_SurfacePoint), is3d=true, "
              "isNormal=false)");
}

TEST(SurfacePointsLinksForm, TheExampleIsStoredWithItsKeysInOrderAndDecodesBack)
{
    // Key and value are each Dynamic maps with fixed key order: id, then compItemID for the layer,
    // and paramIndex, surfacePoint, is3d, isNormal for the entry. The zero param index shows as a
    // primitive with no value member.
    SurfacePointsLinks links{utils::Dynamic::Map()};
    links.links().put(Companion::toDynamic(exampleLayer), Companion::toDynamic(exampleEntry));
    EXPECT_EQ(utils::toJsonText(utils::encodeUntagged(links.links())),
              R"({"content":[)"
              R"({"type":"io.corvane.utils.Dynamic.Map","content":[)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","string":"id"},)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","int":12},)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","string":"compItemID"},)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","int":3}]},)"
              R"({"type":"io.corvane.utils.Dynamic.Map","content":[)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","string":"paramIndex"},)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive"},)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","string":"surfacePoint"},)"
              R"({"type":"io.corvane.utils.Dynamic.Map","content":[)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","string":"geoPointIdxs"},)"
              R"({"type":"io.corvane.utils.Dynamic.Array","content":[)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","int":7},)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","int":8},)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","int":9}]},)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","string":"barycentricCoordinates"},)"
              R"({"type":"io.corvane.utils.Dynamic.Array","content":[)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","float":0.2},)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","float":0.3},)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","float":0.5}]}]},)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","string":"is3d"},)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","bool":true},)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","string":"isNormal"},)"
              R"({"type":"io.corvane.utils.Dynamic.Primitive","bool":true}]}]})");
    const SurfacePointsLinks::Links decoded = links.toMap();
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded.begin()->first, exampleLayer);
    EXPECT_EQ(decoded.begin()->second, exampleEntry);
}

TEST(SurfacePointsLinksForm, AnyLinkReadsBackAsItWasWritten)
{
    // Point indices beyond the signed range, and two booleans that differ.
    const Entry high{2, surfacePoint(1, 0, 0, 0xFFFFFFFEu, 0x80000000u, 0x7FFFFFFFu), true, false};
    SurfacePointsLinks links{utils::Dynamic::Map()};
    links.links().put(Companion::toDynamic(exampleLayer), Companion::toDynamic(high));
    const utils::Dynamic::Array stored = links.links()
                                             .get(Companion::toDynamic(exampleLayer))
                                             ->toMap()
                                             .get(Companion::surfacePointKey())
                                             ->toMap()
                                             .get(Companion::geoPointIdxsKey())
                                             ->toArray();
    // Stored as a signed int, 0xFFFFFFFE reads as -2, and decoding must turn it back into the
    // unsigned id.
    EXPECT_EQ(stored.get(0).toPrimitive().intValue(), -2) << "the bit pattern as a signed integer";
    EXPECT_EQ(links.toMap().begin()->second, high);
}

TEST(SurfacePointsLinksForm, OfTwoKeysNamingOneLayerTheLaterWins)
{
    SurfacePointsLinks links{utils::Dynamic::Map()};
    const ae::aegp::Layer::ID other{5, {3}};
    // The same ids, with a text the decoding does not read: another key of the map.
    utils::Dynamic::Map sameLayer;
    // The extra text makes this a different Dynamic key, so the stored map holds three entries.
    // Decoding reads only the ints, so two of them name layer 12.
    sameLayer.put(Companion::idKey(), utils::Dynamic::Primitive(utils::PrimitiveFields{"twin", 12, 0, 0.0f, false}));
    sameLayer.put(Companion::compItemIDKey(), utils::Dynamic::Primitive::ofInt(3));
    const Entry later{7, exampleEntry.surfacePoint, false, false};
    links.links().put(Companion::toDynamic(exampleLayer), Companion::toDynamic(exampleEntry));
    links.links().put(Companion::toDynamic(other), Companion::toDynamic(exampleEntry));
    links.links().put(sameLayer, Companion::toDynamic(later));
    const SurfacePointsLinks::Links decoded = links.toMap();
    ASSERT_EQ(decoded.size(), 2u);
    // The later value replaces the earlier one, but the layer keeps the place its first key had.
    EXPECT_EQ(decoded.begin()->first, exampleLayer) << "in its first place";
    EXPECT_EQ(decoded.begin()->second, later);
    EXPECT_EQ(std::next(decoded.begin())->first, other);
}

TEST(SurfacePointsLinksForm, ALinkThatCannotBeDecodedFailsTheWhole)
{
    // Each spoils a copy of the example's value (or its key) after a good link.
    const struct {
        const char* name;
        std::function<void(utils::Dynamic::Map& key, std::optional<utils::Dynamic>& value)> spoil;
    } cases[] = {
        {"a value without \"isNormal\"", [](auto&, auto& value) { value->toMap().remove(Companion::isNormalKey()); }},
        {"a key without \"compItemID\"", [](auto& key, auto&) { key.remove(Companion::compItemIDKey()); }},
        {"no value", [](auto&, auto& value) { value.reset(); }},
        {"two point indices",
         [](auto&, auto& value) {
             value->toMap()
                 .get(Companion::surfacePointKey())
                 ->toMap()
                 .get(Companion::geoPointIdxsKey())
                 ->toArray()
                 .content()
                 .pop_back();
         }},
        {"a member of another kind",
         [](auto&, auto& value) { value->toMap().put(Companion::is3dKey(), utils::Dynamic::Map()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePointsLinks links{utils::Dynamic::Map()};
        links.links().put(Companion::toDynamic(ae::aegp::Layer::ID{1, {3}}), Companion::toDynamic(exampleEntry));
        utils::Dynamic::Map key = Companion::toDynamic(exampleLayer).toMap();
        std::optional<utils::Dynamic> value = Companion::toDynamic(exampleEntry);
        c.spoil(key, value);
        // In "no value" the key is stored with an empty value.
        links.links().put(key, value);
        EXPECT_THROW(links.toMap(), utils::Exception);
    }
}

class Links : public components_test::ComponentsHost {
protected:
    // The instance's persistent data inside a command.
    utils::Dynamic::Map extraOf(hostsim::EffectInstance& fx)
    {
        std::optional<utils::Dynamic::Map> extra;
        inCommand(fx, [&](framework::effect::PFEffect& effect) { extra = effect.extra(); });
        // A copy of the data as it stood inside the command.
        return *extra;
    }

    // The links read on an idle tick, for the instance found again outside any command.
    LinkList readOutside(hostsim::EffectInstance& fx)
    {
        std::optional<framework::effect::AEGPEffectConstructorArgs> kept;
        // The kept constructor arguments let the effect be found again after the command ends.
        inCommand(fx, [&](framework::effect::PFEffect& effect) { kept.emplace(framework::effect::sublimate(effect)); });
        LinkList links;
        onIdleTick([&] {
            utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
                // ASSERT_TRUE here returns only from the lambda.
                const auto effect = framework::effect::getEffect(*kept, lifetime);
                ASSERT_TRUE(effect);
                const LinksManager manager = linksManager(**effect);
                // Mutable access needs a command, while reading the links does not.
                EXPECT_THROW(manager.surfacePointsLinks(), utils::IllegalStateException) << "no changes outside";
                links = listOf(manager.links());
            });
        });
        return links;
    }

    void addExample(hostsim::EffectInstance& fx)
    {
        inCommand(fx, [](framework::effect::PFEffect& effect) {
            linksManager(effect).surfacePointsLinks().links().put(Companion::toDynamic(exampleLayer),
                                                                  Companion::toDynamic(exampleEntry));
        });
    }

    static LinkList example() { return {{exampleLayer, exampleEntry}}; }
};

TEST_F(Links, AManagerInsideACommandMakesAnEmptyLinksMap)
{
    auto& fx = applyEffect();
    inCommand(fx, [](framework::effect::PFEffect& effect) {
        // Until a manager is made, the persistent data has no container.
        EXPECT_FALSE(effect.extra().containsKey(text("ExportResultsLinksManager")));
        const LinksManager manager = linksManager(effect);
        EXPECT_TRUE(manager.links().empty());
    });
    const utils::Dynamic::Map extra = extraOf(fx);
    const std::optional<utils::Dynamic> container = extra.get(text("ExportResultsLinksManager"));
    ASSERT_TRUE(container);
    // Making the manager inside a command stores an empty links map, which a later command still
    // sees.
    EXPECT_EQ(container->toMap().get(text("surfacePointsLinks")), utils::Dynamic(utils::Dynamic::Map()));
}

TEST_F(Links, TheLinksAreTheSameInsideAndOutsideCommandsAndAfterAReopen)
{
    auto& fx = applyEffect();
    addExample(fx);
    inCommand(fx,
              [](framework::effect::PFEffect& effect) { EXPECT_EQ(listOf(linksManager(effect).links()), example()); });
    EXPECT_EQ(readOutside(fx), example());
    // Saving flattens the sequence data and sets the instance up again from the flat form.
    reopenInNewRun("LinksReopened.ChildRun");
    inCommand(fx,
              [](framework::effect::PFEffect& effect) { EXPECT_EQ(listOf(linksManager(effect).links()), example()); });
}

// A separate fixture name, so the child process can run this test alone.
class LinksReopened : public Links {};

// Runs only as the child of the test above.
TEST_F(LinksReopened, ChildRun)
{
    // In the ordinary run there is no saved project to open.
    if (!openSavedProject()) {
        GTEST_SKIP() << "runs in the child process of the reopening test";
    }
    auto& fx = *comp->layers.at(0)->effects.at(0);
    EXPECT_EQ(readOutside(fx), example());
    inCommand(fx,
              [](framework::effect::PFEffect& effect) { EXPECT_EQ(listOf(linksManager(effect).links()), example()); });
}

TEST_F(Links, OutsideACommandAGenericCallWithoutDataFails)
{
    auto& fx = applyEffect();
    addExample(fx);
    std::optional<framework::effect::AEGPEffectConstructorArgs> kept;
    inCommand(fx, [&](framework::effect::PFEffect& effect) { kept.emplace(framework::effect::sublimate(effect)); });
    // Without its sequence data the effect's generic command fails and hands nothing back.
    const PF_Handle data = fx.sequenceData;
    // With the handle taken away, the generic call made by links() has no data to answer with.
    fx.sequenceData = nullptr;
    onIdleTick([&] {
        utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
            const auto effect = framework::effect::getEffect(*kept, lifetime);
            ASSERT_TRUE(effect);
            EXPECT_THROW(linksManager(**effect).links(), utils::NullReferenceException);
        });
    });
    // The handle is put back so the instance holds its data again after the test.
    fx.sequenceData = data;
}

} // namespace
