// The object track exported to a null layer, over the simulated host and a real core tracker: a cube
// seen by a 1000 px camera, posed at frames 3, 4 and 6.
#include "ComponentsHost.h"
#include "TestProviders.h"

#include "components/ResultsManager.h"
#include "components/exports/ExportTrack.h"

#include "corvane/wn/PoseMath.h"
#include "framework/utils/ScriptDialogs.h"
#include "params/EffectParameters.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using components::exports::ExportTrack;
using components_test::ComponentsHost;
using components_test::knownPose;
using components_test::trackedFrames;
using Mode = ExportTrack::DimensionMode;

// Shorthands for the parameter-id singletons that the tests turn into parameter indices: the track
// group's visible controls, its hidden 2D position sliders and the results group.
const params::ExportParameters::Track& trackIds()
{
    return params::ExportParameters::Track::get();
}
const params::ExportParameters::Track::Hidden2D& hiddenIds()
{
    return params::ExportParameters::Track::Hidden2D::get();
}
const params::ResultsParameters& results()
{
    return params::ResultsParameters::get();
}

constexpr float pi = 3.1415927f;

// Widens each byte to one UTF-16 unit, so the text comes out unchanged only when it is ASCII. All
// the expected expressions built here are ASCII.
std::u16string ascii16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The tracker's matrices at every frame from the first to the last tracked one.
struct Matrices {
    // Copied per frame from the tracker. They are kept apart so that `projected` can apply view
    // and projection to a point taken from the model matrix.
    math::Mat4F model, view, projection;
};

// The simulated host with the test provider plugged in. The plugin's layout also declares the
// GeoManager scale slider, which a linked 3D null's Scale expression refers to by parameter index.
class ExportTrackTest : public ComponentsHost {
protected:
    ExportTrackTest()
    {
        plugin->provider = provider;
        plugin->layout = [](framework::EcwContainer& root) {
            framework::slider(root, params::GeoManagerParameters::get().scale);
        };
    }

    // `tracked = false` gives the effect without tracked frames, which the name-escaping,
    // parameter-layout and "nothing tracked" tests use.
    hostsim::EffectInstance& effect(bool tracked = true) { return trackedEffect(tracked); }

    // Writes the Link checkbox as 1 or 0 and the Mode popup as the raw index of the chosen option.
    void choose(hostsim::EffectInstance& fx, bool linked, Mode mode)
    {
        stream(fx, trackIds().linked).value.one_d = linked ? 1.0 : 0.0;
        // The popup value is looked up by option id in ExportTrack's own layout, so a change in
        // the options' order moves the index and not these tests.
        const framework::PopupOptionID option =
            framework::PopupOption::fromObject(mode, mode == Mode::MODE_3D ? "3D" : "2D").id;
        stream(fx, trackIds().mode).value.one_d = framework::requireRawIndexOf(ExportTrack::get().popupLayout, option);
    }

    // Presses "Export Null"; the command must succeed.
    void exportNull(hostsim::EffectInstance& fx)
    {
        // An ASSERT here only leaves this helper. The calling test carries on after a failed
        // press, and its later checks report the effects.
        ASSERT_EQ(changeParam(fx, trackIds().exportTrack, 0), PF_Err_NONE) << host.lastReturnMessage();
        // A press can return PF_Err_NONE and still carry an error text, so both are required.
        ASSERT_EQ(host.lastReturnMessage(), "");
    }

    // Returns the first layer with that exact name, or nullptr, which the tests use to check that
    // no layer was made.
    hostsim::Layer* layerNamed(const std::string& name)
    {
        for (const auto& candidate : comp->layers) {
            if (candidate->name == name) {
                return candidate.get();
            }
        }
        return nullptr;
    }

    // The tracker's matrices at frames 3 to 6, as the export reads them.
    std::map<A_long, Matrices> trackerMatrices(hostsim::EffectInstance& fx)
    {
        std::map<A_long, Matrices> out;
        // Runs inside an effect command because the provider reaches the tracker only through a
        // PFEffect.
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            provider->useTracker(effect, [&](corvane::wn::Tracker& tracker) {
                // Frames 3 to 6 run from the first tracked frame to the last, so frame 5, which
                // has no pose of its own, is read too.
                for (A_long frame = 3; frame <= 6; ++frame) {
                    const utils::Frame f{frame};
                    out[frame] = {tracker.modelMat(f), tracker.viewMat(f), tracker.projectionMat(f)};
                }
                return 0;
            });
        });
        return out;
    }

    // Projection × view × point over its fourth component, in doubles: the image point (y up).
    static Eigen::Vector2d projected(const Matrices& m, const Eigen::Vector4d& point)
    {
        // Mat4F is read as column-major: element (r, c) sits at a[4c + r], so a[12..15] form the
        // fourth column.
        const auto eigen = [](const math::Mat4F& mat) {
            Eigen::Matrix4d out;
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 4; ++r) {
                    out(r, c) = mat.a[static_cast<std::size_t>(4 * c + r)];
                }
            }
            return out;
        };
        // Computed in doubles so that the expected point carries no float rounding of its own. The
        // callers then compare within 1e-3. Rows 0 and 1 are divided by w.
        const Eigen::Vector4d clip = eigen(m.projection) * eigen(m.view) * point;
        return {clip.x() / clip.w(), clip.y() / clip.w()};
    }

    // "thisComp.layer("Clip").effect("SolidWatch")(i)" for the parameter of `id`.
    std::string reference(const params::ParamId& id, const std::string& layerName = "Clip")
    {
        // The layer name goes in verbatim, so callers testing escaping pass the name as it should
        // appear inside the quotes. The index is the parameter's host index from `indexOf`.
        return "thisComp.layer(\"" + layerName + "\").effect(\"SolidWatch\")(" + std::to_string(indexOf(id)) + ")";
    }

    // The same object the plugin uses (set in the constructor), so tests can change its geometry
    // answers before an export.
    std::shared_ptr<components_test::TestProvider> provider = std::make_shared<components_test::TestProvider>();
};

TEST_F(ExportTrackTest, TheGroupDeclaresItsFiveControls)
{
    // Only the parameter declarations are checked, so no tracked frames are needed.
    effect(false);
    const A_long group = indexOf(trackIds().root);
    EXPECT_EQ(type->params.at(group).def.param_type, PF_Param_GROUP_START);
    EXPECT_EQ(type->params.at(group).name, "Object Track");
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        params::ParamId id;
        PF_ParamType kind;
        const char* name;
        A_long uiFlags;
        bool animatable;
    } expected[] = {
        {trackIds().linked, PF_Param_CHECKBOX, "Link", 0, false},
        {trackIds().mode, PF_Param_POPUP, "Mode", 0, false},
        {trackIds().exportTrack, PF_Param_BUTTON, "", 0, true},
        {hiddenIds().positionX, PF_Param_FLOAT_SLIDER, "Position X", 0x228, true},
        {hiddenIds().positionY, PF_Param_FLOAT_SLIDER, "Position Y", 0x228, true},
    };
    // The table order is the required parameter order: entry i must sit at the group's index + 1 +
    // i.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        SCOPED_TRACE(e.id.toString());
        EXPECT_EQ(indexOf(e.id), group + 1 + static_cast<A_long>(i)) << "in this order";
        const hostsim::ParamDefinition& param = type->params.at(indexOf(e.id));
        EXPECT_EQ(param.def.param_type, e.kind);
        EXPECT_EQ(param.name, e.name);
        EXPECT_EQ(param.def.ui_flags, e.uiFlags) << "invisible and disabled, or shown";
        // "animatable" false requires the CANNOT_TIME_VARY flag, and true requires it clear. So
        // only Link and Mode are fixed over time.
        EXPECT_EQ(param.def.flags & PF_ParamFlag_CANNOT_TIME_VARY, e.animatable ? 0 : PF_ParamFlag_CANNOT_TIME_VARY);
        if (e.kind == PF_Param_FLOAT_SLIDER) {
            EXPECT_EQ(param.def.u.fs_d.slider_min, -100000.0);
            EXPECT_EQ(param.def.u.fs_d.slider_max, 100000.0);
            EXPECT_EQ(param.def.u.fs_d.valid_min, -inf) << "the lowest double, narrowed by the host";
            EXPECT_EQ(param.def.u.fs_d.valid_max, inf);
            EXPECT_EQ(param.def.u.fs_d.dephault, 0.0);
            EXPECT_EQ(param.def.u.fs_d.precision, 2);
        }
    }
    const hostsim::ParamDefinition& link = type->params.at(indexOf(trackIds().linked));
    EXPECT_EQ(link.def.u.bd.dephault, 1) << "on";
    const hostsim::ParamDefinition& mode = type->params.at(indexOf(trackIds().mode));
    EXPECT_EQ(mode.def.u.pd.num_choices, 2);
    EXPECT_EQ(mode.def.u.pd.dephault, 1) << "3D, the first option";
    EXPECT_EQ(std::string(mode.def.u.pd.u.namesptr).substr(0, 6), "3D|2D|") << "padded for later texts";
    const std::string caption = type->params.at(indexOf(trackIds().exportTrack)).def.u.button_d.u.namesptr;
    // The caption is centred by leading spaces, so the text is matched from its first non-space
    // character.
    EXPECT_EQ(caption.substr(caption.find_first_not_of(' '), 11), "Export Null") << "centred";

    std::vector<std::string> streams;
    // Only the two hidden sliders are listed for removal, in X, Y order, compared through their
    // printed ids.
    for (const params::ParamId& id : ExportTrack::streamsToRemove()) {
        streams.push_back(id.toString());
    }
    EXPECT_EQ(streams, (std::vector<std::string>{"ParamId(id=Export / Track / Hidden 2D / Position X)",
                                                 "ParamId(id=Export / Track / Hidden 2D / Position Y)"}));
}

TEST_F(ExportTrackTest, ExportsInARowAreNumberedWhateverTheirModes)
{
    // The second export changes both Link and Mode, yet still takes the next number. The 3D flag
    // follows each export's own mode.
    auto& fx = effect();
    choose(fx, true, Mode::MODE_3D);
    exportNull(fx);
    choose(fx, false, Mode::MODE_2D);
    exportNull(fx);
    ASSERT_NE(layerNamed("Object Track SW 1"), nullptr);
    ASSERT_NE(layerNamed("Object Track SW 2"), nullptr);
    EXPECT_TRUE(layerNamed("Object Track SW 1")->isNull);
    EXPECT_NE(layerNamed("Object Track SW 1")->flags & AEGP_LayerFlag_LAYER_IS_3D, 0);
    EXPECT_EQ(layerNamed("Object Track SW 2")->flags & AEGP_LayerFlag_LAYER_IS_3D, 0);
}

TEST_F(ExportTrackTest, ALinked3DNullReadsTheResultsAndTheScaleByExpressions)
{
    auto& fx = effect();
    choose(fx, true, Mode::MODE_3D);
    // Clears the call log so that the order recovered below comes only from this export's host
    // calls.
    host.log().clear();
    exportNull(fx);
    hostsim::Layer* null = layerNamed("Object Track SW 1");
    ASSERT_NE(null, nullptr);
    EXPECT_NE(null->flags & AEGP_LayerFlag_LAYER_IS_3D, 0);
    const std::map<AEGP_LayerStream, std::string> expected = {
        {AEGP_LayerStream_POSITION, "var x = " + reference(results().positionX) + ";\nvar y = " +
                                        reference(results().positionY) + ";\nvar z = " +
                                        reference(results().positionZ) + ";\n[x, y, z]"},
        {AEGP_LayerStream_ROTATE_X, reference(results().rotationX)},
        {AEGP_LayerStream_ROTATE_Y, reference(results().rotationY)},
        {AEGP_LayerStream_ROTATION, reference(results().rotationZ)},
        {AEGP_LayerStream_SCALE, "var s = " + reference(params::GeoManagerParameters::get().scale) + ";\n[s, s, s]"},
    };
    for (const auto& [number, text] : expected) {
        SCOPED_TRACE(number);
        // A linked null has expressions and no keyframes on every stream it touches.
        EXPECT_EQ(null->streams.at(number).expression, ascii16(text));
        EXPECT_TRUE(null->streams.at(number).keys.empty());
    }

    // Set in this order: Position, X, Y and Z Rotation, Scale.
    std::map<std::string, AEGP_LayerStream> streamOf;
    std::vector<AEGP_LayerStream> order;
    // Each AEGP_GetNewLayerStream result is a stream handle whose third argument names the stream.
    // Each AEGP_SetExpression names its handle in its second argument, so this maps each
    // expression back to its stream. `at` throws if an expression used a handle not obtained after
    // the clear.
    for (const hostsim::Call& call : host.log().calls()) {
        if (call.name == "AEGP_GetNewLayerStream") {
            streamOf[call.result] = static_cast<AEGP_LayerStream>(std::stoi(call.args[2]));
        } else if (call.name == "AEGP_SetExpression") {
            order.push_back(streamOf.at(call.args[1]));
        }
    }
    EXPECT_EQ(order, (std::vector<AEGP_LayerStream>{AEGP_LayerStream_POSITION, AEGP_LayerStream_ROTATE_X,
                                                    AEGP_LayerStream_ROTATE_Y, AEGP_LayerStream_ROTATION,
                                                    AEGP_LayerStream_SCALE}));
}

TEST_F(ExportTrackTest, NamesEnterExpressionsAsStringLiterals)
{
    // Each case checks the text the export must put between the quotes of `thisComp.layer("…")`.
    const struct {
        std::string own;
        std::string source;
        std::string addressed; // as the literal shows it between the quotes
    } cases[] = {
        {"", "clip.mov", "clip.mov"}, // a layer never named: its source's name
        {"a\") + x + (\"", "clip.mov", "a\\\") + x + (\\\""}, // a quote stays in the string
        {"back\\slash", "clip.mov", "back\\\\slash"},
    };
    // Each case builds a fresh untracked effect and expects its null to be numbered 1. The linked
    // 2D export needs no tracked frames.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.own);
        auto& fx = effect(false);
        layer->name = c.own;
        layer->sourceName = c.source;
        choose(fx, true, Mode::MODE_2D);
        exportNull(fx);
        const hostsim::Layer* null = layerNamed("Object Track SW 1");
        ASSERT_NE(null, nullptr);
        EXPECT_EQ(null->streams.at(AEGP_LayerStream_POSITION).expression,
                  ascii16("var x = " + reference(hiddenIds().positionX, c.addressed) + ";\nvar y = " +
                          reference(hiddenIds().positionY, c.addressed) + ";\n[x, y]"));
    }
}

// Checked against the clip's known poses, as the composition shows them: the footage's frame f at
// the layer's start plus f, whether the layer starts at 0 or a second later (a slid footage layer).
TEST_F(ExportTrackTest, ACopied3DNullCarriesTheKnownPoseOfEachTrackedFrameWhenTheClipShowsItAndAStaticScale)
{
    // The same checks run with the layer starting at frame 0 and at frame 30, so key times must
    // follow the layer's start and not the footage frame.
    for (const A_long startFrames : {0, 30}) {
        SCOPED_TRACE(startFrames);
        auto& fx = effect();
        layer->offset = {startFrames, 30};
        // A scale other than 1 is set through the tracker so that the static Scale value below is
        // shown to come from it.
        inCommand(fx, [this](framework::effect::PFEffect& effect) {
            provider->mutateTracker(
                effect, [](corvane::wn::MutableTracker& tracker) { tracker.setScale(utils::Scale{1.37f}); });
        });
        choose(fx, false, Mode::MODE_3D);
        exportNull(fx);
        hostsim::Layer* null = layerNamed("Object Track SW 1");
        ASSERT_NE(null, nullptr);
        EXPECT_NE(null->flags & AEGP_LayerFlag_LAYER_IS_3D, 0);
        const auto& position = null->streams.at(AEGP_LayerStream_POSITION).keys;
        const auto& rx = null->streams.at(AEGP_LayerStream_ROTATE_X).keys;
        const auto& ry = null->streams.at(AEGP_LayerStream_ROTATE_Y).keys;
        const auto& rz = null->streams.at(AEGP_LayerStream_ROTATION).keys;
        // One key per tracked frame (3, 4 and 6); a copied 3D null gets no key for the untracked
        // frame 5.
        ASSERT_EQ(position.size(), 3u);
        ASSERT_EQ(rx.size(), 3u);
        ASSERT_EQ(ry.size(), 3u);
        ASSERT_EQ(rz.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const A_long frame = trackedFrames[i];
            SCOPED_TRACE(frame);
            for (const auto* keys : {&position, &rx, &ry, &rz}) {
                EXPECT_DOUBLE_EQ(components_test::compFrameOf(*null, (*keys)[i].time), startFrames + frame)
                    << "the clip shows it then";
            }
            // Host axes: positions (x, -y, -z), angles in degrees (x, -y, -z).
            const Eigen::Matrix4d pose = Eigen::Map<const Eigen::Matrix4f>(knownPose(frame).a.data()).cast<double>();
            EXPECT_NEAR(position[i].value.three_d.x, pose(0, 3), 1e-5);
            EXPECT_NEAR(position[i].value.three_d.y, -pose(1, 3), 1e-5);
            EXPECT_NEAR(position[i].value.three_d.z, -pose(2, 3), 1e-5);
            const math::Vec3F angles = components_test::knownAngles(frame);
            const double degrees = 180.0 / M_PI;
            EXPECT_NEAR(rx[i].value.one_d, angles.x() * degrees, 1e-3);
            EXPECT_NEAR(ry[i].value.one_d, -angles.y() * degrees, 1e-3);
            EXPECT_NEAR(rz[i].value.one_d, -angles.z() * degrees, 1e-3);
        }
        const auto& scale = null->streams.at(AEGP_LayerStream_SCALE);
        EXPECT_TRUE(scale.keys.empty());
        // The product is taken in float and only then widened, and the exact comparison expects
        // that value, not 1.37 × 100 computed in doubles.
        const double percent = static_cast<double>(1.37f * 100.0f);
        EXPECT_EQ(scale.value.three_d.x, percent);
        EXPECT_EQ(scale.value.three_d.y, percent);
        EXPECT_EQ(scale.value.three_d.z, percent);
    }
}

TEST_F(ExportTrackTest, ACopied2DNullFollowsTheProjectedOriginOverEveryFrameBetweenTheTrackedOnes)
{
    for (const A_long startFrames : {0, 30}) {
        SCOPED_TRACE(startFrames);
        auto& fx = effect();
        layer->offset = {startFrames, 30};
        // Read before the export so the expected points come from the same tracker state the
        // export reads.
        const std::map<A_long, Matrices> matrices = trackerMatrices(fx);
        choose(fx, false, Mode::MODE_2D);
        exportNull(fx);
        hostsim::Layer* null = layerNamed("Object Track SW 1");
        ASSERT_NE(null, nullptr);
        EXPECT_EQ(null->flags & AEGP_LayerFlag_LAYER_IS_3D, 0);
        const auto& keys = null->streams.at(AEGP_LayerStream_POSITION).keys;
        ASSERT_EQ(keys.size(), 4u) << "frames 3 to 6, the untracked 5 included";
        for (A_long frame = 3; frame <= 6; ++frame) {
            SCOPED_TRACE(frame);
            const hostsim::Keyframe& key = keys[static_cast<std::size_t>(frame - 3)];
            EXPECT_DOUBLE_EQ(components_test::compFrameOf(*null, key.time), startFrames + frame)
                << "when the clip shows the frame";
            const Matrices& m = matrices.at(frame);
            const Eigen::Vector2d c =
                projected(m, Eigen::Vector4d(m.model.a[12], m.model.a[13], m.model.a[14], m.model.a[15]));
            EXPECT_NEAR(key.value.three_d.x, c.x(), 1e-3);
            // The projected point is y-up, so y is flipped about 1080 to compare with the host's
            // y-down position. A 2D key always has z 0.
            EXPECT_NEAR(key.value.three_d.y, 1080.0 - c.y(), 1e-3);
            EXPECT_EQ(key.value.three_d.z, 0.0);
        }
    }
}

TEST_F(ExportTrackTest, ALinked2DNullReadsTheHiddenTrackWhichIsWrittenAnew)
{
    auto& fx = effect();
    const std::map<A_long, Matrices> matrices = trackerMatrices(fx);
    // Keys at frames 1 and 9 lie outside 3 to 6. They must be gone after the export, showing the
    // hidden track is cleared before it is rewritten.
    key(fx, hiddenIds().positionX, 1, 11.0);
    key(fx, hiddenIds().positionY, 9, 99.0);
    choose(fx, true, Mode::MODE_2D);
    exportNull(fx);
    hostsim::Layer* null = layerNamed("Object Track SW 1");
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->flags & AEGP_LayerFlag_LAYER_IS_3D, 0);
    EXPECT_EQ(null->streams.at(AEGP_LayerStream_POSITION).expression,
              ascii16("var x = " + reference(hiddenIds().positionX) + ";\nvar y = " +
                      reference(hiddenIds().positionY) + ";\n[x, y]"));
    EXPECT_TRUE(null->streams.at(AEGP_LayerStream_POSITION).keys.empty());
    const auto xs = keys(fx, hiddenIds().positionX);
    const auto ys = keys(fx, hiddenIds().positionY);
    ASSERT_EQ(xs.size(), 4u) << "frames 3 to 6 only: the earlier keys are gone";
    ASSERT_EQ(ys.size(), 4u);
    for (A_long frame = 3; frame <= 6; ++frame) {
        SCOPED_TRACE(frame);
        const Matrices& m = matrices.at(frame);
        const math::Vec3F t = math::toEulerAndTranslation(m.model).tr;
        // The translation is taken from toEulerAndTranslation with w set to 1, a second route to
        // the origin that the copied 2D test reads straight from the matrix.
        const Eigen::Vector2d c = projected(m, Eigen::Vector4d(t.x(), t.y(), t.z(), 1.0));
        // `keys` is keyed by frame, so `at` also fails the test if any frame from 3 to 6 lacks a
        // key.
        EXPECT_NEAR(xs.at(frame), c.x(), 1e-3);
        EXPECT_NEAR(ys.at(frame), 1080.0 - c.y(), 1e-3);
    }
}

TEST_F(ExportTrackTest, WithoutGeometryACopied2DExportMakesNothingAndALinkedOneKeepsTheHiddenKeys)
{
    // The provider now answers without geometry, so no 2D track can be computed.
    provider->geo->answerNone = true;
    auto& fx = effect();
    key(fx, hiddenIds().positionX, 1, 11.0);
    choose(fx, false, Mode::MODE_2D);
    exportNull(fx);
    // The composition keeps only the clip layer: a copied 2D export without geometry creates no
    // null at all.
    EXPECT_EQ(comp->layers.size(), 1u) << "no layer";
    choose(fx, true, Mode::MODE_2D);
    exportNull(fx);
    hostsim::Layer* null = layerNamed("Object Track SW 1");
    ASSERT_NE(null, nullptr);
    EXPECT_FALSE(null->streams.at(AEGP_LayerStream_POSITION).expression.empty());
    // The linked export still makes its null and expression but leaves the hidden keys as they
    // were: the frame-1 key stays and Y stays empty.
    EXPECT_EQ(keys(fx, hiddenIds().positionX), (std::map<A_long, double>{{1, 11.0}}));
    EXPECT_TRUE(keys(fx, hiddenIds().positionY).empty());
}

TEST_F(ExportTrackTest, NothingTrackedGivesNullsWithoutKeys)
{
    const struct {
        bool linked;
        Mode mode;
    } cases[] = {{false, Mode::MODE_3D}, {false, Mode::MODE_2D}, {true, Mode::MODE_2D}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.linked) + (c.mode == Mode::MODE_3D ? " 3D" : " 2D"));
        auto& fx = effect(false);
        choose(fx, c.linked, c.mode);
        exportNull(fx);
        hostsim::Layer* null = layerNamed("Object Track SW 1");
        ASSERT_NE(null, nullptr);
        for (const auto& [number, stream] : null->streams) {
            EXPECT_TRUE(stream.keys.empty()) << number;
        }
        // Also covers the linked 2D case: with nothing tracked, no hidden keys are written.
        EXPECT_TRUE(keys(fx, hiddenIds().positionX).empty());
        if (!c.linked && c.mode == Mode::MODE_3D) {
            // The unlinked 3D null still gets a static Scale value, 100 percent here, even with no
            // keys.
            EXPECT_EQ(null->streams.at(AEGP_LayerStream_SCALE).value.three_d.x, 100.0) << "the scale is set";
        }
    }
}

TEST_F(ExportTrackTest, OnlyThe3DExportsCheckTheCameraFirst)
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
        auto& fx = effect();
        disagreeingCamera(fx);
        // Counts scripts run during this export only. A 3D export runs exactly one camera check
        // and a 2D export runs none.
        const std::size_t before = host.scripts().scripts().size();
        choose(fx, c.linked, c.mode);
        exportNull(fx);
        EXPECT_EQ(host.scripts().scripts().size() - before, c.questions);
        // A camera that disagrees does not stop the export: the null is made in every case.
        EXPECT_NE(layerNamed("Object Track SW 1"), nullptr) << "the export goes on";
    }
}

TEST_F(ExportTrackTest, RevertingTheButtonsUndoStepUndoesTheWholeExport)
{
    auto& fx = effect();
    host.project().addLayer(*comp, "Clip"); // the effect's layer is renamed first
    key(fx, hiddenIds().positionX, 1, 11.0);
    choose(fx, true, Mode::MODE_2D);
    // From here on each user change is recorded as an undo step, so the export's changes can be
    // reverted as one group.
    host.userChangesAreUndoSteps = true;
    exportNull(fx);
    ASSERT_EQ(layer->name, "Clip 1");
    ASSERT_NE(layerNamed("Object Track SW 1"), nullptr);
    ASSERT_EQ(keys(fx, hiddenIds().positionX).size(), 4u);
    // One revert must undo the null, the renaming of the effect's layer and the rewritten hidden
    // keys together.
    ASSERT_TRUE(host.revertLastUndoGroup());
    EXPECT_EQ(layerNamed("Object Track SW 1"), nullptr);
    EXPECT_EQ(layer->name, "Clip");
    EXPECT_EQ(keys(fx, hiddenIds().positionX), (std::map<A_long, double>{{1, 11.0}}));
    EXPECT_TRUE(keys(fx, hiddenIds().positionY).empty());
}

TEST_F(ExportTrackTest, AHostFailureEndsTheExportWhereItHappened)
{
    auto& fx = effect();
    choose(fx, true, Mode::MODE_3D);
    // Makes the third AEGP_SetExpression call fail. Given the order Position, X Rotation, Y
    // Rotation…, only Position and X Rotation get expressions before it.
    host.log().failOn("AEGP_SetExpression", A_Err_GENERIC, 3);
    // The return code is not asserted because the command is meant to fail. The failure may show
    // as an error flag or as a message.
    changeParam(fx, trackIds().exportTrack, 0);
    EXPECT_TRUE(host.lastOutData().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE || host.lastReturnMessage() != "")
        << "the command reports the failure";
    hostsim::Layer* null = layerNamed("Object Track SW 1");
    ASSERT_NE(null, nullptr) << "what was made stays";
    std::size_t expressions = 0;
    for (const auto& [number, stream] : null->streams) {
        expressions += stream.expression.empty() ? 0 : 1;
    }
    // The export stops at the failing call: the two expressions set before it stay, and nothing
    // after it is set.
    EXPECT_EQ(expressions, 2u);
}

} // namespace
