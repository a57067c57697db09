// The rigid tracker effect on the synthetic clip of a turning box (20 frames, 640 x 360, a camera
// layer with the clip's lens at the origin), its geometry the cube primitive with a chosen edge.
// Keyframes are set at the box's true poses with pins on the box, and results are measured against
// the clip's ground truth.
#pragma once

#include "StateFixture.h"
#include "support/HostPixels.h"

#include "solidwatch/components/analysis/AnalysisManager.h"

#include "clip/Scene.h"

#include <ClipMatrices.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <opencv2/core/ocl.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace solidwatchtest {

class BoxClipFixture : public StateFixture {
protected:
    static constexpr int frameCount = 20;

    // The clip's box has unit edges; the cube primitive's default edge is 100 units. A cube of another
    // edge is posed as the clip's box would be in a world scaled to it: the core keeps its model
    // matrices rigid, so the rotation stays, the translation scales, and the image is the same.
    explicit BoxClipFixture(float cubeEdge = 100.0f) : cubeEdge(cubeEdge) {}

    static const clip::Scene& boxClip()
    {
        static const clip::Scene scene = clip::turningBoxClip(640, 360, frameCount, 5u);
        return scene;
    }

    // From the clip's world to the cube's (the identity for a unit cube).
    glm::mat4 cubeWorld() const { return glm::scale(glm::mat4(1.0f), glm::vec3(cubeEdge)); }

    static math::Mat4F toMat4F(const glm::mat4& m) { return binding_test::toMat4F(m); }
    static glm::mat4 toGlm(const math::Mat4F& m) { return binding_test::toGlm(m); }

    void SetUp() override
    {
        StateFixture::SetUp();
        cv::ocl::setUseOpenCL(false);
        host.project().addCamera(*comp, "Camera", 1.2 * 640);
        stream(*fx, params::SolidWatchParams::GeoManager::Primitive::get().root).value.one_d =
            static_cast<int>(GeoManager::PrimitiveOption::CUBE) + 1;
        const auto& cube = params::SolidWatchParams::GeoManager::Primitive::Cube::get();
        for (const params::ParamId& size : {cube.sizeX, cube.sizeY, cube.sizeZ}) {
            stream(*fx, size).value.one_d = cubeEdge;
        }
        layer->duration = {frameCount, 30};
        // The plug-in hands the core the host's rows bottom first; the clip's frames go in upside down
        // so the core sees them as the clip renders them, under the clip's own projection.
        layer->frames = [](A_long frame, hostsim::World& world) {
            const std::vector<PF_Pixel8>& pixels = clipFrames().at(static_cast<std::size_t>(frame));
            for (A_long y = 0; y < world.height(); ++y) {
                const A_long clipRow = world.height() - 1 - y;
                std::memcpy(world.row(y), &pixels[static_cast<std::size_t>(clipRow * world.width())],
                            static_cast<std::size_t>(world.width()) * sizeof(PF_Pixel8));
            }
        };
    }

    // The model matrix that shows the cube where the clip shows the box at `frame`.
    math::Mat4F truePose(corvane::wn::Tracker& tracker, int frame) const
    {
        const glm::mat4 view = toGlm(tracker.viewMat(utils::Frame{frame}));
        return toMat4F(glm::inverse(view) * cubeWorld() * boxClip().model(frame) * glm::inverse(cubeWorld()));
    }

    // A keyframe at the box's true pose at `frame`, with pins on the box around its centre.
    void keyWithPins(int frame)
    {
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            provider().mutateTracker(effect, [&](corvane::wn::MutableTracker& tracker) {
                tracker.setKeyframe(utils::Frame{frame}, truePose(tracker, frame));
                const glm::vec2 centre = boxClip().project(glm::vec3(0.0f), frame);
                for (const glm::vec2 offset :
                     {glm::vec2{0, 0}, glm::vec2{15, -10}, glm::vec2{-15, 12}, glm::vec2{8, 15}}) {
                    const glm::vec2 point = centre + offset;
                    ASSERT_TRUE(tracker.addPin(utils::Frame{frame}, math::Vec2F{point.x, point.y}))
                        << point.x << ", " << point.y;
                }
            });
        });
    }

    // How far the box's corners posed by the tracker's result at `frame` land from where the clip shows
    // them, in pixels.
    clip::PointsError cornerError(corvane::wn::Tracker& tracker, int frame) const
    {
        const glm::mat4 model = glm::inverse(cubeWorld()) * toGlm(tracker.viewMat(utils::Frame{frame})) *
                                toGlm(tracker.modelMat(utils::Frame{frame})) * cubeWorld();
        return clip::boxCornerError(boxClip(), frame, model);
    }
    // The same for every frame of `frames`, read from the effect (`fx` by default) as it is now.
    std::vector<clip::PointsError> cornerErrors(const std::vector<int>& frames, hostsim::EffectInstance* of = nullptr)
    {
        std::vector<clip::PointsError> errors;
        inCommand(of ? *of : *fx, [&](framework::effect::PFEffect& effect) {
            provider().useTracker(effect, [&](corvane::wn::Tracker& tracker) {
                for (const int frame : frames) {
                    errors.push_back(cornerError(tracker, frame));
                }
                return 0;
            });
        });
        return errors;
    }

    // Stores an analysis record naming `file`, as a finished analysis does.
    void storeAnalysis(const std::filesystem::path& file)
    {
        using solidwatch::components::analysis::Analysis;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            effect.paramArray()
                .get(params::SolidWatchParams::Analysis::get().analysis)
                .toArbitrary<std::optional<Analysis>>()
                ->setPrimitiveDisposableValue(Analysis{{{1, 2, 3, 4}}, path::toPath(file.string())});
        });
    }
    // Whether the effect has an analysis file to use.
    bool analysisStored()
    {
        bool stored = false;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            stored = solidwatch::components::analysis::AnalysisManager::getAnalysisFileIfNeeded(effect).has_value();
        });
        return stored;
    }

private:
    const float cubeEdge;

    static const std::vector<std::vector<PF_Pixel8>>& clipFrames()
    {
        static const std::vector<std::vector<PF_Pixel8>> frames = [] {
            std::vector<std::vector<PF_Pixel8>> made;
            for (const cv::Mat_<cv::Vec3f>& frame : clip::renderAll(boxClip())) {
                made.push_back(toHostPixels(frame));
            }
            return made;
        }();
        return frames;
    }
};

} // namespace solidwatchtest
