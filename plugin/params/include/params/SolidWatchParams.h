// The ids of the rigid tracker effect's own controls, one object per feature group. Each object is
// made once per process, on first use from any thread (`get`); a nested object builds its ids from
// its enclosing object's root, which is therefore made first. `ids` lists an object's ids in member
// order. The texts are stored in saved projects: never change one.
#pragma once

#include "params/ParamGroups.h"
#include "params/ParamId.h"

#include <vector>

namespace params {

// Holds the top-level ids and, nested, one struct per feature group.
struct SolidWatchParams {
    // Plain ids, used without a group prefix.
    const ParamId resetDetector{"Reset Detector"};
    // Each of these is a one-part text, so the text alone makes up its disk id.
    const ParamId state{"State"};
    const ParamId updater{"Updater"};
    // A plain id, not a child of Masks::root ("Masks Management").
    const ParamId masksCommonGroup{"Masks common group"};
    const ParamId feedback{"Feedback"};

    static const SolidWatchParams& get();
    std::vector<ParamId> ids() const;

    struct Masks {
        const ParamId root{"Masks Management"};
        // "Masks Management / Layer"; root is declared first, so it is ready when this initialiser
        // reads it.
        const ParamId layer = div(root, "Layer");
        const ParamId channel = div(root, "Channel");

        static const Masks& get();
        std::vector<ParamId> ids() const;
    };

    struct Analysis : ParamIDGroup {
        // The base is built before the members, so child() sees the root "Analysis", giving
        // "Analysis / Analysis", "Analysis / Analyse" and "Analysis / Cancel".
        Analysis() : ParamIDGroup(ParamId("Analysis")) {}
        const ParamId analysis = child("Analysis");
        const ParamId analyse = child("Analyse");
        const ParamId cancel = child("Cancel");

        static const Analysis& get();
        std::vector<ParamId> ids() const;
    };

    struct CameraManager {
        const ParamId root{"Camera Management"};
        const ParamId sourceBackend = div(root, "Source Backend");
        const ParamId source = div(root, "Source");
        // From here to committedEstimationMode the ids are plain, not under "Camera Management".
        const ParamId estimateFocalLength{"Estimate Focal Length"};
        const ParamId trackFocalLength{"Track Focal Length"};
        const ParamId estimateCamera{"Estimate Camera"};
        const ParamId committedEstimationMode{"Committed Estimation Mode"};
        // Yields two ids: "Horizontal Film Size" and "Horizontal Film Size / Disabled", both
        // outside the camera root.
        const MaybeDisabledParamID horizontalFilmSize{ParamId("Horizontal Film Size")};
        const MaybeDisabledParamID verticalFilmSize{ParamId("Vertical Film Size")};
        const ParamId exportCustomCamera{"Export Custom Camera"};

        static const CameraManager& get();
        std::vector<ParamId> ids() const;

        struct FocalLength : MetaParamID {
            // Built through MetaParamID, so main is "Focal Length" and the children below are
            // "Focal Length / Fixed", "Focal Length / Zoom" and "Focal Length / Disabled".
            FocalLength() : MetaParamID(ParamId("Focal Length")) {}
            const ParamId fixed = div(main, "Fixed");
            const ParamId zoom = div(main, "Zoom");
            // Made by hand in the same text shape as a MaybeDisabledParamID companion, so there is
            // no separate enabled member.
            const ParamId disabled = div(main, "Disabled");

            static const FocalLength& get();
            std::vector<ParamId> ids() const;
        };

        struct PositionGroup {
            PositionGroup();
            // Set by the constructor. The six members below are declared after it, and each adds
            // two ids, such as root / "Rotation X" and root / "Rotation X" / "Disabled".
            const ParamId root;
            const MaybeDisabledParamID rotationX{div(root, "Rotation X")};
            const MaybeDisabledParamID rotationY{div(root, "Rotation Y")};
            const MaybeDisabledParamID rotationZ{div(root, "Rotation Z")};
            const MaybeDisabledParamID positionX{div(root, "Position X")};
            const MaybeDisabledParamID positionY{div(root, "Position Y")};
            const MaybeDisabledParamID positionZ{div(root, "Position Z")};

            static const PositionGroup& get();
            std::vector<ParamId> ids() const;
        };
    };

    // The panel toolbar's buttons; plain ids.
    struct Toolbar {
        // Plain ids that share no text with KeyframeParameters::Toolbar's buttons.
        const ParamId centerGeo{"Center Geo"};
        const ParamId togglePins{"Toggle Pins"};
        const ParamId clearPins{"Clear Pins"};
        const ParamId clearAll{"Clear All"};
        const ParamId clearBetweenKeyframes{"Clear Between Keyframes"};
        const ParamId clearOnRight{"Clear On Right"};
        const ParamId clearOnLeft{"Clear On Left"};
        const ParamId trackFrameBackward{"Track Frame Backward"};
        const ParamId trackBackward{"Track Backward"};
        const ParamId trackStop{"Track Stop"};
        const ParamId trackFrameForward{"Track Frame Forward"};
        const ParamId trackForward{"Track Forward"};
        const ParamId refine{"Refine"};
        const ParamId refineAll{"Refine All"};

        static const Toolbar& get();
        std::vector<ParamId> ids() const;
    };

    struct GeoManager {
        const ParamId root{"Geo Manager"};
        // "Geo Manager / Source", apart from CameraManager's "Camera Management / Source".
        const ParamId source = div(root, "Source");

        static const GeoManager& get();
        std::vector<ParamId> ids() const;

        struct Primitive {
            Primitive();
            const ParamId root;

            static const Primitive& get();
            std::vector<ParamId> ids() const;

            struct Plane : ParamIDGroup {
                Plane();
                // Plane and Cube both have a "Size X" child; the two stay distinct parameters only
                // as long as their group roots differ in text.
                const ParamId sizeX = child("Size X");
                const ParamId sizeY = child("Size Y");
                const ParamId segmentsX = child("Segments X");
                const ParamId segmentsY = child("Segments Y");

                static const Plane& get();
                std::vector<ParamId> ids() const;
            };

            struct Cube : ParamIDGroup {
                Cube();
                const ParamId sizeX = child("Size X");
                const ParamId sizeY = child("Size Y");
                const ParamId sizeZ = child("Size Z");
                const ParamId segmentsX = child("Segments X");
                const ParamId segmentsY = child("Segments Y");
                const ParamId segmentsZ = child("Segments Z");

                static const Cube& get();
                std::vector<ParamId> ids() const;
            };

            struct Sphere : ParamIDGroup {
                Sphere();
                const ParamId radius = child("Radius");
                const ParamId verticalSegments = child("Vertical Segments");
                const ParamId radialSegments = child("Radial Segments");

                static const Sphere& get();
                std::vector<ParamId> ids() const;
            };

            struct Cylinder : ParamIDGroup {
                Cylinder();
                const ParamId height = child("Height");
                const ParamId radius = child("Radius");
                const ParamId verticalSegments = child("Vertical Segments");
                const ParamId radialSegments = child("Radial Segments");

                static const Cylinder& get();
                std::vector<ParamId> ids() const;
            };

            struct Head : ParamIDGroup {
                Head();
                // Lower-case words are part of the stored text and count in equality and in the
                // disk id.
                const ParamId mienForgeLink = child("MienForge link");
                const ParamId sizeWidth = child("Size width");
                const ParamId sizeHeight = child("Size height");
                const ParamId sizeDepth = child("Size depth");

                static const Head& get();
                std::vector<ParamId> ids() const;
            };
        };
    };

    struct Smoothing {
        const ParamId root{"Smoothing"};
        const ParamId depth = div(root, "Depth");
        const ParamId xyTranslations = div(root, "XY Translations");
        const ParamId rotations = div(root, "Rotations");
        // "Smoothing / FocalLength", written without a space, unlike CameraManager's "Focal
        // Length" id.
        const ParamId focalLength = div(root, "FocalLength");

        static const Smoothing& get();
        std::vector<ParamId> ids() const;
    };
};

} // namespace params
