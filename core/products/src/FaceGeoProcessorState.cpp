// The face geometry processor's state text: a text archive of the folder, the argument text and the scale.
#include "wn/detail/FaceGeoProcessor.h"

#include "wn/detail/ArchiveFields.h"
#include "wn/detail/GeometryScale.h"
#include "wn/utils/Serialization.h"

namespace wn::detail {

template <class Archive>
void FaceGeoProcessor::save(Archive& archive, unsigned /*version*/) const
{
    std::string folder = m_dataBasePath.string();
    std::string args = serializeArgs();
    serializeText(archive, folder);
    serializeText(archive, args);
    archive << m_scale;
}

template <class Archive>
void FaceGeoProcessor::load(Archive& archive, unsigned version)
{
    // The stored folder is read and set aside: face data is read from the folder this processor was built
    // with, so a project saved on another machine or install still finds it. Both texts are read by the
    // loader that bounds a claimed length by the bytes present.
    std::string storedFolder;
    serializeText(archive, storedFolder);
    m_inputProcessor = FaceGeoInputProcessor(input(), m_dataBasePath, m_warningsManager);
    std::string args;
    serializeText(archive, args);
    // A text that does not fit its own header leaves the arguments as far as they were read and loading
    // goes on; one that does not decode at all refuses the state.
    deserializeArgs(args);
    float scale = m_scale;
    archive >> scale;
    requireStoredScale(scale, version);
    // Read whatever face the host has now: the text may have been written before that face came. While
    // the scale does not fit it, every call that needs the face fails (evaluateInputData) until a scale
    // that fits is set, as after a larger face arrives.
    const bool fits = fitsScale(scale);
    m_scale = scale;
    if (fits) {
        evaluateInputData();
        applyTotalScale();
    }
}

std::string FaceGeoProcessor::serialize() const
{
    return utils::serializeToString(*this);
}

bool FaceGeoProcessor::deserialize(std::string const& text)
{
    return utils::deserializeFromString(text, *this);
}

} // namespace wn::detail
