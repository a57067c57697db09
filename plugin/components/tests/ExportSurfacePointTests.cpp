// Surface-point nulls, linked through the hidden slots or carrying copied keys, against the cube's
// known poses.
#include "SurfacePointFixture.h"

#include "components/SurfacePointsLinks.h"
#include "utils/Exceptions.h"

#include <cmath>

namespace {

using namespace surface_point_test;
using components::SurfacePointsLinks;

// Converts between radians and degrees in expectedObjectPlacement and thirdAxis; the same constant
// on both sides keeps the round trip consistent.
constexpr double pi = 3.14159265358979323846;

// Widens each char to one char16_t, so the result is right for ASCII text only; the expected
// expressions built below are all ASCII.
std::u16string ascii16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The keys at frames 3 to 6 of the six parameters of a 3-D placement, in the slot's order.
using Placements = std::map<A_long, std::vector<double>>;

class ExportSurfacePointTest : public SurfacePointFixture {
protected:
    // The object placement at a tracked frame, from the pose's own angles and M·p: degrees (x, -y, -z),
    // position (x, -y, -z).
    static std::vector<double> expectedObjectPlacement(A_long frame, const Eigen::Vector4d& onModel)
    {
        // The picked point in the tracker's world at this frame: the known pose matrix times the
        // homogeneous model point (w = 1).
        const Eigen::Vector4d q = eigen(knownPose(frame)) * onModel;
        const math::Vec3F r = knownAngles(frame);
        const double degrees = 180.0 / pi;
        // The host's Y and Z run opposite to the tracker's, so those angles and coordinates are
        // negated and X is kept. For example, a pose turned 0.1 rad about Y gives about -5.73 in
        // the second entry.
        return {r.x() * degrees, -r.y() * degrees, -r.z() * degrees, q.x(), -q.y(), -q.z()};
    }

    // Builds one row per frame by walking children() in order and appending each child's key, so a
    // row's entries follow children()'s order (rotation X, Y, Z, then position X, Y, Z), the same
    // layout as expectedObjectPlacement. A frame keyed on only some children gets a short row,
    // which the size-6 check in the 3-D test catches.
    Placements slotKeys(hostsim::EffectInstance& fx, std::int32_t slot)
    {
        Placements out;
        for (const std::string& child : children()) {
            for (const auto& [frame, value] : keys(fx, slotId(slot, child))) {
                out[frame].push_back(value);
            }
        }
        return out;
    }
};

// Three linked exports get slots 0, 1 and 2 in creation order, and their names are numbered
// separately for each orientation. A deleted null's slot is freed only by the next linked export
// and is then reused as the lowest free slot.
TEST_F(ExportSurfacePointTest, LinkedExportsTakeTheLowestFreeSlotAndNumberTheirNamesPerOrientation)
{
    auto& fx = effect();
    const PickedPoint picked = pickOnFace(fx);
    setup(fx, true, picked.point, Mode::MODE_3D, Orientation::NORMAL);
    // A second identical export cannot reuse "1", so it becomes "(normal) 2".
    setup(fx, true, picked.point, Mode::MODE_3D, Orientation::NORMAL);
    // A 2-D export makes a null without the 3-D flag, which the check at the end of this block
    // confirms.
    setup(fx, true, picked.point, Mode::MODE_2D, Orientation::OBJECT);
    hostsim::Layer* first = layerNamed("Surface Point SW (normal) 1");
    hostsim::Layer* second = layerNamed("Surface Point SW (normal) 2");
    hostsim::Layer* object = layerNamed("Surface Point SW (object) 1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(first->isNull);
    EXPECT_NE(first->flags & AEGP_LayerFlag_LAYER_IS_3D, 0);
    EXPECT_EQ(object->flags & AEGP_LayerFlag_LAYER_IS_3D, 0);

    // Re-reads the link record on every call, so each comparison sees the state after the latest
    // setup.
    const auto slots = [&] {
        std::map<A_long, std::int32_t> out;
        for (const auto& [id, entry] : links(fx)) {
            out[id.id] = entry.paramIndex;
        }
        return out;
    };
    EXPECT_EQ(slots(), (std::map<A_long, std::int32_t>{{first->id, 0}, {second->id, 1}, {object->id, 2}}));

    // Deleting slot 0's null frees slot 0 for the next linked export, not for a copied one.
    const A_long firstId = first->id;
    // Removing the layer leaves its link record in place. The copied export that follows does not
    // touch the links, so slot 0 stays taken until a linked export runs.
    host.project().removeLayer(*first);
    setup(fx, false, picked.point, Mode::MODE_3D, Orientation::NORMAL);
    EXPECT_EQ(slots().at(firstId), 0) << "kept until the next linked export";
    // This linked export drops the stale link and takes slot 0, the lowest free slot. Its name
    // ends in 2 because "(object) 1" still exists.
    setup(fx, true, picked.point, Mode::MODE_3D, Orientation::OBJECT);
    hostsim::Layer* reused = layerNamed("Surface Point SW (object) 2");
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(slots(), (std::map<A_long, std::int32_t>{{second->id, 1}, {object->id, 2}, {reused->id, 0}}));
}

// The record stored under a linked null's id is a map with its keys in a fixed order. Its
// surfacePoint member holds the picked point's three geometry indices and three barycentric
// weights, in the same order as the point itself.
TEST_F(ExportSurfacePointTest, TheLinkRecordHoldsTheSlotThePointAndTheModesInThisOrder)
{
    auto& fx = effect();
    const PickedPoint picked = pickOnFace(fx);
    setup(fx, true, picked.point, Mode::MODE_2D, Orientation::OBJECT);
    hostsim::Layer* null = layerNamed("Surface Point SW (object) 1");
    ASSERT_NE(null, nullptr);
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        const utils::Dynamic::Map map = components::linksManager(effect).surfacePointsLinks().links();
        // The lookup key is the layer id converted by the same Companion that writes the record,
        // so both sides encode it alike.
        const std::optional<utils::Dynamic> value = map.get(SurfacePointsLinks::Companion::toDynamic(idOf(*null)));
        ASSERT_TRUE(value);
        std::vector<std::string> keys;
        for (const auto& [key, member] : value->toMap()) {
            keys.push_back(key.toPrimitive().string());
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"paramIndex", "surfacePoint", "is3d", "isNormal"}));
        const utils::Dynamic::Map record = value->toMap();
        // Reads a member whose presence the key-order check above has already shown.
        const auto member = [&](const char* key) { return *record.get(utils::Dynamic::Primitive::ofString(key)); };
        EXPECT_EQ(member("paramIndex").toPrimitive(), utils::Dynamic::Primitive::ofInt(0));
        EXPECT_EQ(member("is3d").toPrimitive(), utils::Dynamic::Primitive::ofBool(false));
        EXPECT_EQ(member("isNormal").toPrimitive(), utils::Dynamic::Primitive::ofBool(false));
        const utils::Dynamic::Map point = member("surfacePoint").toMap();
        std::vector<std::string> pointKeys;
        for (const auto& [key, part] : point) {
            pointKeys.push_back(key.toPrimitive().string());
        }
        EXPECT_EQ(pointKeys, (std::vector<std::string>{"geoPointIdxs", "barycentricCoordinates"}));
        const wn_SurfacePoint& sp = picked.point.surfacePoint;
        const utils::Dynamic::Array indices = point.get(utils::Dynamic::Primitive::ofString("geoPointIdxs"))->toArray();
        const utils::Dynamic::Array weights =
            point.get(utils::Dynamic::Primitive::ofString("barycentricCoordinates"))->toArray();
        // Weights are compared as exact floats, so the record must store them without any
        // conversion that changes a bit.
        const float expectedWeights[] = {sp.barycentric.x, sp.barycentric.y, sp.barycentric.z};
        ASSERT_EQ(indices.size(), 3u);
        ASSERT_EQ(weights.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            // Index i of the stored arrays must match pointIds[i] and barycentric component i, so
            // the order is part of the format.
            EXPECT_EQ(indices.get(i).toPrimitive(),
                      utils::Dynamic::Primitive::ofInt(static_cast<std::int32_t>(sp.pointIds[i])));
            EXPECT_EQ(weights.get(i).toPrimitive(), utils::Dynamic::Primitive::ofFloat(expectedWeights[i]));
        }
    });
}

// With slots 0 to 99 held by links to live layers, a linked export throws before it creates a
// layer. A copied export, which takes no slot, still succeeds.
TEST_F(ExportSurfacePointTest, OneHundredLiveLinksRefuseTheNextLinkedExportButNotACopiedOne)
{
    auto& fx = effect();
    const PickedPoint picked = pickOnFace(fx);
    std::vector<hostsim::Layer*> linked;
    // Real layers, so every link points at a live layer; a link to a removed layer would count as
    // stale, and its slot would be freed as in the first test.
    for (int i = 0; i < 100; ++i) {
        linked.push_back(&host.project().addLayer(*comp, "Linked " + std::to_string(i)));
    }
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        const utils::Dynamic::Map map = components::linksManager(effect).surfacePointsLinks().links();
        for (std::int32_t slot = 0; slot < 100; ++slot) {
            // Each entry's slot equals its position, so slots 0 through 99 are all in use.
            map.put(SurfacePointsLinks::Companion::toDynamic(idOf(*linked[static_cast<std::size_t>(slot)])),
                    SurfacePointsLinks::Companion::toDynamic(SurfacePointsLinks::Entry{slot, picked.point, true, true}));
        }
    });
    const std::size_t layers = comp->layers.size();
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        provider->useTracker(effect, [&](corvane::wn::Tracker& tracker) {
            try {
                ExportSurfacePoint::get().setupLinkedExportedSurfacePointLayer(effect, picked.point, Mode::MODE_2D,
                                                                               Orientation::NORMAL, tracker);
                // Reached only when setup returns without throwing, meaning a slot past 99 was
                // handed out.
                ADD_FAILURE() << "a 101st link was made";
            } catch (const utils::IllegalStateException& e) {
                // The message is compared verbatim, so any change to its wording fails here.
                EXPECT_STREQ(e.what(), "There is too many exported linked points.");
            }
            return 0;
        });
    });
    // An unchanged layer count shows the refusal comes before any null is added to the
    // composition.
    EXPECT_EQ(comp->layers.size(), layers) << "no layer";
    // A copied export uses no slot, so the limit does not apply to it.
    setup(fx, false, picked.point, Mode::MODE_3D, Orientation::NORMAL);
    EXPECT_NE(layerNamed("Surface Point SW (normal) 1"), nullptr);
}

// A linked null's streams hold expressions that read its slot's hidden streams. A 3-D null
// combines Position X, Y and Z and has one expression for each rotation axis. A 2-D null's
// position reads only X and Y, and its rotation has no expression.
TEST_F(ExportSurfacePointTest, LinkedNullsReadTheirSlotThroughExpressions)
{
    auto& fx = effect();
    const PickedPoint picked = pickOnFace(fx);
    setup(fx, true, picked.point, Mode::MODE_3D, Orientation::NORMAL);
    setup(fx, true, picked.point, Mode::MODE_2D, Orientation::NORMAL);
    const hostsim::Layer* threeD = layerNamed("Surface Point SW (normal) 1");
    const hostsim::Layer* twoD = layerNamed("Surface Point SW (normal) 2");
    ASSERT_NE(threeD, nullptr);
    ASSERT_NE(twoD, nullptr);
    // Formats the expression reference to one child stream of a slot, as the fixture's reference()
    // writes it.
    const auto r = [&](std::int32_t slot, const std::string& child) { return reference(slotId(slot, child)); };
    const std::map<AEGP_LayerStream, std::string> expected3D = {
        {AEGP_LayerStream_POSITION, "x = " + r(0, "Position X") + ";\ny = " + r(0, "Position Y") + ";\nz = " +
                                        r(0, "Position Z") + ";\n[x, y, z]"},
        {AEGP_LayerStream_ROTATE_X, r(0, "Rotation X")},
        {AEGP_LayerStream_ROTATE_Y, r(0, "Rotation Y") + std::string(28, ' ')},
        {AEGP_LayerStream_ROTATION, r(0, "Rotation Z")},
    };
    for (const auto& [number, text] : expected3D) {
        SCOPED_TRACE(number);
        EXPECT_EQ(threeD->streams.at(number).expression, ascii16(text));
    }
    EXPECT_EQ(twoD->streams.at(AEGP_LayerStream_POSITION).expression,
              ascii16("x = " + r(1, "Position X") + ";\ny = " + r(1, "Position Y") + ";\n[x, y]"));
    // The stream must still exist (at() throws otherwise), but a 2-D null leaves its expression
    // empty.
    EXPECT_TRUE(twoD->streams.at(AEGP_LayerStream_ROTATION).expression.empty());
}

// The third axis, in the tracker's world, of the rotation that a placement's host angles stand for
// (degrees; the host negates Y and Z): the axis that a NORMAL placement lays along the surface normal.
Eigen::Vector3d thirdAxis(double rx, double ry, double rz)
{
    // Builds R = Rx(rx)·Ry(-ry)·Rz(-rz), undoing the host's sign flips so R is in the tracker's
    // frame. Column 2 is where R sends the unit Z axis. For example, rx = 90 with ry = rz = 0
    // gives (0, -1, 0).
    const double radians = pi / 180.0;
    const Eigen::Matrix3d r = (Eigen::AngleAxisd(rx * radians, Eigen::Vector3d::UnitX()) *
                               Eigen::AngleAxisd(-ry * radians, Eigen::Vector3d::UnitY()) *
                               Eigen::AngleAxisd(-rz * radians, Eigen::Vector3d::UnitZ()))
                                  .toRotationMatrix();
    return r.col(2);
}

// Against the clip's known poses as the composition shows them: the footage's frame f at the layer's
// start plus f, whether the layer starts at 0 or a second later.
TEST_F(ExportSurfacePointTest, ThreeDPlacementsFollowThePointOnTheTrackedModel)
{
    // Covers two orientations times two layer starts. Each round makes a linked export (slot 0)
    // and a copied export of the same point, so the copied null is numbered 2.
    for (const Orientation orientation : {Orientation::OBJECT, Orientation::NORMAL})
        for (const A_long startFrames : {0, 30}) {
            const bool isObject = orientation == Orientation::OBJECT;
            SCOPED_TRACE(isObject ? "object" : "normal");
            SCOPED_TRACE(startFrames);
            auto& fx = effect();
            // Moves the layer's start. With 30, each clip frame appears 30 composition frames
            // later, which the key-time checks below expect.
            layer->offset = {startFrames, 30};
            const PickedPoint picked = pickOnFace(fx);
            setup(fx, true, picked.point, Mode::MODE_3D, orientation);
            setup(fx, false, picked.point, Mode::MODE_3D, orientation);
            const Placements linked = slotKeys(fx, 0);
            const hostsim::Layer* copied =
                layerNamed(std::string("Surface Point SW (") + (isObject ? "object" : "normal") + ") 2");
            ASSERT_NE(copied, nullptr);
            const auto& rx = copied->streams.at(AEGP_LayerStream_ROTATE_X).keys;
            const auto& ry = copied->streams.at(AEGP_LayerStream_ROTATE_Y).keys;
            const auto& rz = copied->streams.at(AEGP_LayerStream_ROTATION).keys;
            const auto& position = copied->streams.at(AEGP_LayerStream_POSITION).keys;
            // Four rows for frames 3 to 6, including frame 5, which is not one of the known poses
            // but still gets keys.
            ASSERT_EQ(linked.size(), 4u) << "every frame from 3 to 6";
            ASSERT_EQ(position.size(), 4u);
            ASSERT_EQ(rx.size(), 4u);
            for (A_long frame = 3; frame <= 6; ++frame) {
                SCOPED_TRACE(frame);
                // Key i is taken to be frame 3 + i, which relies on one key per frame, sorted by
                // time.
                const auto i = static_cast<std::size_t>(frame - 3);
                ASSERT_EQ(linked.at(frame).size(), 6u);
                for (const auto* keys : {&position, &rx, &ry, &rz}) {
                    // With a start of 30 and frame 4, the key must sit at composition frame 34.
                    EXPECT_DOUBLE_EQ(components_test::compFrameOf(*copied, (*keys)[i].time), startFrames + frame)
                        << "when the clip shows the frame";
                }
                const std::vector<double> copiedPlacement = {rx[i].value.one_d,           ry[i].value.one_d,
                                                             rz[i].value.one_d,           position[i].value.three_d.x,
                                                             position[i].value.three_d.y, position[i].value.three_d.z};
                for (std::size_t k = 0; k < 6; ++k) {
                    // Copied keys must match the linked slot's keys within 1e-5, so both kinds of
                    // export produce the same placement.
                    EXPECT_NEAR(copiedPlacement[k], linked.at(frame)[k], 1e-5) << "copied and linked alike, " << k;
                }
                if (frame == 5) {
                    continue; // not tracked: the storage's pose there is not a known one
                }
                const std::vector<double> expected = expectedObjectPlacement(frame, picked.onModel);
                // OBJECT checks all six values. NORMAL checks only the position (k from 3),
                // because its angles follow the surface normal, which the check below covers.
                for (std::size_t k = isObject ? 0 : 3; k < 6; ++k) {
                    // Angles in degrees get 1e-3 and positions get 1e-4.
                    EXPECT_NEAR(linked.at(frame)[k], expected[k], k < 3 ? 1e-3 : 1e-4) << children()[k];
                }
                if (!isObject) {
                    // The face normal under the known pose.
                    const Eigen::Vector3d normal = eigen(knownPose(frame)).topLeftCorner<3, 3>() * picked.normalOnModel;
                    const std::vector<double>& placed = linked.at(frame);
                    const Eigen::Vector3d axis = thirdAxis(placed[0], placed[1], placed[2]);
                    // Uses the norm of the difference, so an axis pointing opposite to the normal
                    // fails, and both vectors must be unit length to pass.
                    EXPECT_NEAR((axis - normal).norm(), 0.0, 1e-4)
                        << "axis " << axis.transpose() << ", normal " << normal.transpose();
                }
            }
        }
}

// A 2-D export writes the projected pixel position, with y counted down from 1080. It leaves
// 3-D-only streams alone and replaces every earlier key on Position X and Y with keys for frames 3
// to 6 only.
TEST_F(ExportSurfacePointTest, TwoDValuesAreTheProjectedPointWithYDown)
{
    for (const A_long startFrames : {0, 30}) {
        SCOPED_TRACE(startFrames);
        auto& fx = effect();
        layer->offset = {startFrames, 30};
        const PickedPoint picked = pickOnFace(fx);
        // Reads the camera matrices before the exports, so the expected projection uses the same
        // cameras the export saw.
        const std::map<A_long, Eigen::Matrix4d> camera = cameras(fx);
        // Pre-existing keys: Rotation X and Position Z must survive untouched, because a 2-D
        // export never writes them.
        key(fx, slotId(0, "Rotation X"), 1, 11.0);
        key(fx, slotId(0, "Position Z"), 1, 33.0);
        // A key at frame 9, outside the track, must be deleted by the export's clearing.
        key(fx, slotId(0, "Position X"), 9, 99.0);
        setup(fx, true, picked.point, Mode::MODE_2D, Orientation::NORMAL);
        setup(fx, false, picked.point, Mode::MODE_2D, Orientation::NORMAL);
        EXPECT_EQ(keys(fx, slotId(0, "Rotation X")), (std::map<A_long, double>{{1, 11.0}})) << "not a 2-D stream";
        EXPECT_EQ(keys(fx, slotId(0, "Position Z")), (std::map<A_long, double>{{1, 33.0}}));
        const auto xs = keys(fx, slotId(0, "Position X"));
        const auto ys = keys(fx, slotId(0, "Position Y"));
        ASSERT_EQ(xs.size(), 4u) << "frames 3 to 6 only: the earlier key is gone";
        ASSERT_EQ(ys.size(), 4u);
        const hostsim::Layer* copied = layerNamed("Surface Point SW (normal) 2");
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->flags & AEGP_LayerFlag_LAYER_IS_3D, 0);
        const auto& position = copied->streams.at(AEGP_LayerStream_POSITION).keys;
        ASSERT_EQ(position.size(), 4u);
        for (const A_long frame : trackedFrames) {
            SCOPED_TRACE(frame);
            // Homogeneous image point: camera times pose times model point. Dividing by w gives
            // pixels.
            const Eigen::Vector4d c = camera.at(frame) * eigen(knownPose(frame)) * picked.onModel;
            const double x = c.x() / c.w();
            // Flips y to count downward. For example, a projected y of 300 becomes 780.
            const double y = 1080.0 - c.y() / c.w();
            EXPECT_NEAR(xs.at(frame), x, 1e-2);
            EXPECT_NEAR(ys.at(frame), y, 1e-2);
            const hostsim::Keyframe& k = position[static_cast<std::size_t>(frame - 3)];
            EXPECT_DOUBLE_EQ(components_test::compFrameOf(*copied, k.time), startFrames + frame)
                << "when the clip shows the frame";
            // Exact equality: the copied null's 2-D value is the same double the slot holds.
            EXPECT_EQ(k.value.two_d.x, xs.at(frame));
            EXPECT_EQ(k.value.two_d.y, ys.at(frame));
            EXPECT_EQ(k.value.three_d.z, 0.0) << "zeroed under the 2-D value";
        }
    }
}

// Two failing inputs in both modes: a point indexing past the geometry, and an effect with no
// track. In each case slot 0's earlier key is cleared and both nulls are still made, with no keys
// on any stream.
TEST_F(ExportSurfacePointTest, APointWithoutPlacementOrATrackerWithoutTrackLeavesTheNullsAndTheSlotEmpty)
{
    const struct {
        const char* what;
        bool tracked;
        bool validPoint;
    } cases[] = {{"an index past the geometry", true, false}, {"nothing tracked", false, true}};
    for (const auto& c : cases) {
        for (const Mode mode : {Mode::MODE_3D, Mode::MODE_2D}) {
            SCOPED_TRACE(std::string(c.what) + (mode == Mode::MODE_3D ? " 3D" : " 2D"));
            // The point is picked on a tracked effect: the same cube for every effect of the test.
            PickedPoint picked = pickOnFace(effect(true));
            if (!c.validPoint) {
                // An index past the cube's points, so the point has no placement at any frame.
                picked.point.surfacePoint.pointIds[1] = 9999;
            }
            auto& fx = effect(c.tracked);
            // This key shows that the slot is cleared even when nothing new is written.
            key(fx, slotId(0, "Position X"), 2, 22.0);
            setup(fx, true, picked.point, mode, Orientation::NORMAL);
            setup(fx, false, picked.point, mode, Orientation::NORMAL);
            EXPECT_TRUE(keys(fx, slotId(0, "Position X")).empty()) << "the slot is cleared";
            for (const char* name : {"Surface Point SW (normal) 1", "Surface Point SW (normal) 2"}) {
                const hostsim::Layer* null = layerNamed(name);
                ASSERT_NE(null, nullptr) << name;
                // Checks every stream on each null, not just position.
                for (const auto& [number, stream] : null->streams) {
                    EXPECT_TRUE(stream.keys.empty()) << name << " " << number;
                }
            }
        }
    }
}

// When the geometry answers nothing, a copied 2-D export still makes its null but writes no
// position keys.
TEST_F(ExportSurfacePointTest, ACopied2DExportWithoutGeometryMakesANullWithoutKeys)
{
    PickedPoint picked = pickOnFace(effect(true));
    auto& fx = effect(true);
    // Set after picking, because the pick itself needs geometry.
    provider->geo->answerNone = true;
    setup(fx, false, picked.point, Mode::MODE_2D, Orientation::OBJECT);
    const hostsim::Layer* null = layerNamed("Surface Point SW (object) 1");
    ASSERT_NE(null, nullptr);
    EXPECT_TRUE(null->streams.at(AEGP_LayerStream_POSITION).keys.empty());
}

// With a camera that disagrees, each 3-D export (linked or copied) runs exactly one host script
// before exporting, and 2-D exports run none. The null is created in all four cases.
TEST_F(ExportSurfacePointTest, OnlyThe3DExportsCheckTheCameraFirst)
{
    const struct {
        bool linked;
        Mode mode;
        std::size_t questions;
    } cases[] = {
        {true, Mode::MODE_3D, 1},
        {false, Mode::MODE_3D, 1},
        {true, Mode::MODE_2D, 0},
        {false, Mode::MODE_2D, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.linked) + (c.mode == Mode::MODE_3D ? " 3D" : " 2D"));
        const PickedPoint picked = pickOnFace(effect());
        auto& fx = effect();
        disagreeingCamera(fx);
        // Counts only scripts added by this case's setup, so earlier cases do not affect the
        // difference.
        const std::size_t before = host.scripts().scripts().size();
        setup(fx, c.linked, picked.point, c.mode, Orientation::NORMAL);
        EXPECT_EQ(host.scripts().scripts().size() - before, c.questions);
        EXPECT_NE(layerNamed("Surface Point SW (normal) 1"), nullptr) << "the export goes on";
    }
}

// streamsToRemove lists each link's slot streams in the links' order: two for a 2-D link, six for
// a 3-D link. A deleted null's link stays listed until the next linked export drops it.
TEST_F(ExportSurfacePointTest, StreamsToRemoveNameEveryLinkedSlotInLinkOrderUntilAStaleLinkIsDropped)
{
    auto& fx = effect();
    const auto removal = [&] {
        std::vector<std::string> out;
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            for (const params::ParamId& id : ExportSurfacePoint::streamsToRemove(effect)) {
                out.push_back(id.toString());
            }
        });
        return out;
    };
    const auto named = [](std::int32_t slot, std::initializer_list<const char*> parts) {
        std::vector<std::string> out;
        for (const char* part : parts) {
            out.push_back(slotId(slot, part).toString());
        }
        return out;
    };
    EXPECT_TRUE(removal().empty());
    const PickedPoint picked = pickOnFace(fx);
    setup(fx, true, picked.point, Mode::MODE_2D, Orientation::NORMAL);
    setup(fx, true, picked.point, Mode::MODE_3D, Orientation::OBJECT);
    // Slot 0 is 2-D, so only Position X and Y. Slot 1 is 3-D, so all six, rotation before
    // position.
    std::vector<std::string> expected = named(0, {"Position X", "Position Y"});
    const std::vector<std::string> slot1 =
        named(1, {"Rotation X", "Rotation Y", "Rotation Z", "Position X", "Position Y", "Position Z"});
    expected.insert(expected.end(), slot1.begin(), slot1.end());
    EXPECT_EQ(removal(), expected);

    host.project().removeLayer(*layerNamed("Surface Point SW (normal) 1"));
    EXPECT_EQ(removal(), expected) << "the deleted null's link stays";
    // Drops the stale link and reuses slot 0. The new link comes after slot 1's in link order, so
    // its streams are listed last and the order is by link, not by slot number.
    setup(fx, true, picked.point, Mode::MODE_2D, Orientation::OBJECT);
    std::vector<std::string> after = slot1;
    const std::vector<std::string> reused = named(0, {"Position X", "Position Y"});
    after.insert(after.end(), reused.begin(), reused.end());
    EXPECT_EQ(removal(), after) << "dropped, and slot 0 taken by the new link";
}

} // namespace
