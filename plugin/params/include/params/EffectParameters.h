// The ids that the rigid tracker's layout shares with its features: geometry, appearance, keyframes,
// results, export and surface mask. Made like the objects of SolidWatchParams.h: once per process,
// on first use, enclosing objects first; `ids` lists an object's ids in member order.
#pragma once

#include "params/ParamGroups.h"
#include "params/ParamId.h"

#include <cstdint>
#include <vector>

namespace params {

// Plain ids with no group prefix. They differ from SolidWatchParams::GeoManager, whose ids start
// with "Geo Manager".
struct GeoManagerParameters {
    const ParamId geoPath{"Geo Path"};
    const ParamId selectGeo{"Select Geo"};
    const ParamId scale{"Scale"};

    static const GeoManagerParameters& get();
    std::vector<ParamId> ids() const;
};

// Plain ids: none carries the group's name.
struct AppearanceParameters {
    const ParamId appearance{"Appearance"};
    const ParamId wireframeColor{"Wireframe Color"};
    const ParamId wireframeOpacity{"Wireframe Opacity"};
    const ParamId adaptiveOpacity{"Adaptive Opacity"};
    const ParamId backfaceCulling{"Backface Culling"};
    const ParamId litWireframe{"Lit Wireframe"};
    const ParamId enabledPin{"Enabled Pin"};
    const ParamId disabledPin{"Disabled Pin"};
    const ParamId pinsSize{"Pins Size"};
    const ParamId residualColor{"Residual Color"};
    const ParamId surfaceMaskColor{"Surface Mask Color"};
    const ParamId surfaceMaskOpacity{"Surface Mask Opacity"};
    const ParamId lineWidth{"Line Width"};
    // Lower-case words are part of the stored text; equality and the disk id go by exact bytes, so
    // "Mouse Pin Radius" would be a different parameter.
    const ParamId mousePinRadius{"Mouse pin radius"};
    const ParamId renderWireframeAsEffect{"Render wireframe as effect"};

    static const AppearanceParameters& get();
    std::vector<ParamId> ids() const;
};

// A single plain id; the nested Toolbar's ids do not derive from it.
struct KeyframeParameters {
    const ParamId keyframe{"Keyframe"};

    static const KeyframeParameters& get();
    std::vector<ParamId> ids() const;

    struct Toolbar {
        const ParamId gotoNextKey{"Goto Next Key"};
        const ParamId gotoPrevKey{"Goto Prev Key"};
        const ParamId toggleKey{"Toggle Key"};
        const ParamId deleteKeys{"Delete Keys"};

        static const Toolbar& get();
        std::vector<ParamId> ids() const;
    };
};

struct ResultsParameters {
    const ParamId root{"Results"};
    // Members are initialised in declaration order, so root must stay declared before every child
    // that reads it; this child is "Results / Position X".
    const ParamId positionX = div(root, "Position X");
    const ParamId positionY = div(root, "Position Y");
    const ParamId positionZ = div(root, "Position Z");
    const ParamId rotationX = div(root, "Rotation X");
    const ParamId rotationY = div(root, "Rotation Y");
    const ParamId rotationZ = div(root, "Rotation Z");
    // The defaults are ids of their own, such as "Results / Position X Default", not children of
    // the values they pair with.
    const ParamId positionXDefault = div(root, "Position X Default");
    const ParamId positionYDefault = div(root, "Position Y Default");
    const ParamId positionZDefault = div(root, "Position Z Default");
    const ParamId rotationXDefault = div(root, "Rotation X Default");
    const ParamId rotationYDefault = div(root, "Rotation Y Default");
    const ParamId rotationZDefault = div(root, "Rotation Z Default");

    static const ResultsParameters& get();
    std::vector<ParamId> ids() const;
};

struct ExportParameters {
    const ParamId root{"Export"};

    static const ExportParameters& get();
    std::vector<ParamId> ids() const;

    // The root is set by the constructor; the in-class children are declared after it and so are
    // initialised from the finished root.
    struct Track {
        Track();
        const ParamId root;
        // A child named "Export" under the track's root; its text always contains " / ", so it
        // never equals ExportParameters::root.
        const ParamId exportTrack = div(root, "Export");
        const ParamId linked = div(root, "Linked");
        const ParamId mode = div(root, "Mode");

        static const Track& get();
        std::vector<ParamId> ids() const;

        struct Hidden2D {
            Hidden2D();
            const ParamId root;
            const ParamId positionX = div(root, "Position X");
            const ParamId positionY = div(root, "Position Y");

            static const Hidden2D& get();
            std::vector<ParamId> ids() const;
        };
    };

    struct SurfacePoint {
        SurfacePoint();
        const ParamId root;
        const ParamId linked = div(root, "Linked");
        const ParamId mode = div(root, "Mode");
        const ParamId orientation = div(root, "Orientation");

        static const SurfacePoint& get();
        std::vector<ParamId> ids() const;

        // The ParamIDGroup base is built before the members, so child() already has the root when
        // these initialisers run.
        struct ExportButton : ParamIDGroup {
            ExportButton();
            const ParamId exportDefault = child("Default");
            const ParamId exportSelection = child("Selection");

            static const ExportButton& get();
            std::vector<ParamId> ids() const;
        };

        // The slots of exported surface points, one hidden id per point number.
        struct Hidden {
            Hidden();
            const ParamId root;

            static const Hidden& get();
            std::vector<ParamId> ids() const;

            // Nested in Hidden, this SurfacePoint shadows the outer ExportParameters::SurfacePoint
            // inside Hidden; it holds no ids, it only makes them from a number.
            struct SurfacePoint {
                // "Export / Surface Point / Hidden Exported / Surface Point " and `n` in decimal
                // ("... Surface Point -1" for -1).
                static ParamId id(std::int32_t n);
            };
        };
    };

    struct Geometry {
        Geometry();
        const ParamId root;
        // "Track export", with a lower-case e, is a text of its own; letter case counts in
        // equality and in the disk id.
        const ParamId trackExport = div(root, "Track export");
        const ParamId exportGeometry = div(root, "Export");

        static const Geometry& get();
        std::vector<ParamId> ids() const;
    };
};

// "Brush Radius", "Clear" and "Ignore" are plain ids; the buttons nest under the topic's id.
struct SurfaceMaskParameters {
    const ParamId root{"Surface Mask Management"};
    const ParamId brushRadius{"Brush Radius"};
    const ParamId clear{"Clear"};
    const ParamId ignore{"Ignore"};

    static const SurfaceMaskParameters& get();
    std::vector<ParamId> ids() const;

    // Each button is two children of one group root set by the constructor: the tool and its exit,
    // which differ only in their last part.
    struct BrushButton : ParamIDGroup {
        BrushButton();
        const ParamId brush = child("Brush");
        const ParamId exitBrush = child("Exit Brush");

        static const BrushButton& get();
        std::vector<ParamId> ids() const;
    };

    // Same shape as BrushButton, with its own root set by the constructor.
    struct EraserButton : ParamIDGroup {
        EraserButton();
        const ParamId eraser = child("Eraser");
        const ParamId exitEraser = child("Exit Eraser");

        static const EraserButton& get();
        std::vector<ParamId> ids() const;
    };
};

} // namespace params
