// Where a tracker's camera comes from: the effect's own custom camera, the composition's active camera
// or one camera layer. The value lives in the effect's hidden "Source Backend" parameter, whose flat
// form is a compact JSON object saved in project files:
//     {"type":"io.corvane.solidwatch.actions.camera.CameraSource.Active"}
//     {"type":"io.corvane.solidwatch.actions.camera.CameraSource.Camera","layerID":{"id":3,"compItemID":{"id":17}}}
#pragma once

#include "ae/aegp/Layer.h"
#include "ae/arbitrary/Arbitrary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace solidwatch::actions::camera {

// A closed family of three immutable variants, held by shared pointer. Custom and Active exist once
// per process and are equal only to themselves; a Camera is made anew for every layer and every read.
class CameraSource {
public:
    class Custom;
    class Active;
    class Camera;

    virtual ~CameraSource() = default;
    CameraSource(const CameraSource&) = delete;
    CameraSource& operator=(const CameraSource&) = delete;

    // The shared values, made on first use from any thread.
    static const std::shared_ptr<CameraSource>& custom();
    static const std::shared_ptr<CameraSource>& active();

    // Identity, except for Camera, which compares its layer id.
    virtual bool equals(const CameraSource& other) const { return this == &other; }
    virtual std::int32_t hashCode() const = 0;
    virtual std::string toString() const = 0;
    // The variant's tag, the "type" of its stored text.
    virtual std::string_view serialName() const = 0;
    // The Camera variant, or null for the other two.
    virtual const Camera* asCamera() const { return nullptr; }

protected:
    CameraSource() = default;
};

// The effect's own camera, built from its controls. Its hash is the smallest 32-bit integer, which a
// camera layer's hash reaches only past layer id 69 million.
class CameraSource::Custom final : public CameraSource {
public:
    static constexpr std::string_view tag = "io.corvane.solidwatch.actions.camera.CameraSource.Custom";

    std::int32_t hashCode() const override;
    std::string toString() const override { return "CameraSource.Custom"; }
    std::string_view serialName() const override { return tag; }

private:
    friend class CameraSource;
    Custom() = default;
};

// The composition's active camera at each frame; the value of a new parameter. Its hash is the
// smallest 32-bit integer plus one.
class CameraSource::Active final : public CameraSource {
public:
    static constexpr std::string_view tag = "io.corvane.solidwatch.actions.camera.CameraSource.Active";

    std::int32_t hashCode() const override;
    std::string toString() const override { return "CameraSource.Active"; }
    std::string_view serialName() const override { return tag; }

private:
    friend class CameraSource;
    Active() = default;
};

// One camera layer, named by its layer id and the item of its composition.
class CameraSource::Camera final : public CameraSource {
public:
    static constexpr std::string_view tag = "io.corvane.solidwatch.actions.camera.CameraSource.Camera";

    explicit Camera(ae::aegp::Layer::ID layerID) : layerID(layerID) {}

    const ae::aegp::Layer::ID layerID;

    // Another Camera with the same layer id and composition item id.
    bool equals(const CameraSource& other) const override;
    // The layer id's hash: id × 31 + composition item id, wrapping.
    std::int32_t hashCode() const override { return layerID.hashCode(); }
    // "Camera(layerID=ID(id=3, compItemID=/item-17))".
    std::string toString() const override;
    std::string_view serialName() const override { return tag; }
    const Camera* asCamera() const override { return this; }
};

// The stored form's codec: the variant's tag under "type" first, then the variant's members, compact.
// Reading is strict JSON and strict in shape: "type" may stand anywhere but must name one of the three
// tags exactly; every member is required, no other member is allowed, none may be null or repeated;
// each "id" is an integer literal in the 32-bit range; objects nested deeper than the form's three
// levels are refused as they start. A breach raises utils::JsonException, or the stored-form field
// errors for a missing or unknown member, with the reader's message.
class CameraSourceJson {
public:
    static constexpr std::string_view discriminator = "type";

    std::string encodeToString(const CameraSource& source) const;
    // Custom and Active read as their shared values.
    std::shared_ptr<CameraSource> decodeFromString(std::string_view text) const;
};

// The one codec of the process, made on first use from any thread.
const CameraSourceJson& cameraSourceJson();

} // namespace solidwatch::actions::camera

namespace components::camera {

using solidwatch::actions::camera::CameraSource;

// The arbitrary-data handler of "Source Backend"; keeps no state. Values are compared with `equals`,
// copied and interpolated without a copy (they are immutable), and flattened by the codec each time.
class CameraSourceArbitraryParamHandler final
    : public ae::arbitrary::IArbitraryParamHandler<std::shared_ptr<CameraSource>> {
public:
    using Value = std::shared_ptr<CameraSource>;

    // The very value it is given.
    Value clone(const Value& value) override { return value; }
    // Equal or NotEqual, never Less or Greater.
    ae::arbitrary::Order compare(const Value& a, const Value& b) override;
    Value deserialize(std::string_view text) override;
    void dispose(const Value&) override {}
    std::uint32_t flatSize(const Value& value) override;
    // The left value, whatever the right one and the position.
    Value interpolate(const Value& a, const Value&, double) override { return a; }
    // The shared Active value.
    Value newValue() override { return CameraSource::active(); }
    std::string serialize(const Value& value) override;
};

} // namespace components::camera
