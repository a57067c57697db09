#include "PinGestures.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>

namespace e2e {
namespace {

// Whether the point of the box face with outward normal `normal` faces the camera (at the origin of the
// clip's world) under the model matrix and lies inside the frame.
bool seen(const BoxClip& clip, const glm::mat4& model, const glm::vec3& point, const glm::vec3& normal)
{
    const glm::vec3 position(model * glm::vec4(point, 1.0f));
    const glm::vec3 facing(model * glm::vec4(normal, 0.0f));
    const glm::vec2 image = clip.projected(point, model);
    const float margin = 10.0f;
    return glm::dot(facing, -position) > 0.0f && image.x > margin && image.x < clipWidth - margin &&
        image.y > margin && image.y < clipHeight - margin;
}

} // namespace

hostsim::Host::EventSetup windowEvent(PF_EventType type, double zoom)
{
    hostsim::Host::EventSetup setup = hostsim::Host::EventSetup::ofType(type);
    setup.currentFrame = {0, 0, static_cast<A_long>(clipWidth * zoom), static_cast<A_long>(clipHeight * zoom)};
    setup.sourceToFrame = {zoom, 0, 0, zoom, 0, 0};
    return setup;
}

PF_Point screenPoint(const glm::vec2& trackerPoint)
{
    // The layer's y counts from the top.
    return {static_cast<A_long>(std::lround(trackerPoint.x * windowZoom)),
            static_cast<A_long>(std::lround((clipHeight - trackerPoint.y) * windowZoom))};
}

std::vector<glm::vec3> pinnablePoints(const BoxClip& clip, const glm::mat4& current, int frame, float spacing)
{
    std::vector<glm::vec3> points;
    // On each face: the corners of a square inset from the face's corners first, then the middles of
    // its sides and the face's centre, so the first points are spread apart.
    const float inset = 0.3f;
    const glm::vec2 offsets[] = {{-inset, -inset}, {inset, inset}, {-inset, inset}, {inset, -inset}, {0.0f, inset},
                                 {0.0f, -inset},   {inset, 0.0f},  {-inset, 0.0f}, {0.0f, 0.0f}};
    for (int axis = 0; axis < 3; ++axis) {
        for (const float side : {-0.5f, 0.5f}) {
            glm::vec3 normal(0.0f);
            normal[axis] = side * 2.0f;
            for (const glm::vec2& offset : offsets) {
                {
                    glm::vec3 point(0.0f);
                    point[axis] = side;
                    point[(axis + 1) % 3] = offset.x;
                    point[(axis + 2) % 3] = offset.y;
                    if (!seen(clip, current, point, normal) || !seen(clip, clip.scene().model(frame), point, normal)) {
                        continue;
                    }
                    const glm::vec2 image = clip.truePoint(point, frame);
                    const bool apart = std::all_of(points.begin(), points.end(), [&](const glm::vec3& other) {
                        return glm::distance(clip.truePoint(other, frame), image) >= spacing &&
                            glm::distance(clip.projected(other, current), clip.projected(point, current)) >= spacing;
                    });
                    if (apart) {
                        points.push_back(point);
                    }
                }
            }
        }
    }
    return points;
}

void pinToTruth(TrackHost& run, hostsim::EffectInstance& fx, const BoxClip& clip, const glm::mat4& current,
                const glm::vec3& objectPoint, int frame)
{
    const PF_Point from = screenPoint(clip.projected(objectPoint, current));
    const PF_Point to = screenPoint(clip.truePoint(objectPoint, frame));
    hostsim::Host::Gesture gesture;
    gesture.click = windowEvent(PF_Event_DO_CLICK);
    gesture.click.screenPoint = from;
    // Steps of about 8 screen pixels; the last one reaches the target, and the release stays there.
    const double length = std::hypot(to.h - from.h, to.v - from.v);
    const int steps = std::max(1, static_cast<int>(std::ceil(length / 8.0)));
    for (int i = 1; i <= steps; ++i) {
        const double f = static_cast<double>(i) / steps;
        gesture.drags.push_back({static_cast<A_long>(std::lround(from.h + f * (to.h - from.h))),
                                 static_cast<A_long>(std::lround(from.v + f * (to.v - from.v)))});
    }
    gesture.drags.push_back(to);
    const std::vector<hostsim::Host::GestureStep> done = run.host.gesture(fx, gesture);
    ASSERT_EQ(done.size(), gesture.drags.size() + 1) << "the click on the box started no drag";
    for (const hostsim::Host::GestureStep& step : done) {
        EXPECT_EQ(step.err, PF_Err_NONE) << run.host.lastReturnMessage();
    }
}

} // namespace e2e
