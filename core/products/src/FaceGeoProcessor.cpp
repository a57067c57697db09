// The face tracker's geometry: input checks, the model of the input's version, the scaled input and the
// deformed geometry per frame, each cached under its content key.
#include "wn/detail/FaceGeoProcessor.h"

#include "mw/ScaleDetection.h"
#include "mw/model/ModelReach.h"
#include "wn/Exceptions.h"
#include "wn/detail/FaceSettingRanges.h"
#include "wn/detail/GeoProcessor.h"
#include "wn/FaceModelServices.h"
#include "wn/utils/Paths.h"
#include "wn/utils/ProgressCallback.h"

#include <bit>

namespace wn::detail {

// Key of the warning that FaceGeoInputProcessor::evaluateData adds when the input check fails and
// removes once a later check passes, so at most one such warning stands at a time.
const std::string FACEGEO_INPUT_WRONG_WARNING_KEY = "FACEGEO_INPUT_WRONG";
// Key of the warning that faceModel() adds when it loads a model whose version group is below the
// default's; no code here removes it.
const std::string OLD_VERSION_WARNING_KEY = "FACEGEO_OLD_VERSION";

namespace {

// Samples of the input geometry that the scale detection fits.
constexpr std::size_t SCALE_DETECTION_SAMPLES = 333;

// Every \n is the two characters backslash and n: the host's text field shows them as line breaks.
constexpr char const* OLD_VERSION_WARNING_TEXT =
    "You are using an old deformation model\\n because this node was added to this script\\n with an old "
    "version of Corvane.\\n To use our new deformation model\\n you need to create a new node.";

// Text of the failure that evaluateData(frame) stores when the arguments' counts or the geometry's
// point count disagree with the loaded model.
constexpr char const* NOT_SUPPORTED_TEXT = "The present geometry is not supported in the current version of MienWatch.";
// Thrown by evaluateInputData when fitsScale refuses the current scale for the input geometry.
constexpr char const* TOO_LARGE_TEXT =
    "The present geometry is too large for MienWatch at the current scale: its face would leave the range of "
    "numbers the tracker computes in.";

// The bits of a double; both zeros give 0.
std::uint64_t doubleBits(double value)
{
    // Both zeros compare equal to 0.0, so -0.0 hashes like +0.0; without the test its sign bit
    // would give a different key for equal arguments and force a needless recompute.
    return value == 0.0 ? 0u : std::bit_cast<std::uint64_t>(value);
}

// The arguments folded with the hash builder's combining step.
utils::Hash argsHash(mw::model::FaceModelArgs const& args)
{
    // Folds every value's bits in index order, so a change to any value or to their order changes
    // the key.
    utils::HashBuilder builder;
    for (std::uint64_t i = 0; i < args.totalArgsCount(); ++i) {
        builder.write(utils::Hash(doubleBits(args[i])));
    }
    return builder.build();
}

mw::FaceModel loadModel(mw::FaceModelVersion const& version, boost::filesystem::path const& folder)
{
    // No progress is reported; fitsScale, the scale detection and faceModel() each load through
    // here.
    return mw::FaceModel::instance(version, utils::NoProgressCallback(), utils::toStdPath(folder));
}

} // namespace

// Only pointers to the input and the folder are kept, so both must outlive this object;
// FaceGeoProcessor re-points the folder after each copy for that reason.
FaceGeoInputProcessor::FaceGeoInputProcessor(GeoInputI const& input, boost::filesystem::path const& dataBasePath,
                                             WarningsManager* warningsManager)
    : m_input(&input), m_dataBasePath(&dataBasePath), m_warningsManager(warningsManager)
{}

// Every caller that needs the geometry fails here with AbsentGeoException when the input holds
// none.
utils::Hash FaceGeoInputProcessor::geoHash() const
{
    const std::optional<utils::Hash> hash = m_input->geoHash();
    if (!hash) {
        throw exceptions::AbsentGeoException("the operation requires geo");
    }
    return *hash;
}

// Works once per geometry hash: a new hash copies the geometry and clears the check state; a
// checked hash returns or rethrows its stored failure; otherwise the check runs, and on success
// the version is recorded and the scale detected.
void FaceGeoInputProcessor::evaluateData() const
{
    const utils::Hash hash = geoHash();
    if (!(hash == m_geoHash)) {
        m_geoHash = hash;
        m_geo = m_input->geo();
        m_checked = false;
        m_checkFailure = nullptr;
    }
    // A geometry that failed its check rethrows the same exception on every call until its hash
    // changes, without checking again or adding the warning again.
    if (m_checked) {
        if (m_checkFailure) {
            std::rethrow_exception(m_checkFailure);
        }
        return;
    }
    mw::FaceModelVersion version;
    try {
        version = checkInputGeo(m_geo, *m_dataBasePath);
    } catch (exceptions::MienWatchGeoInputException const& error) {
        if (m_warningsManager != nullptr) {
            m_warningsManager->addWarning(FACEGEO_INPUT_WRONG_WARNING_KEY, error.what(), 0, false);
        }
        // Marked checked before the rethrow, so the failure is cached rather than the check
        // repeated on each call.
        m_checked = true;
        m_checkFailure = std::current_exception();
        throw;
    }
    m_faceVersion = version;
    if (m_warningsManager != nullptr) {
        m_warningsManager->removeWarning(FACEGEO_INPUT_WRONG_WARNING_KEY);
    }
    // Loads the model of the input's own version and fits SCALE_DETECTION_SAMPLES points;
    // fitsScale and applyTotalScale multiply the user's scale by this result.
    m_detectedScale = mw::detectScale(loadModel(version, *m_dataBasePath), m_geo, SCALE_DETECTION_SAMPLES);
    m_checked = true;
}

// The model load and the input processor's pointer both use the member m_dataBasePath, not the
// moved-from parameter; members initialize in declaration order, so m_dataBasePath must stay
// declared before m_faceModel and m_inputProcessor.
FaceGeoProcessor::FaceGeoProcessor(GeoInputI const& input, boost::filesystem::path dataBasePath,
                                   WarningsManager* warningsManager)
    : m_dataBasePath(std::move(dataBasePath)),
      m_faceModel(loadModel(getFaceModelVersionOrThrowError(mw::DEFAULT_FACE_VERSION.number), m_dataBasePath)),
      m_args(emptyArgsOf(m_faceModel)), m_inputProcessor(input, m_dataBasePath, warningsManager),
      m_warningsManager(warningsManager)
{}

// Copies every cache and counter, so a copy answers from the same keys without recomputing.
FaceGeoProcessor::FaceGeoProcessor(FaceGeoProcessor const& other)
    : m_dataBasePath(other.m_dataBasePath), m_faceModel(other.m_faceModel), m_args(other.m_args),
      m_inputProcessor(other.m_inputProcessor), m_scaledInputHash(other.m_scaledInputHash),
      m_scaledInputGeo(other.m_scaledInputGeo), m_appliedArgsHash(other.m_appliedArgsHash),
      m_appliedArgsGeo(other.m_appliedArgsGeo), m_scale(other.m_scale), m_bbox(other.m_bbox),
      m_warningsManager(other.m_warningsManager), m_appliedArgsFailure(other.m_appliedArgsFailure),
      m_scaledInputsCount(other.m_scaledInputsCount), m_deformationsCount(other.m_deformationsCount)
{
    // The copied input processor still points at other's folder; without re-pointing, the copy
    // would read through a pointer that dangles once other is destroyed.
    m_inputProcessor.setDataBasePath(m_dataBasePath);
}

FaceGeoProcessor& FaceGeoProcessor::operator=(FaceGeoProcessor const& other)
{
    if (this != &other) {
        m_dataBasePath = other.m_dataBasePath;
        m_faceModel = other.m_faceModel;
        m_args = other.m_args;
        m_inputProcessor = other.m_inputProcessor;
        // Re-pointed after the assignment, which had overwritten the pointer with the one into
        // other's folder.
        m_inputProcessor.setDataBasePath(m_dataBasePath);
        m_scaledInputHash = other.m_scaledInputHash;
        m_scaledInputGeo = other.m_scaledInputGeo;
        m_appliedArgsHash = other.m_appliedArgsHash;
        m_appliedArgsGeo = other.m_appliedArgsGeo;
        m_scale = other.m_scale;
        m_bbox = other.m_bbox;
        m_warningsManager = other.m_warningsManager;
        m_appliedArgsFailure = other.m_appliedArgsFailure;
        m_scaledInputsCount = other.m_scaledInputsCount;
        m_deformationsCount = other.m_deformationsCount;
    }
    return *this;
}

mw::pt::ModelArgsAnimatedStorage FaceGeoProcessor::emptyArgsOf(mw::FaceModel const& model)
{
    // No keys, with the counts of the model's expression and patch models and the model's version
    // number.
    return mw::pt::ModelArgsAnimatedStorage(model.emotionsMods().model.argsCount(),
                                            model.expressionPatchModel().argsCount(), model.version().number);
}

void FaceGeoProcessor::setScale(float scale)
{
    // Stored before the checks: if evaluateInputData throws the too-large failure, the refused
    // scale stays, and every call that needs the face fails until a scale that fits is set.
    m_scale = scale;
    evaluateInputData();
    applyTotalScale();
}

// Tests a total scale of scale times the detected scale against the reaches of the current
// version's model; for example, a scale of 2 with a detected 0.5 tests a model scale of 1. It
// throws as evaluateData does when the input check fails.
bool FaceGeoProcessor::fitsScale(float scale) const
{
    m_inputProcessor.evaluateData();
    const float modelScale = scale * m_inputProcessor.detectedScale();
    const mw::FaceModel model = loadModel(currentFaceVersion(), m_dataBasePath);
    return face_ranges::faceReachFits(
        face_ranges::trackedFaceReach(model.reaches(), mw::model::largestCoordinate(m_inputProcessor.geo()), scale,
                                      modelScale, model.expressionPatchModel().scale()));
}

void FaceGeoProcessor::applyTotalScale() const
{
    m_inputProcessor.evaluateData();
    const float total = m_scale * m_inputProcessor.detectedScale();
    // Rescales only on a change; the exact float comparison keeps repeated calls at one total from
    // rescaling again.
    if (!(m_faceModel.currentScale() == total)) {
        m_faceModel.changeScale(total);
    }
}

void FaceGeoProcessor::evaluateInputData() const
{
    // The key pairs the geometry hash with the scale, so one geometry at scale 1 and then at scale
    // 2 gives two keys and is scaled again.
    const utils::Hash key = utils::HashBuilder().write(m_inputProcessor.geoHash()).write(scaleHash(m_scale)).build();
    // Refreshed first, so a geometry that failed its check fails here too.
    m_inputProcessor.evaluateData();
    if (key == m_scaledInputHash) {
        return;
    }
    // The scale was taken for the geometry of its time; a larger one may have come since.
    if (!fitsScale(m_scale)) {
        throw exceptions::MienWatchGeoInputException(TOO_LARGE_TEXT);
    }
    // The key is stored only after fitsScale passes, so a refused scale is tested again on the
    // next call instead of hitting the cache.
    m_scaledInputHash = key;
    m_scaledInputGeo = m_inputProcessor.geo();
    m_scaledInputGeo.applyScale(m_scale);
    ++m_scaledInputsCount;
}

geo::Geo const& FaceGeoProcessor::scaledInputGeo() const
{
    evaluateInputData();
    return m_scaledInputGeo;
}

// The arguments' stored version comes first when keys exist and their version is known, then the
// input's checked version, then the default; arguments keyed under one version therefore keep that
// model after the input's version changes.
mw::FaceModelVersion FaceGeoProcessor::currentFaceVersion() const
{
    m_inputProcessor.evaluateData();
    if (!m_args.empty()) {
        if (auto stored = mw::getFaceModelVersion(m_args.version())) {
            return *stored;
        }
    }
    if (m_inputProcessor.faceVersion()) {
        return *m_inputProcessor.faceVersion();
    }
    return mw::DEFAULT_FACE_VERSION;
}

// Reloads on a version change and warns for an older group; the arguments take the new model's
// counts only when they hold no keys, and keys with other counts surface later as the
// not-supported failure. The total scale is reapplied on every call, so the model follows a new
// detected scale or m_scale even when the version is unchanged.
mw::FaceModel const& FaceGeoProcessor::faceModel() const
{
    const mw::FaceModelVersion version = currentFaceVersion();
    if (version != m_faceModel.version()) {
        m_faceModel = loadModel(version, m_dataBasePath);
        if (m_faceModel.version().group < mw::DEFAULT_FACE_VERSION.group && m_warningsManager != nullptr) {
            m_warningsManager->addWarning(OLD_VERSION_WARNING_KEY, OLD_VERSION_WARNING_TEXT, 0, false);
        }
        if (m_args.empty()) {
            m_args = emptyArgsOf(m_faceModel);
        }
    }
    applyTotalScale();
    return m_faceModel;
}

// Calls faceModel() first, which may reload or rescale, so the key records the version and scale
// that the deformation will actually use.
utils::Hash FaceGeoProcessor::appliedArgsModelHashAt(std::int32_t frame) const
{
    const utils::Hash input = m_inputProcessor.geoHash();
    mw::FaceModel const& model = faceModel();
    return utils::HashBuilder()
        .write(input)
        .write(utils::Hash(static_cast<std::uint64_t>(static_cast<std::int64_t>(model.version().number))))
        .write(scaleHash(model.currentScale()))
        .write(argsHash(m_args.modelArgsAt(frame)))
        .build();
}

void FaceGeoProcessor::evaluateData(std::int32_t frame) const
{
    // Run first, so the scaled geometry is current and its failures surface before the
    // deformation.
    evaluateInputData();
    const utils::Hash key = appliedArgsModelHashAt(frame);
    if (key == m_appliedArgsHash) {
        if (m_appliedArgsFailure) {
            std::rethrow_exception(m_appliedArgsFailure);
        }
        return;
    }
    // The key is recorded before the checks, so a failing key keeps its failure and rethrows it
    // without redoing the work.
    m_appliedArgsHash = key;
    m_appliedArgsFailure = nullptr;
    m_appliedArgsGeo = m_scaledInputGeo;
    mw::FaceModel const& model = faceModel();
    mw::model::MFModel const& expressions = model.emotionsMods().model;
    mw::model::PatchModel const& patches = model.expressionPatchModel();
    const mw::model::FaceModelArgs args = m_args.modelArgsAt(frame);
    // Fails for arguments keyed under a model with other counts, or for a geometry whose point
    // count differs from the model's vertex count.
    if (expressions.argsCount() != args.globalArgsCount() || patches.argsCount() != args.patchArgsCount() ||
        m_appliedArgsGeo.pointsCount() != expressions.verticesCount()) {
        m_appliedArgsFailure = std::make_exception_ptr(exceptions::MienWatchGeoInputException(NOT_SUPPORTED_TEXT));
        std::rethrow_exception(m_appliedArgsFailure);
    }
    expressions.apply(args.global(), m_appliedArgsGeo);
    // Patch deformation runs only when the arguments hold patch values; the expression deformation
    // always runs first.
    if (args.patchArgsExist()) {
        patches.applyInplace(args.patch(), m_appliedArgsGeo);
    }
    // The bounding box is computed from the deformed geometry and cached under the same key.
    m_bbox = geo_processing::scene::calculateBbox(m_appliedArgsGeo.pBegin(), m_appliedArgsGeo.pEnd());
    ++m_deformationsCount;
}

geo::Geo const& FaceGeoProcessor::appliedArgsModelGeoAt(std::int32_t frame) const
{
    evaluateData(frame);
    return m_appliedArgsGeo;
}

geo_processing::scene::Bbox const& FaceGeoProcessor::bbox(std::int32_t frame) const
{
    evaluateData(frame);
    return m_bbox;
}

mw::model::FaceModelArgs FaceGeoProcessor::modelArgsAt(std::int32_t frame) const
{
    evaluateData(frame);
    return m_args.modelArgsAt(frame);
}

// Evaluated first, so a set on an unusable geometry throws before anything is stored; the new
// arguments change the next key and force a recompute.
void FaceGeoProcessor::setModelArgsAt(std::int32_t frame, mw::model::FaceModelArgs const& args)
{
    evaluateData(frame);
    m_args.setModelArgsAt(frame, args);
}

// Freezes the value currently interpolated at the frame as a key; an existing key is left as it
// is.
void FaceGeoProcessor::setArgsKey(std::int32_t frame)
{
    evaluateData(frame);
    m_args.setKeyAt(frame);
}

void FaceGeoProcessor::removeArgsKey(std::int32_t frame)
{
    // Unlike the setters, this needs no geometry and works even while the input fails its check.
    m_args.removeKeyAt(frame);
}

void FaceGeoProcessor::removeArgsKey(std::int32_t from, std::int32_t to)
{
    // Removes the keys from `from` through `to`, both included; a range with from > to removes
    // nothing.
    m_args.removeKeys(static_cast<double>(from), static_cast<double>(to));
}

void FaceGeoProcessor::removeArgsKeyBefore(std::int32_t frame)
{
    // On the integer, as the frames are: the lowest frame has nothing before it.
    m_args.removeKeys(static_cast<double>(std::int64_t{frame} - 1), false);
}

void FaceGeoProcessor::removeArgsKeyAfter(std::int32_t frame)
{
    // The 64-bit sum avoids overflow at the highest frame; for example, frame 10 keeps its own key
    // and removes the keys at 11 and later.
    m_args.removeKeys(static_cast<double>(std::int64_t{frame} + 1), true);
}

void FaceGeoProcessor::removeAllArgsKeys()
{
    m_args.clear();
}

std::string FaceGeoProcessor::serializeArgs() const
{
    return m_args.serialize();
}

bool FaceGeoProcessor::deserializeArgs(std::string const& text)
{
    // An empty text resets to no keys with the counts of the model loaded now. Any other text is
    // bounded by TRACKED_ARGUMENTS and may throw SerializationException, and a refused text leaves
    // the arguments unchanged.
    if (text.empty()) {
        m_args = emptyArgsOf(m_faceModel);
        return true;
    }
    return m_args.deserializeStored(text, face_ranges::TRACKED_ARGUMENTS);
}

void FaceGeoProcessor::reset()
{
    *this = FaceGeoProcessor(input(), boost::filesystem::path(m_dataBasePath), m_warningsManager);
}

} // namespace wn::detail
