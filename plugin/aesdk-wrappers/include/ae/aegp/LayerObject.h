// The built-in transform streams of a layer, read at a time after expressions, and the camera view
// of a layer. Views hold no handle of their own: every read opens its streams and closes them again.
#pragma once

#include "ae/Time.h"
#include "ae/aegp/Layer.h"

#include "math/Vec.h"

#include <optional>

namespace ae::aegp {

class ParamStream;

class LayerObject {
public:
    LayerObject(AEGP_PluginID pluginId, const SuitesProvider& suites, std::shared_ptr<Layer> layer);

    // The layer's built-in stream with that number, disposed when `lifetime` ends.
    std::shared_ptr<ParamStream> getStream(AEGP_LayerStream number, const utils::Lifetime& lifetime);

    math::Vec3D anchorPoint(const Time& time);
    math::Vec3D position(const Time& time);
    math::Vec3D orientation(const Time& time);
    // The first two components.
    math::Vec2D scale(const Time& time);
    float rotation(const Time& time);
    // (X rotation, Y rotation, Z rotation).
    math::Vec3D rotation3D(const Time& time);

    const std::shared_ptr<Layer>& layer() const { return layer_; }

protected:
    AEGP_StreamVal2 readValue(AEGP_LayerStream number, const Time& time, const utils::Lifetime& lifetime);

    AEGP_PluginID pluginId_;
    const SuitesProvider* suites_;
    std::shared_ptr<Layer> layer_;
    const AEGP_StreamSuite5* streamSuite_;
};

class Camera : public LayerObject {
public:
    Camera(AEGP_PluginID pluginId, const SuitesProvider& suites, std::shared_ptr<Layer> layer);

    // The Zoom stream's value at the time, narrowed to float.
    float zoom(const Time& time);
    // The film size in the wanted measure (horizontal or vertical), converted through the
    // composition's size when the camera measures its film otherwise; null when it can't be converted.
    std::optional<float> getFilmSize(AEGP_FilmSizeUnits wanted);

private:
    const AEGP_CameraSuite2* cameraSuite_;
};

} // namespace ae::aegp
