// The hidden export streams kept in step with the track, over the simulated host and a real core
// tracker (a unit cube posed at frames 3, 4 and 6) with linked surface points on the cube's face:
// the "Export" group, the command, idle and current-frame synchronisations, and removal.
#include "SurfacePointFixture.h"

#include "TrackerHost.h"

#include "components/exports/Exports.h"

#include <climits>
#include <set>

namespace {

using namespace surface_point_test;
using components::exports::ExportResults;
using components::exports::ExportTrack;

// The track's hidden 2-D parameters; the idle-time test reads their positionY.
const params::ExportParameters::Track::Hidden2D& hiddenTrack()
{
    return params::ExportParameters::Track::Hidden2D::get();
}

// A linked point: its mode, orientation and slot.
struct Link {
    Mode mode;
    Orientation orientation;
};

class ExportSynchronization : public SurfacePointFixture {
protected:
    // The effect, tracked at 3, 4 and 6, with a linked export per entry of `links` on the picked point.
    hostsim::EffectInstance& linkedEffect(const std::vector<Link>& links)
    {
        // Links are set up in order, so each one takes the next lowest free slot, starting at 0.
        auto& fx = effect();
        point = pickOnFace(fx).point;
        for (const Link& link : links) {
            setup(fx, true, point, link.mode, link.orientation);
        }
        synchronize(fx); // the track's streams too
        return fx;
    }

    // The ids of every hidden stream in use: the track's two, then each link's.
    std::vector<params::ParamId> hiddenIds(hostsim::EffectInstance& fx)
    {
        // Track streams first, then each link's slot ids in the link map's order. Tests rely on
        // this order (the first ten ids, ids.back()).
        std::vector<params::ParamId> ids = ExportTrack::streamsToRemove();
        for (const auto& [layerId, link] : links(fx)) {
            // is3d alone decides between six ids and two; orientation does not change the count.
            const auto slot = ExportSurfacePoint::slotIds(link.paramIndex, link.is3d ? Mode::MODE_3D : Mode::MODE_2D);
            ids.insert(ids.end(), slot.begin(), slot.end());
        }
        return ids;
    }

    std::map<std::string, std::map<A_long, double>> keysOf(hostsim::EffectInstance& fx,
                                                           const std::vector<params::ParamId>& ids)
    {
        std::map<std::string, std::map<A_long, double>> out;
        for (const params::ParamId& id : ids) {
            // Keyed by the id's string, so results from separate calls can be compared directly.
            out[id.toString()] = keys(fx, id);
        }
        return out;
    }

    // Runs `body` with the effect's tracker inside a command at layer frame `frame`.
    template <class F>
    void withTracker(hostsim::EffectInstance& fx, F&& body, A_long frame = 0)
    {
        // frame defaults to 0; the current-frame test passes 4.
        inCommand(
            fx,
            [&](framework::effect::PFEffect& effect) {
                provider->useTracker(effect, [&](corvane::wn::Tracker& tracker) {
                    body(effect, tracker);
                    return 0;
                });
            },
            frame);
    }

    void synchronize(hostsim::EffectInstance& fx)
    {
        withTracker(fx, [](framework::effect::PFEffect& effect, corvane::wn::Tracker& tracker) {
            // The command form passes utils::attention, while the idle form below passes
            // framework::idleRequired with a kept view instead of the effect.
            ExportResults::synchronizeExports(utils::attention, effect, tracker);
        });
    }

    // The idle form, with a tracker over the results as they are now (read inside a command first).
    void synchronizeInIdleTime(hostsim::EffectInstance& fx)
    {
        // A storage filled with the tracker's present model matrices, so the tracker rebuilt at
        // idle sees the same results the command did.
        auto storage = std::make_shared<binding_test::RecordingStorage>();
        withTracker(fx, [&](framework::effect::PFEffect&, corvane::wn::Tracker& tracker) {
            for (const utils::Frame frame : corvane::wn::trackframesRangeList(tracker)) {
                storage->models[frame.frame] = tracker.modelMat(frame);
            }
        });
        provider->storage = storage;
        // The view is kept and the log cleared before the tick, so the log then holds only the
        // idle pass's calls.
        const auto view = keptView(fx);
        host.log().clear();
        onIdleTick([&] {
            utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
                // Built inside a temporary lifetime from the provider's parts and deserialised
                // state, and discarded when the lambda ends.
                corvane::wn::SolidWatchImpl tracker(provider->geo, provider->camera, provider->images, provider->masks,
                                                    storage, lifetime);
                tracker.deserialize(provider->state);
                ExportResults::synchronizeExports(framework::idleRequired, *view, tracker);
            });
        });
    }

    // Tracked at 4 and 5 only, as a narrower track would leave it.
    void shrinkTrack(hostsim::EffectInstance& fx)
    {
        inCommand(fx, [](framework::effect::PFEffect& effect) {
            // Clears every result, from INT_MIN to INT_MAX, before setting new ones.
            components::ResultsManager::get().remove(effect, ae::LayerFrame{utils::Frame{INT_MIN}}, ae::LayerFrame{utils::Frame{INT_MAX}});
            components::ResultsManager::ModelMats mats;
            mats.insertOrAssign(utils::Frame{4}, knownPose(4));
            // Frame 5 gets frame 6's known pose, so the new track covers frames 4 and 5 only.
            mats.insertOrAssign(utils::Frame{5}, knownPose(6));
            components::ResultsManager::get().setModelMats(effect, mats);
        });
    }

    // The picked point, shared by linkedEffect and the tests that build their own links.
    corvane::wn::SurfacePoint point{};
};

// An effect whose whole layout is the "Export" group.
class GroupEffect final : public plugintest::ScriptedEffect {
public:
    GroupEffect() : ScriptedEffect("ExportGroup")
    {
        // The layout is only the export group, so parameter indices are checked against nothing
        // else.
        layout = [](framework::EcwContainer& root) {
            ExportResults::layout(root, std::make_shared<components_test::TestProvider>());
        };
    }
};

class ExportGroup : public plugintest::EffectHost<GroupEffect> {};

TEST_F(ExportGroup, HoldsTheTrackSurfacePointAndGeometryGroupsCollapsedAtFirst)
{
    applyEffect();
    const A_long group = indexOf(params::ExportParameters::get().root);
    const hostsim::ParamDefinition& start = type->params.at(group);
    EXPECT_EQ(start.def.param_type, PF_Param_GROUP_START);
    EXPECT_EQ(start.name, "Export");
    EXPECT_EQ(start.def.flags & PF_ParamFlag_START_COLLAPSED, PF_ParamFlag_START_COLLAPSED);
    const A_long track = indexOf(params::ExportParameters::Track::get().root);
    const A_long surfacePoint = indexOf(params::ExportParameters::SurfacePoint::get().root);
    const A_long geometry = indexOf(params::ExportParameters::Geometry::get().root);
    EXPECT_EQ(track, group + 1);
    EXPECT_LT(track, surfacePoint);
    EXPECT_LT(surfacePoint, geometry);
    for (const A_long inner : {track, surfacePoint, geometry}) {
        EXPECT_EQ(type->params.at(inner).def.param_type, PF_Param_GROUP_START);
        EXPECT_EQ(type->params.at(inner).def.flags & PF_ParamFlag_START_COLLAPSED, 0);
    }
    // The three groups lie inside the export group, whose end follows the geometry group's.
    A_long end = group + 1;
    // Walks forward counting nested group starts and ends. When the outer group's end brings depth
    // to 0, end is left one past that end's index.
    for (int depth = 1; depth > 0; ++end) {
        const PF_ParamType kind = type->params.at(end).def.param_type;
        depth += kind == PF_Param_GROUP_START ? 1 : kind == PF_Param_GROUP_END ? -1 : 0;
    }
    EXPECT_LT(geometry, end);
}

TEST_F(ExportSynchronization, AfterTheTrackShrinksNoHiddenStreamKeepsAKeyOutsideIt)
{
    // A 3-D link in slot 0 and a 2-D link in slot 1: 2 track streams, plus 6, plus 2.
    auto& fx = linkedEffect({{Mode::MODE_3D, Orientation::NORMAL}, {Mode::MODE_2D, Orientation::OBJECT}});
    const std::vector<params::ParamId> ids = hiddenIds(fx);
    ASSERT_EQ(ids.size(), 2u + 6u + 2u);
    for (const auto& [id, frames] : keysOf(fx, ids)) {
        EXPECT_EQ(frames.size(), 4u) << id << ": frames 3 to 6";
    }
    // After shrinking to frames 4 and 5 and synchronising, every hidden stream must be keyed at
    // exactly 4 and 5, so the keys at 3 and 6 are deleted.
    shrinkTrack(fx);
    synchronize(fx);
    for (const auto& [id, frames] : keysOf(fx, ids)) {
        std::set<A_long> keyed;
        for (const auto& [frame, value] : frames) {
            keyed.insert(frame);
        }
        EXPECT_EQ(keyed, (std::set<A_long>{4, 5})) << id;
    }
}

// Without geometry, the command, current-frame and idle synchronisations all leave the hidden
// streams as they were.
TEST_F(ExportSynchronization, WithoutGeometryNoSynchronisationChangesAHiddenStream)
{
    auto& fx = linkedEffect({{Mode::MODE_3D, Orientation::OBJECT}});
    const std::vector<params::ParamId> ids = hiddenIds(fx);
    // Shrinks first, so any synchronisation that did run would visibly change the keys.
    shrinkTrack(fx);
    const auto before = keysOf(fx, ids);
    provider->geo->answerNone = true;
    synchronize(fx);
    withTracker(fx, [](framework::effect::PFEffect& effect, corvane::wn::Tracker& tracker) {
        ExportResults::synchronizeExportsInCurrentFrame(utils::attention, effect, tracker);
    });
    synchronizeInIdleTime(fx);
    EXPECT_EQ(keysOf(fx, ids), before);
}

// Idle synchronisation handles four groups in order: the track (2 streams), then the links (6, 2
// and 6). Each group is removed by one script pass and then rewritten with one key batch per
// stream.
TEST_F(ExportSynchronization, InIdleTimeEachGroupIsRemovedInOnePassAndRewrittenAtOnce)
{
    auto& fx = linkedEffect({{Mode::MODE_3D, Orientation::NORMAL},
                             {Mode::MODE_2D, Orientation::NORMAL},
                             {Mode::MODE_3D, Orientation::OBJECT}});
    const std::vector<params::ParamId> ids = hiddenIds(fx);
    const auto byCommand = keysOf(fx, ids);
    synchronizeInIdleTime(fx);

    // A pass ends with its script; each stream's rewrite commits one batch of keys.
    std::vector<std::string> steps;
    for (const hostsim::Call& call : host.log().calls()) {
        if (call.name == "AEGP_ExecuteScript") {
            steps.push_back("pass");
        } else if (call.name == "AEGP_EndAddKeyframes") {
            steps.push_back("write");
        }
    }
    std::vector<std::string> expected;
    for (const int streams : {2, 6, 2, 6}) {
        expected.push_back("pass");
        expected.insert(expected.end(), static_cast<std::size_t>(streams), "write");
    }
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(host.log().calls("AEGP_DoCommand").size(), 4u);
    // 16 streams times 4 frames gives 64 keys, plus 4 selections, for 68.
    EXPECT_EQ(host.log().calls("AEGP_CollectionPushBack").size(), 4u * (2 + 6 + 2 + 6) + 4u)
        << "every key of frames 3 to 6, and the effect selected after each pass";
    EXPECT_EQ(keysOf(fx, ids), byCommand) << "the same keys as the command form writes";
}

// At idle, 2-D y values are counted from the top of the layer's source. With an 800-pixel plate
// they equal the command form's values. Without a source, the composition's 1080 is used, so every
// y is 1080 − 800 = 280 greater.
TEST_F(ExportSynchronization, InIdleTimeTwoDValuesAreMeasuredFromTheTopOfTheLayersOwnSource)
{
    auto& fx = effect();
    // The layer shows a plate 800 pixels high in the 1080 composition.
    layer->source = &host.project().addFootage("Plate", 1920, 800);
    layer->height = 800;
    point = pickOnFace(fx).point;
    setup(fx, true, point, Mode::MODE_2D, Orientation::NORMAL);
    synchronize(fx);
    const std::vector<params::ParamId> ids = hiddenIds(fx);
    const auto byCommand = keysOf(fx, ids);
    ASSERT_EQ(byCommand.at(hiddenTrack().positionY.toString()).size(), 4u);

    synchronizeInIdleTime(fx);
    EXPECT_EQ(keysOf(fx, ids), byCommand);

    layer->source = nullptr; // no item shown: the composition's height
    synchronizeInIdleTime(fx);
    const auto byComposition = keysOf(fx, ids);
    // The track's Y and ids.back(), the 2-D link's last hidden stream.
    for (const params::ParamId& id : {hiddenTrack().positionY, ids.back()}) {
        for (const auto& [frame, value] : byComposition.at(id.toString())) {
            EXPECT_NEAR(value - byCommand.at(id.toString()).at(frame), 280.0, 1e-3) << id.toString() << frame;
        }
    }
}

TEST_F(ExportSynchronization, TheCurrentFrameReplacesItsKeysAndSkipsOnlyAPointWithoutAPlacement)
{
    auto& fx = linkedEffect({{Mode::MODE_3D, Orientation::NORMAL}, {Mode::MODE_2D, Orientation::OBJECT}});
    const auto written = keysOf(fx, hiddenIds(fx));
    // A third link whose point lies past the geometry: it has no placement at any frame.
    components::SurfacePointsLinks::Entry broken{5, point, true, true};
    broken.surfacePoint.surfacePoint.pointIds[0] = 9999;
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        components::linksManager(effect).surfacePointsLinks().links().put(
            components::SurfacePointsLinks::Companion::toDynamic(ae::aegp::Layer::ID{999, {comp->item->id}}),
            components::SurfacePointsLinks::Companion::toDynamic(broken));
    });
    const std::vector<params::ParamId> ids = hiddenIds(fx);
    // 16 ids: indices 10 to 15 are the broken link's six streams.
    ASSERT_EQ(ids.size(), 2u + 6u + 2u + 6u);
    for (const params::ParamId& id : ids) {
        // Plants 12345 at frame 4 and 333 at frame 3 on every stream. On the first ten streams
        // these overwrite existing keys, so there are still four.
        key(fx, id, 4, 12345);
        key(fx, id, 3, 333);
    }
    withTracker(
        fx,
        [](framework::effect::PFEffect& effect, corvane::wn::Tracker& tracker) {
            ExportResults::synchronizeExportsInCurrentFrame(utils::attention, effect, tracker);
        },
        4);
    const auto after = keysOf(fx, ids);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string id = ids[i].toString();
        SCOPED_TRACE(id);
        const std::map<A_long, double>& frames = after.at(id);
        EXPECT_EQ(frames.at(3), 333.0) << "another frame keeps its key";
        // The first ten are the track and the two working links, all rewritten at frame 4 only.
        if (i < 10) {
            ASSERT_EQ(frames.size(), 4u) << "no second key at frame 4";
            EXPECT_NEAR(frames.at(4), written.at(id).at(4), 1e-3) << "the value the whole track gave";
        } else {
            // The broken link keeps exactly the two keys planted above.
            EXPECT_EQ(frames, (std::map<A_long, double>{{3, 333.0}, {4, 12345.0}})) << "skipped";
        }
    }
}

// remove() deletes keys in the range from each track stream, then from each link stream, and
// selects the effect (-1) after the track and after the last link stream. A reversed range deletes
// nothing but still makes both selections.
TEST_F(ExportSynchronization, RemovalDeletesTheRangeOnTheTrackThenOnTheLinksSelectingTheEffectAfterEach)
{
    auto& fx = linkedEffect({{Mode::MODE_2D, Orientation::NORMAL}});
    const std::vector<params::ParamId> ids = hiddenIds(fx);
    const struct {
        A_long from, to;
        std::set<A_long> left;
    } cases[] = {{4, 5, {3, 6}}, {5, 4, {3, 4, 5, 6}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        // Restores all four keys, since the previous case deleted some.
        synchronize(fx);
        host.log().clear();
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            ExportResults::remove(utils::attention, effect, ae::LayerFrame{utils::Frame{c.from}}, ae::LayerFrame{utils::Frame{c.to}});
        });
        for (const auto& [id, frames] : keysOf(fx, ids)) {
            std::set<A_long> keyed;
            for (const auto& [frame, value] : frames) {
                keyed.insert(frame);
            }
            EXPECT_EQ(keyed, c.left) << id;
        }
        // Each deletion with its parameter; a selection of the effect as -1.
        const auto steps = streamCalls({"AEGP_DeleteKeyframe", "AEGP_SetSelection"});
        std::vector<std::pair<std::string, A_long>> expected;
        // Deletions per stream: 2 for 4..5, 0 for the reversed 5..4.
        const std::size_t perStream = 4 - c.left.size();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            expected.insert(expected.end(), perStream, {"AEGP_DeleteKeyframe", indexOf(ids[i])});
            // i == 1 is the track's last stream. With a single link, the final stream gives the
            // only other selection.
            if (i == 1 || i + 1 == ids.size()) {
                expected.emplace_back("AEGP_SetSelection", -1);
            }
        }
        EXPECT_EQ(steps, expected);
    }
}

} // namespace
