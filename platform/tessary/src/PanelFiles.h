// The panel page's files, embedded at build time from platform/tessary/panel, by the path they are
// served under.
#pragma once

#include <string_view>

namespace libtessary::detail {

struct PanelFile {
    std::string_view contentType;
    std::string_view content;
};

// The file served under `path` ("/", "/panel.js" or "/panel.css"), or null.
const PanelFile* panelFile(std::string_view path);

// The embedded bytes (generated).
std::string_view panelIndexHtml();
std::string_view panelScript();
std::string_view panelStyle();

} // namespace libtessary::detail
