// The rigid tracker's geometry source: a model file or a parametric primitive, as the effect's two
// popups choose, read from the effect's controls into the tracker's geometry input. One
// process-wide object, immutable once made; safe to use from render threads.
#pragma once

#include "solidwatch/components/geo/PrimitiveDescription.h"

#include "components/CustomGeoManager.h"
#include "framework/EcwElements.h"
#include "framework/Popup.h"
#include "framework/effect/Effect.h"
#include "path/Path.h"
#include "utils/Scale.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace solidwatch::components::geo {

class GeoManager final : public ::components::CustomGeoManager {
public:
    enum class SourceOption { FILE, PRIMITIVE };
    enum class PrimitiveOption { PLANE, CUBE, SPHERE, CYLINDER, HEAD };
    using PrimitiveDescription = geo::PrimitiveDescription;

    // The decided source: a model file (maybe none chosen yet) or a primitive.
    struct Source {
        struct File {
            std::optional<path::Path> path;
        };
        struct Primitive {
            PrimitiveDescription::Any description;
        };
        using Any = std::variant<File, Primitive>;
    };

    // Made on the first call from any thread; never destroyed.
    static GeoManager& get();

    // File, Primitive: one group, option ids the ordinals.
    const framework::PopupLayout& sourceLayout() const { return sourceLayout_; }
    // Plane, Cube, Sphere, Cylinder, Head: one group, option ids the ordinals.
    const framework::PopupLayout& primitiveLayout() const { return primitiveLayout_; }

    SourceOption getGeoSelectorSourceOption(framework::effect::Effect& effect) const;
    // Whatever the source.
    PrimitiveOption getGeoSelectorPrimitiveOption(framework::effect::Effect& effect) const;
    // Reads the source popup only.
    bool usePrimitive(framework::effect::Effect& effect) const;
    // The source popup first; the primitive popup only when the source is PRIMITIVE.
    bool usePlane(framework::effect::Effect& effect) const;
    bool useCube(framework::effect::Effect& effect) const;
    bool useSphere(framework::effect::Effect& effect) const;
    bool useCylinder(framework::effect::Effect& effect) const;
    bool useHead(framework::effect::Effect& effect) const;

    // The controls of one primitive, read in a fixed order: the plane's Size X, Size Y, Segments X,
    // Segments Y; the cube's three sizes, then its three counts; the sphere's Radius, Radial
    // Segments, Vertical Segments; the cylinder's Radius, Height, Radial Segments, Vertical
    // Segments; the head's three sizes, then one mask checkbox per core mask name.
    PrimitiveDescription::Any readPrimitive(framework::effect::Effect& effect, PrimitiveOption primitive) const;

    // The decided source: FILE with the "Geo Path" model file, or PRIMITIVE with the primitive
    // popup's description.
    Source::Any readSource(framework::effect::Effect& effect);

    // A new input on every call: over the model file (loaded only when the core asks for it, from the
    // model-file cache) or over the primitive, taken from the primitive cache or built now.
    std::shared_ptr<corvane::wn::GeoInput> getGeoInput(framework::effect::Effect& effect) override;
    // The "Scale" slider, a percentage, as a factor: the value in single precision divided by 100.
    utils::Scale scale(framework::effect::Effect& effect) override;
    // One edit of the effect's tracker: the slider's scale, and on a keyframe at the current frame its
    // pins spring back to the rescaled model.
    void onScaleChange(framework::effect::PFEffect& effect) override;
    // One edit after a model file was chosen: the pins go, `scale` applies, the default pose centres
    // the new geometry at `frame`.
    void onSelectGeoClickTrackerChange(framework::effect::PFEffect& effect, utils::Scale scale,
                                       utils::Frame frame) override;

    // Adds the "Geo Manager" topic with every control of the geometry source. The head's mask names and
    // default proportions are read now, once; a core error there fails the declaration.
    void layout(framework::EcwContainer& container);

private:
    GeoManager();

    // The change actions of the controls, each one edit of the effect's tracker in the command.
    void switchToFile(framework::effect::PFEffect& effect);
    void switchToPrimitive(framework::effect::PFEffect& effect);
    // A size or a head mask changed: the pose is solved again for the pins. Nothing without a primitive.
    void onPrimitiveChangeDoSolve(framework::effect::PFEffect& effect);
    // A segment count changed: the pins are picked again. Nothing without a primitive.
    void onSegmentsChangeResetupPins(framework::effect::PFEffect& effect);
    void onSourceChange(framework::effect::PFEffect& effect);
    bool usePrimitiveKind(framework::effect::Effect& effect, PrimitiveOption primitive) const;

    const framework::PopupLayout sourceLayout_;
    const framework::PopupLayout primitiveLayout_;
};

// "FILE", "PRIMITIVE"; "PLANE" ... "HEAD".
std::string toString(GeoManager::SourceOption option);
std::string toString(GeoManager::PrimitiveOption option);

// "Geo Manager / Primitive Type / Head / Mask " and the mask's name.
params::ParamId headMaskId(const std::string& maskName);

// The name the geometry-file button shows: empty without a file; a path of 30 UTF-8 bytes or more as
// "..." and its last 15 UTF-16 units, one fewer when the cut would split a surrogate pair; a shorter
// path whole.
std::string geoFileButtonName(const std::optional<path::Path>& path);

} // namespace solidwatch::components::geo
