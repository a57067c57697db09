// Modal dialogs shown as small programs of the host's script engine: a question with an optional
// "don't show again" check box, an open or save file dialog, and a warning. Values enter the scripts
// only as string literals made by makeJSLiteral.
#pragma once

#include "framework/effect/PFEffect.h"
#include "path/Path.h"
#include "utils/Exceptions.h"
#include "utils/HashCode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace utils {

// A script string literal of the text: JSON's string form, with the line and paragraph separators
// (U+2028, U+2029) escaped as well, since the script engine ends lines there.
std::string makeJSLiteral(std::string_view text);

struct AskWindow {
    std::string windowTitle;
    std::string question;
    std::optional<std::string> dontShow; // label of the check box; none: no check box
    std::string ok;
    std::string cancel;

    friend bool operator==(const AskWindow&, const AskWindow&) = default;
    std::int32_t hashCode() const;
    // "AskWindow(windowTitle=..., question=..., dontShow=..., ok=..., cancel=...)".
    std::string toString() const;
};

// The answer: Ok when the ok button closed the window, Cancel for any other way; `dontShow` is the
// check box's state (false without one).
struct AskResult {
    enum class Kind { Ok, Cancel };
    Kind kind;
    bool dontShow;

    static AskResult Ok(bool dontShow) { return {Kind::Ok, dontShow}; }
    static AskResult Cancel(bool dontShow) { return {Kind::Cancel, dontShow}; }
    friend bool operator==(const AskResult&, const AskResult&) = default;
};

// Asks the question on suites of the host's basic suite under a temporary lifetime. A script error
// raises ae::aegp::JSScriptException; an answer other than "<integer> true|false" raises
// NumberFormatException, IndexOutOfBoundsException or IllegalArgumentException
// ("The string doesn't represent a boolean value: <word>").
AskResult ask(const AskWindow& window);

// The open (save: false) or save dialog of the host's platform, filtered to the extensions (without
// dots) under `filterLabel`; the chosen file's path, or none when the dialog was cancelled or gave a
// blank answer.
std::optional<path::Path> fileSelectDialog(const framework::effect::PFEffect& effect, std::string_view filterLabel,
                                           const std::vector<std::string>& extensions, std::string_view prompt,
                                           bool save);

// A warning with one button; the second argument is the window's title.
void showWarningDialog(const framework::effect::PFEffect& effect, std::string_view warning, std::string_view title,
                       std::string_view label);

namespace detail {
// The template with every "{name}" of a listed name replaced by its value, in one pass, so nothing
// inside an inserted value is ever taken for a mark.
std::string fillTemplate(std::string_view text, const std::vector<std::pair<std::string, std::string>>& values);
// Template text without its margins: lines split at CR LF, LF or CR; a blank first and last line
// dropped; each line whose first non-blank character is "|" loses everything up to that "|"; lines
// joined with LF.
std::string trimMargin(std::string_view text);
} // namespace detail

} // namespace utils

template <>
struct std::hash<utils::AskWindow> : utils::HashCodeHasher {};
