// The RGB-only client of the analysis builder.
#include "wn/precalc/CalculationClient.h"

#include "wn/Exceptions.h"

namespace wn::precalc {

std::optional<cv::Mat_<float>> RgbCalculationClient::loadGrayscaleImageAt(int)
{
    throw wn::exceptions::NotImplementedException("this method should not be called!");
}

} // namespace wn::precalc
