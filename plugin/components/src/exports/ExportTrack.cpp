// The four object-track exports, the hidden 2-D track they share with the synchronisation, and the
// controls of the "Object Track" group.
#include "components/exports/ExportTrack.h"

#include "NullLayerExports.h"

#include "components/PositionSlider.h"
#include "components/camera/CameraManager.h"
#include "components/exports/EffectLayerName.h"
#include "components/utils/CompositionTime.h"
#include "components/utils/ExportLayerNaming.h"

#include "ae/Time.h"
#include "ae/aegp/LayerObject.h"
#include "corvane/wn/PoseMath.h"
#include "framework/effect/PFEffect.h"
#include "framework/utils/ScriptDialogs.h"
#include "math/Axes.h"
#include "params/EffectParameters.h"
#include "uiStrings/UIStrings.h"
#include "utils/Exceptions.h"
#include "utils/Lifetime.h"

#include <utility>

namespace components::exports {
namespace {

namespace texts = uiStrings::UIStrings::SolidWatch::Export::Track;
using TrackIds = params::ExportParameters::Track;
using HiddenIds = params::ExportParameters::Track::Hidden2D;

// A homogeneous point at the model's own origin with w 1, so a model matrix times it yields its
// translation, i.e. where the tracked object's origin sits in world space.
const math::Vec4F origin{0.0f, 0.0f, 0.0f, 1.0f};

// Names come from `generateUniqueExportLayerName`, so each exported null gets the next free index
// for the track prefix in its composition.
std::shared_ptr<ae::aegp::Layer> createTrackNull(framework::effect::PFEffect& effect, bool is3d)
{
    return createNull(effect, ExportTrack::generateUniqueExportLayerName, is3d);
}

// Starting from the stream's empty value leaves every field but `three_d` as the stream prepares
// it; used for 2-D positions with z 0 and for a uniform scale triple.
AEGP_StreamValue2 threeD(const ae::aegp::ParamStream& stream, double x, double y, double z)
{
    AEGP_StreamValue2 value = stream.emptyValue();
    value.val.three_d = {x, y, z};
    return value;
}

} // namespace

// Builds an expression that reads one effect parameter by host index. For layer "A", effect "B"
// and index 3, the result is thisComp.layer(<literal A>).effect(<literal B>)(3), with each name
// passed through `makeJSLiteral`.
std::string effectParamScript(std::string_view layerName, std::string_view effectName, std::int32_t index)
{
    return "thisComp.layer(" + ::utils::makeJSLiteral(layerName) + ").effect(" + ::utils::makeJSLiteral(effectName) +
           ")(" + std::to_string(index) + ")";
}

const ExportTrack& ExportTrack::get()
{
    // Created on first use and never deleted, so references returned here stay valid for the rest
    // of the process.
    static const ExportTrack* const instance = new ExportTrack();
    return *instance;
}

// The popup holds two options, 3-D first, and each option carries its `DimensionMode` as an object
// so `onExportNullClick` can read the mode back with `tryAs` rather than by position.
ExportTrack::ExportTrack()
    : popupLayout{{framework::PopupGroup{{
          framework::PopupOption::fromObject(DimensionMode::MODE_3D, std::string(texts::Mode::mode3D)),
          framework::PopupOption::fromObject(DimensionMode::MODE_2D, std::string(texts::Mode::mode2D)),
      }}}}
{}

std::function<void(framework::EcwTopic&)> ExportTrack::layout(std::shared_ptr<TrackerProvider> provider) const
{
    // The closure keeps `provider` alive through its shared pointer for as long as the button's
    // callback can fire.
    return [this, provider = std::move(provider)](framework::EcwTopic& topic) {
        const TrackIds& ids = TrackIds::get();
        topic.setup([](framework::EcwTopicSetupProps& props) { props.name = texts::name; });
        framework::checkbox(topic, ids.linked, [](framework::EcwCheckbox& link) {
            link.setup([](framework::EcwCheckboxSetupProps& props) {
                props.name = texts::link;
                props.defaultValue = true;
                // Not time-varying, so the export reads a single value at click time rather than a
                // value at the current frame.
                props.timeVarying = false;
            });
        });
        framework::popup(topic, ids.mode, [this](framework::EcwPopup& mode) {
            mode.setup([this](framework::EcwPopupSetupProps& props) {
                props.name = texts::Mode::name;
                props.layout = popupLayout;
                props.timeVarying = false;
            });
        });
        framework::button(topic, ids.exportTrack, [this, provider](framework::EcwButton& button) {
            button.setup([this, provider](framework::EcwButtonSetupProps& props) {
                props.label = texts::exportNull;
                props.onChange = [this, provider](framework::effect::PFEffect& effect) {
                    onExportNullClick(effect, *provider);
                };
            });
        });
        // Builds the setup for a slider that the user can neither see nor edit; only the
        // synchronisation code writes these values, and linked 2-D nulls read them through
        // expressions.
        const auto hidden = [](std::string_view name) {
            return [name](framework::EcwSlider& slider) {
                slider.setup([name](framework::EcwSliderSetupProps& props) {
                    props.name = name;
                    props.visibility = framework::EcwVisibility::INVISIBLE;
                    props.disabled = true;
                });
            };
        };
        positionSlider(topic, HiddenIds::get().positionX, hidden(texts::Hidden2D::positionX));
        positionSlider(topic, HiddenIds::get().positionY, hidden(texts::Hidden2D::positionY));
    };
}

void ExportTrack::onExportNullClick(framework::effect::PFEffect& effect, TrackerProvider& provider) const
{
    // This runs before any `ParamReferences` is built, because those references capture the layer
    // name once and put it into `thisComp.layer(...)`.
    renameEffectLayerIfNameIsDuplicated(effect);
    framework::param::ParamArray& params = effect.paramArray();
    const bool linked = params.get(TrackIds::get().linked).toCheckbox()->value();
    const framework::PopupOption option = params.get(TrackIds::get().mode).toPopup(popupLayout)->getValue();
    // `tryAs` yields null when the selected option's object is not a `DimensionMode`; that case is
    // reported as an illegal state rather than treated as either mode.
    const auto* mode = option.obj.tryAs<DimensionMode>();
    if (!mode) {
        throw ::utils::IllegalStateException("The export mode popup holds no mode: " + option.toString());
    }
    corvane::wn::Tracker& tracker = provider.useTracker(effect, effect.lifetime());
    const bool is3d = *mode == DimensionMode::MODE_3D;
    // Linked exports put expressions on the null that follow the effect's parameters, while copied
    // ones bake keyframes; only the linked 3-D case leaves the tracker unused.
    if (linked && is3d) {
        setupLinked3D(effect);
    } else if (linked) {
        setupLinked2D(effect, tracker);
    } else if (is3d) {
        setupCopied3D(effect, tracker);
    } else {
        setupCopied2D(effect, tracker);
    }
}

void ExportTrack::setupLinked3D(framework::effect::PFEffect& effect) const
{
    // The camera is exported first when it is inconsistent, so the null shares the space that the
    // camera export uses.
    camera::CameraManager::get().exportIfInconsistent(effect);
    const ParamReferences reference(effect);
    const std::shared_ptr<ae::aegp::Layer> null = createTrackNull(effect, true);
    const auto& results = params::ResultsParameters::get();
    // Position joins three scalar results into a 3-D array, Z rotation goes on `ROTATION` (the Z
    // rotation stream of a 3-D layer in After Effects), and the single scale value is repeated on
    // all three axes.
    setExpressions(null, {
                             {AEGP_LayerStream_POSITION, "var x = " + reference(results.positionX) + ";\n" +
                                                             "var y = " + reference(results.positionY) + ";\n" +
                                                             "var z = " + reference(results.positionZ) + ";\n" +
                                                             "[x, y, z]"},
                             {AEGP_LayerStream_ROTATE_X, reference(results.rotationX)},
                             {AEGP_LayerStream_ROTATE_Y, reference(results.rotationY)},
                             {AEGP_LayerStream_ROTATION, reference(results.rotationZ)},
                             {AEGP_LayerStream_SCALE, "var s = " +
                                                          reference(params::GeoManagerParameters::get().scale) +
                                                          ";\n[s, s, s]"},
                         });
}

void ExportTrack::setupLinked2D(framework::effect::PFEffect& effect, corvane::wn::Tracker& tracker) const
{
    const std::shared_ptr<ae::aegp::Layer> null = createTrackNull(effect, false);
    const ParamReferences reference(effect);
    const HiddenIds& hidden = HiddenIds::get();
    // The null's 2-D position reads the two hidden sliders, and the sync right after fills those
    // sliders so the null has values at once.
    setExpressions(null, {{AEGP_LayerStream_POSITION, "var x = " + reference(hidden.positionX) + ";\n" + "var y = " +
                                                          reference(hidden.positionY) + ";\n" + "[x, y]"}});
    sync2DTrackLayerSynchronous(effect, tracker);
}

void ExportTrack::setupCopied3D(framework::effect::PFEffect& effect, corvane::wn::Tracker& tracker) const
{
    camera::CameraManager::get().exportIfInconsistent(effect);
    struct Pose {
        ::utils::Frame frame;
        math::Vec3F rotation;
        math::Vec3F translation;
    };
    std::vector<Pose> poses;
    for (const ::utils::Frame frame : tracker.trackframes()) {
        const math::Mat4F model = tracker.modelMat(frame);
        // Rotation comes from decomposing the model matrix into Euler angles, and translation from
        // the model matrix applied to `origin`.
        poses.push_back({frame, math::toEulerAndTranslation(model).rot, model.times(origin).toVec3F()});
    }
    const std::shared_ptr<ae::aegp::Layer> null = createTrackNull(effect, true);
    const ::utils::Lifetime& streams = effect.lifetime();
    const auto position = layerStream(null, AEGP_LayerStream_POSITION, streams);
    const auto rotationX = layerStream(null, AEGP_LayerStream_ROTATE_X, streams);
    const auto rotationY = layerStream(null, AEGP_LayerStream_ROTATE_Y, streams);
    const auto rotationZ = layerStream(null, AEGP_LayerStream_ROTATION, streams);
    const auto scale = layerStream(null, AEGP_LayerStream_SCALE, streams);
    ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& batch) {
        auto positionKeys = position->getKeyframer(batch);
        auto xKeys = rotationX->getKeyframer(batch);
        auto yKeys = rotationY->getKeyframer(batch);
        auto zKeys = rotationZ->getKeyframer(batch);
        for (const Pose& pose : poses) {
            // `compTimeOfFrame` turns the effect layer's frame into composition time, since the
            // keys go on the null rather than on the effect's layer.
            const ae::CompTime time = compTimeOfFrame(effect.layer(), pose.frame);
            const math::Vec3F p = ::utils::toAEPosition(pose.translation);
            const math::Vec3F r = ::utils::toAERotations(pose.rotation);
            positionKeys.setVec3D(time, p.toVec3D());
            xKeys.setFloat(time, r.x());
            yKeys.setFloat(time, r.y());
            zKeys.setFloat(time, r.z());
        }
    });
    // Scale is stored as a percentage, so a tracker scale of 1.5 becomes 150 on x, y and z; it is
    // set once as a non-time-varying value.
    const double percent = static_cast<double>(tracker.scale().value * 100.0f);
    scale->nonTimeVariableView().setRawValue(threeD(*scale, percent, percent, percent));
}

void ExportTrack::setupCopied2D(framework::effect::PFEffect& effect, corvane::wn::Tracker& tracker) const
{
    // With no geometry, no null is created at all.
    if (!tracker.hasGeo()) {
        return;
    }
    std::vector<std::pair<::utils::Frame, math::Vec2F>> points;
    for (const ::utils::Frame frame : corvane::wn::trackframesRangeList(tracker)) {
        points.emplace_back(frame, projected(tracker, frame, tracker.modelMat(frame).times(origin)));
    }
    const std::shared_ptr<ae::aegp::Layer> null = createTrackNull(effect, false);
    const auto position = layerStream(null, AEGP_LayerStream_POSITION, effect.lifetime());
    const auto height = static_cast<float>(effect.height());
    for (const auto& [frame, c] : points) {
        // Projected y points up while layer y points down, so it is flipped against the effect
        // height: with height 1080, a projected y of 200 becomes 880.
        position->setRawValue(compTimeOfFrame(effect.layer(), frame), threeD(*position, c.x(), height - c.y(), 0.0));
    }
}

void ExportTrack::sync2DTrackLayerSynchronous(framework::effect::PFEffect& effect,
                                              corvane::wn::Tracker& tracker) const
{
    if (!tracker.hasGeo()) {
        return;
    }
    framework::param::ParamArray& params = effect.paramArray();
    const std::shared_ptr<ae::aegp::ParamStream> x = params.get(HiddenIds::get().positionX).toStream();
    const std::shared_ptr<ae::aegp::ParamStream> y = params.get(HiddenIds::get().positionY).toStream();
    // Both streams are cleared before the rewrite, so keys at frames the tracker no longer covers
    // do not linger.
    x->clear();
    y->clear();
    write2DTrack(effect.layer(), tracker, *x, *y, static_cast<float>(effect.height()));
}

void ExportTrack::write2DTrack(const std::shared_ptr<ae::aegp::Layer>& layer, corvane::wn::Tracker& tracker,
                               ae::aegp::ParamStream& xStream, ae::aegp::ParamStream& yStream, float height) const
{
    std::vector<std::pair<::utils::Frame, math::Vec2F>> values;
    // All values are computed before any key is written, so the projection work stays outside the
    // keyframe batch.
    for (const ::utils::Frame frame : corvane::wn::trackframesRangeList(tracker)) {
        values.emplace_back(frame, point2DAt(tracker, frame, height));
    }
    ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& batch) {
        auto xKeys = xStream.getKeyframer(batch);
        auto yKeys = yStream.getKeyframer(batch);
        for (const auto& [frame, value] : values) {
            // Keys go on the effect's own layer, so frames convert to layer time here, unlike the
            // nulls, which use composition time.
            const ae::LayerTime time = ae::LayerTime::fromFrame(layer, ae::LayerFrame{frame});
            xKeys.setFloat(time, value.x());
            yKeys.setFloat(time, value.y());
        }
    });
}

math::Vec2F ExportTrack::point2DAt(corvane::wn::Tracker& tracker, ::utils::Frame frame, float height)
{
    // Only the translation part of the decomposed model matrix is projected (w 1), then y is
    // flipped against `height`.
    const math::Vec3F translation = math::toEulerAndTranslation(tracker.modelMat(frame)).tr;
    const math::Vec2F c = projected(tracker, frame, math::Vec4F(translation, 1.0f));
    return {c.x(), height - c.y()};
}

std::vector<params::ParamId> ExportTrack::streamsToRemove()
{
    // X comes first, then Y; callers index the resulting streams as [0] for x and [1] for y, so
    // this order must stay.
    return {HiddenIds::get().positionX, HiddenIds::get().positionY};
}

std::string ExportTrack::generateUniqueExportLayerName(ae::aegp::Comp& comp)
{
    // The index is the next free one for the track-layer prefix among the layers already in
    // `comp`.
    return texts::exportedTrackLayerName(utils::getNextExportLayerIndexForPrefix(texts::exportedTrackLayer, comp));
}

} // namespace components::exports
