// The default of the optional grayscale read of image providers.
#include "tracking/ImageProviderI.h"

#include "wn/Exceptions.h"

namespace tracking {

bool ImageProviderI::loadGrayscaleImageAt(frame_t, cv::Mat_<float>&)
{
    throw wn::exceptions::NotImplementedException("method not implemented");
}

} // namespace tracking
