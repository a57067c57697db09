// The served paths of the panel page's files.
#include "PanelFiles.h"

#include <array>

namespace libtessary::detail {

const PanelFile* panelFile(std::string_view path)
{
    struct Entry {
        std::string_view path;
        PanelFile file;
    };
    // The static table is built on the first call, so the returned pointers stay valid; the path
    // must match exactly, so "/index.html" or a query gives null.
    static const std::array<Entry, 3> files{{
        {"/", {"text/html; charset=utf-8", panelIndexHtml()}},
        {"/panel.js", {"text/javascript; charset=utf-8", panelScript()}},
        {"/panel.css", {"text/css; charset=utf-8", panelStyle()}},
    }};
    for (const Entry& entry : files) {
        if (entry.path == path) {
            return &entry.file;
        }
    }
    return nullptr;
}

} // namespace libtessary::detail
