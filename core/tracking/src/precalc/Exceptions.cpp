// Texts of the analysis-file failures that carry their case in fields.
#include "wn/precalc/Exceptions.h"

#include <utility>

namespace wn::precalc {

PrecalcOpenFileException::PrecalcOpenFileException(std::string path)
    : PrecalcLoadingException("failed to open the file"), filePath(std::move(path))
{}

MissingDataException::MissingDataException(double time, bool forward)
    : PrecalcLoadingException("there is no precalculated data for the current frame"), requestedTime(time),
      isForward(forward)
{}

} // namespace wn::precalc
