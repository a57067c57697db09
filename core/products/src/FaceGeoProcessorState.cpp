// The face geometry processor's state text: a text archive of the folder, the argument text and the scale.
#include "wn/detail/FaceGeoProcessor.h"

#include "wn/utils/Serialization.h"

#include <boost/serialization/string.hpp>

namespace wn::detail {

template <class Archive>
void FaceGeoProcessor::save(Archive& archive, unsigned /*version*/) const
{
    const std::string folder = m_dataBasePath.string();
    const std::string args = serializeArgs();
    archive << folder << args << m_scale;
}

template <class Archive>
void FaceGeoProcessor::load(Archive& archive, unsigned /*version*/)
{
    // The stored folder is read and set aside: face data is read from the folder this processor was built
    // with, so a project saved on another machine or install still finds it.
    std::string storedFolder;
    archive >> storedFolder;
    m_inputProcessor = FaceGeoInputProcessor(input(), m_dataBasePath, m_warningsManager);
    std::string args;
    archive >> args;
    // A text that does not decode leaves the arguments as far as they were read; loading goes on.
    deserializeArgs(args);
    archive >> m_scale;
    evaluateInputData();
    applyTotalScale();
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
