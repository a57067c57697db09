// The update checker's JSON answer (the body of a 200 reply).
#include "FuzzSupport.h"

#include "http/Http.h"
#include "wn/detail/UpdatesCheckerImpl.h"

#include <boost/property_tree/ptree.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        wn::detail::parseUpdateResponse(fuzz::textOf(data, size));
    } catch (const http::Exception&) {
    } catch (const boost::property_tree::ptree_error&) {
    }
    return 0;
}
