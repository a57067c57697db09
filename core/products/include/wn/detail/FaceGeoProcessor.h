// What the face tracker draws and solves with, made from the host's face geometry: the face model of the
// geometry's version scaled to it, the geometry times the user's scale, and for any frame the geometry
// deformed by the expression in force there, with its box. Everything derived is cached under a content
// key and recomputed only when something it depends on changed.
#pragma once

#include "geo_processing/scene/Centering.h"
#include "mw/FaceModel.h"
#include "mw/FaceModelVersion.h"
#include "mw/pt/ModelArgsAnimatedStorage.h"
#include "wn/GeoInputI.h"
#include "wn/WarningsManager.h"
#include "wn/geo/Geo.h"
#include "wn/utils/Hash.h"

#include <boost/filesystem/path.hpp>
#include <boost/serialization/split_member.hpp>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace boost::serialization {
class access;
} // namespace boost::serialization

namespace wn::detail {

// Raised while the input geometry is not one face mesh of a known version.
extern const std::string FACEGEO_INPUT_WRONG_WARNING_KEY;
// Raised whenever a model of an older group than the default version's is loaded.
extern const std::string OLD_VERSION_WARNING_KEY;

// Watches the input: fetches the geometry when its hash changes, checks it, and finds its face-model
// version and the scale of the face in it.
class FaceGeoInputProcessor {
public:
    // Keeps references: the input, the folder and the warnings manager must outlive the processor.
    FaceGeoInputProcessor(GeoInputI const& input, boost::filesystem::path const& dataBasePath,
                          WarningsManager* warningsManager);

    GeoInputI const& input() const { return *m_input; }
    // Reads the face data from another folder from now on; keeps a reference, as the constructor does.
    void setDataBasePath(boost::filesystem::path const& dataBasePath) { m_dataBasePath = &dataBasePath; }
    // Throws exceptions::AbsentGeoException ("the operation requires geo") when the input has none.
    utils::Hash geoHash() const;
    // Fetches and checks a geometry of a new hash. A geometry that fails the check raises the warning
    // FACEGEO_INPUT_WRONG_WARNING_KEY, and the same exception again on every refresh while its hash stays.
    void evaluateData() const;

    std::optional<mw::FaceModelVersion> const& faceVersion() const { return m_faceVersion; }
    geo::Geo const& geo() const { return m_geo; }
    float detectedScale() const { return m_detectedScale; }

private:
    GeoInputI const* m_input;
    boost::filesystem::path const* m_dataBasePath;
    mutable std::optional<mw::FaceModelVersion> m_faceVersion;
    mutable utils::Hash m_geoHash;
    mutable geo::Geo m_geo;
    mutable float m_detectedScale = 1.0f;
    WarningsManager* m_warningsManager;
    // Whether m_geo went through the check (the initial empty geometry counts as checked), and the
    // failure of the check, thrown again until the hash changes.
    mutable bool m_checked = true;
    mutable std::exception_ptr m_checkFailure;
};

class FaceGeoProcessor {
public:
    // Loads the default version's model from the folder; its failure passes.
    FaceGeoProcessor(GeoInputI const& input, boost::filesystem::path dataBasePath, WarningsManager* warningsManager);
    // Copies every field; the input processor keeps reading this processor's own folder.
    FaceGeoProcessor(FaceGeoProcessor const& other);
    FaceGeoProcessor& operator=(FaceGeoProcessor const& other);

    GeoInputI const& input() const { return m_inputProcessor.input(); }
    boost::filesystem::path const& dataBasePath() const { return m_dataBasePath; }

    float getScale() const { return m_scale; }
    void setScale(float scale);
    // Whether the input face times `scale`, with expressions and their patches at the limits stored ones
    // keep, stays within the coordinates that keep every value computed from it finite
    // (face_ranges::trackedFaceReach). Needs the input, as setScale does.
    bool fitsScale(float scale) const;

    // Refreshes the input and the scaled input. Throws exceptions::MienWatchGeoInputException while the
    // input, larger than when the scale was taken, does not fit the scale.
    void evaluateInputData() const;
    geo::Geo const& scaledInputGeo() const;

    void evaluateData(std::int32_t frame) const;
    geo::Geo const& appliedArgsModelGeoAt(std::int32_t frame) const;
    geo_processing::scene::Bbox const& bbox(std::int32_t frame) const;
    utils::Hash appliedArgsModelHashAt(std::int32_t frame) const;

    // Stored arguments decide; else the input's version; else the default version.
    mw::FaceModelVersion currentFaceVersion() const;
    // The model of the current version at the current total scale, reloaded and rescaled as needed.
    mw::FaceModel const& faceModel() const;

    mw::model::FaceModelArgs modelArgsAt(std::int32_t frame) const;
    void setModelArgsAt(std::int32_t frame, mw::model::FaceModelArgs const& args);
    void setArgsKey(std::int32_t frame);
    void removeArgsKey(std::int32_t frame);
    void removeArgsKey(std::int32_t from, std::int32_t to);
    void removeArgsKeyBefore(std::int32_t frame);
    void removeArgsKeyAfter(std::int32_t frame);
    void removeAllArgsKeys();
    mw::pt::ModelArgsAnimatedStorage const& args() const { return m_args; }

    std::string serializeArgs() const;
    // The empty text gives an empty storage of the current model's counts and true. A text that does not
    // decode, or holds an argument beyond face_ranges::TRACKED_ARGUMENTS, throws
    // exceptions::SerializationException and leaves the arguments as they were.
    bool deserializeArgs(std::string const& text);

    // The state text (class version 0): folder, argument text, scale.
    std::string serialize() const;
    // False for archive errors and a scale that is not usable (zero, subnormal, not finite); the processor
    // keeps its own folder, whatever folder the text names. A usable scale is read even when it does not
    // fit the host's face: the face is then refused as input until a fitting scale is set.
    bool deserialize(std::string const& text);

    // A newly constructed processor over the same input, folder and warnings manager.
    void reset();

    // How often the scaled input and the deformed geometry were computed.
    std::uint64_t scaledInputsCount() const { return m_scaledInputsCount; }
    std::uint64_t deformationsCount() const { return m_deformationsCount; }

private:
    friend class boost::serialization::access;
    template <class Archive>
    void save(Archive& archive, unsigned version) const;
    template <class Archive>
    void load(Archive& archive, unsigned version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()

    // Brings the model to the current total scale after refreshing the input.
    void applyTotalScale() const;
    static mw::pt::ModelArgsAnimatedStorage emptyArgsOf(mw::FaceModel const& model);

    boost::filesystem::path m_dataBasePath;
    mutable mw::FaceModel m_faceModel;
    mutable mw::pt::ModelArgsAnimatedStorage m_args;
    FaceGeoInputProcessor m_inputProcessor;
    mutable utils::Hash m_scaledInputHash;
    mutable geo::Geo m_scaledInputGeo;
    mutable utils::Hash m_appliedArgsHash;
    mutable geo::Geo m_appliedArgsGeo;
    float m_scale = 1.0f;
    mutable geo_processing::scene::Bbox m_bbox{glm::vec3(0.0f), glm::vec3(0.0f)};
    WarningsManager* m_warningsManager;
    // A deformation that did not fit the model, thrown again while its key stays.
    mutable std::exception_ptr m_appliedArgsFailure;
    mutable std::uint64_t m_scaledInputsCount = 0;
    mutable std::uint64_t m_deformationsCount = 0;
};

} // namespace wn::detail
