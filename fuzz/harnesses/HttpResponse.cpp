// The update checker's HTTP reply: a whole answer as the server sent it (status line, headers, body).
#include "FuzzSupport.h"

#include "http/detail/Parsing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const http::Response response = http::detail::parseResponse(fuzz::textOf(data, size));
        FUZZ_CHECK(response.messageBody.size() <= size);
    } catch (const http::Exception&) {
    }
    return 0;
}
