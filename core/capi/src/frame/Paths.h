// Path arguments: NUL-terminated UTF-8 texts from the host.
#pragma once

#include "frame/Handles.h"

#include "wn/utils/Paths.h"

#include <boost/filesystem/path.hpp>

namespace wn::c::detail {

// A null text fails (kind 1) naming the argument.
inline boost::filesystem::path pathArgument(char const* path, char const* argument = "path")
{
    return utils::pathFromUtf8String(nonNull(path, argument));
}

} // namespace wn::c::detail
