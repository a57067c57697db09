// The face fitter's outputs: the fitted geometry with switched-off masks taken away, cached under a
// text key of everything that shapes it, its UV variants, masks, UV sets and the face texture.
#include "wn/detail/MienForgeImpl.h"

#include "MienForgeChecks.h"
#include "mw/FaceTexture.h"
#include "mw/geo/MeshMask.h"
#include "wn/utils/Base64.h"

#include <boost/format.hpp>

#include <cstring>

namespace wn::detail {

using namespace mienforge_checks;

namespace {

// Returns the Base64 text of bytes instead of filling an out parameter.
std::string base64(std::string const& bytes)
{
    std::string text;
    utils::encodeBase64(bytes, text);
    return text;
}

} // namespace

// Text key of everything the frame-independent geometry depends on: version, scale, selected UV
// set, serialized identity arguments and one byte per mask. For example, masks {on, off, on} give
// bytes 01 00 01, which encode as AQAB.
std::string MienForgeImpl::appliedArgsModelHash() const
{
    std::string maskBytes;
    for (bool on : m_masks) {
        maskBytes.push_back(on ? '\1' : '\0');
    }
    return (boost::format("%d %f %d %s %s") % m_faceModel.version().number % m_faceModel.currentScale() %
            m_faceModel.currentSelectedUv() % m_globalArgs.serialize() % base64(maskBytes))
        .str();
}

std::string MienForgeImpl::appliedArgsModelHashAt(int frame) const
{
    require(isKeyAt(frame), APPLIED_ARGS_MODEL_HASH_AT);
    std::string key = appliedArgsModelHash();
    // Expressions join the key only when emotions are on. Otherwise every keyframe shares
    // appliedArgsModel()'s key and cached geometry.
    if (m_useEmotions) {
        key += mw::pt::ModelArgsAnimatedStorage::serialize(m_localArgs.modelArgsAt(frame));
    }
    return key;
}

void MienForgeImpl::cacheAppliedArgsGeo() const
{
    ++m_geoBuilds;
    m_cachedGeo = m_faceModel.geo();
    const mw::model::FaceModelArgs args = m_globalArgs.modelArgs();
    // Order: base geometry, identity arguments, identity patches, then masks last, so switched-off
    // regions are taken from the fully shaped mesh.
    m_faceModel.faceMods().model.apply(args.global(), m_cachedGeo);
    // A patch part of another length than the patch model's (a state of another layout) is left out
    // rather than read past.
    if (m_usePatches && args.patchArgsCount() == m_faceModel.identityPatchModel().argsCount() &&
        args.patchArgsCount() != 0) {
        m_faceModel.identityPatchModel().applyInplace(args.patch(), m_cachedGeo);
    }
    mw::geo::masksApplyToGeo(m_masks, m_faceModel.masks(), m_cachedGeo);
}

geo::Geo MienForgeImpl::appliedArgsModel() const
{
    std::string key = appliedArgsModelHash();
    // One cache slot serves both this and appliedArgsModelAt. Alternating between them, or between
    // keyframes with different expressions, therefore rebuilds each time.
    if (key != m_cachedGeoHash) {
        m_cachedGeoHash = std::move(key);
        cacheAppliedArgsGeo();
    }
    return m_cachedGeo;
}

geo::Geo MienForgeImpl::appliedArgsModelAt(int frame) const
{
    require(isKeyAt(frame), APPLIED_ARGS_MODEL_AT);
    std::string key = appliedArgsModelHashAt(frame);
    if (key != m_cachedGeoHash) {
        m_cachedGeoHash = std::move(key);
        cacheAppliedArgsGeo();
        // Expressions go on after the masks, onto the masked identity geometry.
        if (m_useEmotions) {
            const mw::model::FaceModelArgs expression = m_localArgs.modelArgsAt(frame);
            m_faceModel.emotionsMods().model.apply(expression.global(), m_cachedGeo);
        }
    }
    return m_cachedGeo;
}

std::vector<glm::vec3> MienForgeImpl::appliedArgsModelVertices() const
{
    return appliedArgsModel().geoVertices();
}

std::vector<glm::vec3> MienForgeImpl::appliedArgsModelVerticesAt(int frame) const
{
    return appliedArgsModelAt(frame).geoVertices();
}

geo::Geo MienForgeImpl::appliedArgsReplacedUvsModel() const
{
    require(faceTextureAvailable(), REPLACED_UVS_MODEL);
    // Needs the face model to have a default texture description; it reuses appliedArgsModel's
    // cached geometry.
    return m_faceModel.defaultTextureInfo()->replacedUvs(appliedArgsModel(), false);
}

geo::Geo MienForgeImpl::appliedArgsReplacedUvsModelAt(int frame) const
{
    require(faceTextureAvailable(), REPLACED_UVS_MODEL_AT);
    return m_faceModel.defaultTextureInfo()->replacedUvs(appliedArgsModelAt(frame), false);
}

std::vector<std::string> MienForgeImpl::masksNames() const
{
    std::vector<std::string> names;
    for (mw::geo::MeshMask const& mask : m_faceModel.masks()) {
        names.push_back(mask.name);
    }
    return names;
}

void MienForgeImpl::setMask(std::size_t index, bool on)
{
    // A change alters the mask bytes in the geometry key, so the next geometry query rebuilds.
    require(index < m_masks.size(), SET_MASK);
    m_masks[index] = on;
}

void MienForgeImpl::selectUvSet(std::size_t index)
{
    require(index < m_faceModel.uvsCount(), SELECT_UV_SET);
    // The selected UV set is part of the geometry key, so this also forces a rebuild.
    m_faceModel.selectUv(index);
}

std::vector<glm::vec3> MienForgeImpl::defaultFaceTextureColors()
{
    return {mw::FaceTexture::DEFAULT_COLORS.begin(), mw::FaceTexture::DEFAULT_COLORS.end()};
}

void MienForgeImpl::setFaceTextureColors(std::vector<glm::vec3> const& colors)
{
    // The count is checked first, so the channel check runs only on a list of the right length.
    require(colors.size() == defaultFaceTextureColors().size(), SET_FACE_TEXTURE_COLORS);
    require(face_ranges::colorsInRange(colors), SET_FACE_TEXTURE_COLOR_CHANNELS);
    m_faceTextureColors = colors;
}

bool MienForgeImpl::faceTextureAvailable() const
{
    return m_faceModel.defaultTextureInfo().has_value();
}

cv::Mat MienForgeImpl::faceTexture() const
{
    require(faceTextureAvailable(), FACE_TEXTURE);
    return m_faceModel.defaultTextureInfo()->generateFloatRGB(m_faceTextureColors);
}

std::string MienForgeImpl::faceTextureHash() const
{
    // Packs the raw float bytes of each colour one vec3 after another and Base64-encodes them into
    // the key with the texture number and version name, so any colour change alters the key.
    std::string bytes(m_faceTextureColors.size() * sizeof(glm::vec3), '\0');
    for (std::size_t i = 0; i < m_faceTextureColors.size(); ++i) {
        std::memcpy(bytes.data() + i * sizeof(glm::vec3), &m_faceTextureColors[i], sizeof(glm::vec3));
    }
    mw::FaceModelVersion const& version = m_faceModel.version();
    return (boost::format("%d %s %s") % version.textureNumber % version.name % base64(bytes)).str();
}

} // namespace wn::detail
