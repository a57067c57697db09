// The surface-point exports over the simulated host and a real core tracker: a unit cube seen by a
// 1000 px camera, posed at frames 3, 4 and 6, with the "Export / Surface Point" group after the
// components' fixed controls, and a point on the cube's face that the camera sees.
#pragma once

#include "ComponentsHost.h"
#include "TestProviders.h"

#include "components/LinksManager.h"
#include "components/ResultsManager.h"
#include "components/exports/ExportSurfacePoint.h"

#include "corvane/wn/PoseMath.h"
#include "params/EffectParameters.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace surface_point_test {

using components::exports::ExportSurfacePoint;
using Mode = ExportSurfacePoint::DimensionMode;
using Orientation = ExportSurfacePoint::OrientationMode;

using components_test::knownAngles;
using components_test::knownPose;
using components_test::trackedFrames;

// Returns the singleton ids of the "Export / Surface Point" group.
inline const params::ExportParameters::SurfacePoint& ids()
{
    return params::ExportParameters::SurfacePoint::get();
}
// Returns the singleton ids of the group's export buttons.
inline const params::ExportParameters::SurfacePoint::ExportButton& buttons()
{
    return params::ExportParameters::SurfacePoint::ExportButton::get();
}
// "Export / Surface Point / Hidden Exported / Surface Point <slot> / <child>".
inline params::ParamId slotId(std::int32_t slot, const std::string& child)
{
    // params::div joins the slot's id and the child name as one path.
    return params::div(params::ExportParameters::SurfacePoint::Hidden::SurfacePoint::id(slot), child);
}
inline const std::vector<std::string>& children()
{
    // Rotation first, then position, each as X, Y, Z. The vector is static, so the returned
    // reference stays valid.
    static const std::vector<std::string> all = {"Rotation X", "Rotation Y", "Rotation Z",
                                                 "Position X", "Position Y", "Position Z"};
    return all;
}

inline Eigen::Matrix4d eigen(const math::Mat4F& m)
{
    Eigen::Matrix4d out;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Mat4F is read column-major: element (r, c) is a[4c + r], so a[12] becomes row 0,
            // column 3.
            out(r, c) = m.a[static_cast<std::size_t>(4 * c + r)];
        }
    }
    return out;
}

class SurfacePointFixture : public components_test::ComponentsHost {
protected:
    SurfacePointFixture()
    {
        // The plugin and the test share one provider, so both see the same tracker state.
        plugin->provider = provider;
        plugin->layout = [](framework::EcwContainer& root) {
            // The layout holds only the surface-point topic under its root id.
            framework::topic(root, ids().root, ExportSurfacePoint::get().layout());
        };
    }

    hostsim::EffectInstance& effect(bool tracked = true) { return trackedEffect(tracked); }

    void choose(hostsim::EffectInstance& fx, bool linked, Mode mode, Orientation orientation = Orientation::NORMAL)
    {
        const ExportSurfacePoint& exports = ExportSurfacePoint::get();
        // The checkbox is stored as 1 or 0. The popups are stored as the raw index of the chosen
        // option's id within their layouts.
        stream(fx, ids().linked).value.one_d = linked ? 1.0 : 0.0;
        stream(fx, ids().mode).value.one_d = framework::requireRawIndexOf(
            exports.modePopupLayout, framework::PopupOption::fromObject(mode, "").id);
        stream(fx, ids().orientation).value.one_d = framework::requireRawIndexOf(
            exports.orientationPopupLayout, framework::PopupOption::fromObject(orientation, "").id);
    }

    // The model's point under the image point where the cube's centre appears at frame 3, where that
    // point lies on the unposed cube (its weights times the cube's corners), and the unit normal of its
    // triangle there (by the triangle's winding).
    struct PickedPoint {
        corvane::wn::SurfacePoint point;
        Eigen::Vector4d onModel;
        Eigen::Vector3d normalOnModel;
        math::Vec2F image; // where it was picked, y up
    };
    PickedPoint pickOnFace(hostsim::EffectInstance& fx)
    {
        PickedPoint picked{};
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            provider->useTracker(effect, [&](corvane::wn::Tracker& tracker) {
                const utils::Frame frame{3};
                // Projects the model origin, the cube's centre, through model, view and projection
                // at frame 3. Dividing by w gives the image point. Example: clip (0.2, -0.1, z, 2)
                // gives image (0.1, -0.05).
                const Eigen::Vector4d clip = eigen(tracker.projectionMat(frame)) * eigen(tracker.viewMat(frame)) *
                                             eigen(tracker.modelMat(frame)) * Eigen::Vector4d(0, 0, 0, 1);
                picked.image = math::Vec2F(static_cast<float>(clip.x() / clip.w()), static_cast<float>(clip.y() / clip.w()));
                const std::optional<corvane::wn::SurfacePoint> hit = tracker.getSurfacePoint(frame, picked.image);
                EXPECT_TRUE(hit) << "the cube is under its own centre";
                // On a miss the early return leaves the picked point zero-initialised.
                if (!hit) {
                    return 0;
                }
                picked.point = *hit;
                utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
                    // The vertices are read under a temporary lifetime, so they are used only
                    // inside this lambda.
                    const std::optional<corvane::wn::Vec3List> corners = tracker.geoVertices(lifetime);
                    const wn_SurfacePoint& sp = hit->surfacePoint;
                    const float weights[] = {sp.barycentric.x, sp.barycentric.y, sp.barycentric.z};
                    Eigen::Vector3d p = Eigen::Vector3d::Zero();
                    Eigen::Vector3d corner[3];
                    for (int i = 0; i < 3; ++i) {
                        const wn_vec3& c = corners->data()[sp.pointIds[i]];
                        corner[i] = Eigen::Vector3d(c.x, c.y, c.z);
                        // The point is rebuilt as w0·c0 + w1·c1 + w2·c2 from the hit triangle's
                        // corners, taken through pointIds.
                        p += static_cast<double>(weights[i]) * corner[i];
                    }
                    picked.onModel = Eigen::Vector4d(p.x(), p.y(), p.z(), 1.0);
                    // The normal is (c1 − c0) × (c2 − c0), so its sign follows the triangle's
                    // winding.
                    picked.normalOnModel = (corner[1] - corner[0]).cross(corner[2] - corner[0]).normalized();
                });
                return 0;
            });
        });
        return picked;
    }

    // Runs a set-up of the export inside a command with the effect's tracker.
    void setup(hostsim::EffectInstance& fx, bool linked, const corvane::wn::SurfacePoint& point, Mode mode,
               Orientation orientation)
    {
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            provider->useTracker(effect, [&](corvane::wn::Tracker& tracker) {
                // The linked set-up and the copied set-up take the same arguments. The flag only
                // chooses which one runs.
                if (linked) {
                    ExportSurfacePoint::get().setupLinkedExportedSurfacePointLayer(effect, point, mode, orientation,
                                                                                   tracker);
                } else {
                    ExportSurfacePoint::get().setupCopiedExportedSurfacePointLayer(effect, point, mode, orientation,
                                                                                   tracker);
                }
                return 0;
            });
        });
    }

    hostsim::Layer* layerNamed(const std::string& name)
    {
        // Returns the first layer of the composition with that name, or nullptr if there is none.
        for (const auto& candidate : comp->layers) {
            if (candidate->name == name) {
                return candidate.get();
            }
        }
        return nullptr;
    }

    // The links as the effect stores them.
    components::SurfacePointsLinks::Links links(hostsim::EffectInstance& fx)
    {
        components::SurfacePointsLinks::Links out;
        // The links are read inside a command, because the links manager works on the effect given
        // to a command.
        inCommand(fx, [&](framework::effect::PFEffect& effect) { out = components::linksManager(effect).links(); });
        return out;
    }

    // The tracker's projection × view at frames 3 to 6.
    std::map<A_long, Eigen::Matrix4d> cameras(hostsim::EffectInstance& fx)
    {
        std::map<A_long, Eigen::Matrix4d> out;
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            provider->useTracker(effect, [&](corvane::wn::Tracker& tracker) {
                // Frames 3 through 6 inclusive, each as projection × view in that order of
                // multiplication.
                for (A_long frame = 3; frame <= 6; ++frame) {
                    out[frame] = eigen(tracker.projectionMat(utils::Frame{frame})) *
                                 eigen(tracker.viewMat(utils::Frame{frame}));
                }
                return 0;
            });
        });
        return out;
    }

    std::string reference(const params::ParamId& id)
    {
        // The expression addresses the control by its current index in the effect, so the expected
        // text changes whenever the controls' order changes.
        return "thisComp.layer(\"Clip\").effect(\"SolidWatch\")(" + std::to_string(indexOf(id)) + ")";
    }

    // The test provider passed to the plugin in the constructor.
    std::shared_ptr<components_test::TestProvider> provider = std::make_shared<components_test::TestProvider>();
};

} // namespace surface_point_test
