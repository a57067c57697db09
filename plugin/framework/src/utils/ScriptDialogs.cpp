// Question, file and warning dialogs as host scripts.
#include "framework/utils/ScriptDialogs.h"

#include "Split.h"

#include "ae/aegp/HostCall.h"
#include "ae/aegp/Lock.h"
#include "ae/aegp/Script.h"
#include "framework/AegpGlobals.h"

#include "utils/NumberText.h"
#include "utils/RecordText.h"
#include "utils/TextHash.h"
#include "utils/Whitespace.h"

#include <cstdio>

namespace utils {
namespace {

std::string runScript(const ae::SuitesProvider& suites, const std::string& script)
{
    // Runs under the plug-in id held in the atomic global and returns the script's result as text.
    return ae::aegp::executeScript(suites, framework::aegpPluginIdAtomic.load(), script);
}

// fillTemplate puts JS literals in the brace placeholders, and trimMargin removes each line's
// margin up to '|'. The script's value is the button number, a space and the checkbox state, such
// as "1 true".
constexpr std::string_view askTemplate = R"(
    |function askWindow(uiStrings) {
    |    var w = new Window('dialog', uiStrings.windowTitle);
    |    w.orientation = 'column';
    |    var textGroup = w.add('group');
    |    var text = textGroup.add('statictext', undefined, uiStrings.question, { multiline: true });
    |    text.characters = 50;
    |    var checkbox = null;
    |    if (uiStrings.dontShow != null) {
    |        var checkboxGroup = w.add('group');
    |        checkbox = checkboxGroup.add('checkbox', undefined, uiStrings.dontShow);
    |    }
    |    var buttonsGroup = w.add('group');
    |    var buttonSize = { width: -1, height: 22 };
    |    var okButton = buttonsGroup.add('button', undefined, uiStrings.ok, { name: 'ok'  });
    |    okButton.preferredSize = buttonSize;
    |    var cancelButton = buttonsGroup.add('button', undefined, uiStrings.cancel, { name: 'cancel' });
    |    cancelButton.preferredSize = buttonSize;
    |    var result = w.show();
    |    var dontShow = checkbox != null ? checkbox.value : false;
    |    return result + ' ' + dontShow;
    |}
    |var uiStrings = {
    |    windowTitle: {windowTitle},
    |    question: {question},
    |    dontShow: {dontShow},
    |    ok: {ok},
    |    cancel: {cancel}
    |};
    |askWindow(uiStrings);
    )";

// On Mac the filter is a function only in save mode; on Windows it is a "label:patterns" string.
// The script returns the chosen fsName, or "" when nothing is chosen.
constexpr std::string_view fileTemplate = R"(
    |function wnOpenGeoDialog() {
    |    var filter = null;
    |    if (File.fs == "Macintosh" && {save}) {
    |        filter = function(f) {
    |            var ext = f.name.split('.').pop();
    |            return {conditions};
    |        };
    |    }
    |    if (File.fs == "Windows") {
    |        filter = {windowsFilter};
    |    }
    |    var wnGeoFile = File.{dialog}(
    |        {prompt}
    |        , filter{multiple});
    |    if (wnGeoFile == null) {
    |        return "";
    |    }
    |    return wnGeoFile.fsName;
    |}
    |wnOpenGeoDialog();
    )";

// Filled the same way; the only button is named 'cancel', so it closes the window.
constexpr std::string_view warningTemplate = R"(
    |function createWarningDialogWindow(uiStrings) {
    |    var w = new Window('dialog', uiStrings.windowTitle);
    |    w.orientation = 'column';
    |    var status = w.add('statictext', undefined, uiStrings.warningText, { multiline: true });
    |    status.characters = 40;
    |    var standardRowHeight = 22;
    |    var standardButtonBounds = [0, 0, 80, standardRowHeight];
    |    w.add('button', standardButtonBounds, uiStrings.closeButtonOkLabel, { name: 'cancel' });
    |    return w;
    |}
    |var uiStrings = {
    |    windowTitle: {windowTitle},
    |    warningText: {warningText},
    |    closeButtonOkLabel: {closeButtonOkLabel}
    |};
    |createWarningDialogWindow(uiStrings).show();
    )";

// A single-quoted script string of an extension: backslash, apostrophe and control characters
// escaped, everything else as it is.
std::string singleQuoted(std::string_view text)
{
    std::string out = "'";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "'";
}

} // namespace

std::string makeJSLiteral(std::string_view text)
{
    std::string out = "\"";
    std::u16string plain;
    // Flushing before each escape keeps the output in order, and converting whole runs keeps
    // surrogate pairs together.
    const auto flush = [&] {
        out += utils::toUtf8(plain);
        plain.clear();
    };
    for (const char16_t unit : toUtf16(text)) {
        const char* escape = nullptr;
        switch (unit) {
        case u'"':
            escape = "\\\"";
            break;
        case u'\\':
            escape = "\\\\";
            break;
        case u'\b':
            escape = "\\b";
            break;
        case u'\t':
            escape = "\\t";
            break;
        case u'\n':
            escape = "\\n";
            break;
        case u'\f':
            escape = "\\f";
            break;
        case u'\r':
            escape = "\\r";
            break;
        default:
            break;
        }
        if (escape) {
            flush();
            out += escape;
        } else if (unit < 0x20 || unit == 0x2028 || unit == 0x2029) {
            flush();
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
            out += escaped;
        } else {
            plain += unit;
        }
    }
    flush();
    return out + "\"";
}

std::int32_t AskWindow::hashCode() const
{
    // Combines the field hashes in a fixed order, with an absent dontShow counting as 0, so
    // windows with equal fields hash alike.
    std::int32_t h = textHashCode(windowTitle);
    h = hashStep(h, textHashCode(question));
    h = hashStep(h, dontShow ? textHashCode(*dontShow) : 0);
    h = hashStep(h, textHashCode(ok));
    return hashStep(h, textHashCode(cancel));
}

std::string AskWindow::toString() const
{
    return RecordText("AskWindow")
        .field("windowTitle", windowTitle)
        .field("question", question)
        .field("dontShow", dontShow)
        .field("ok", ok)
        .field("cancel", cancel)
        .str();
}

AskResult ask(const AskWindow& window)
{
    // Every text becomes a double-quoted JS literal. An absent dontShow becomes null, so the
    // script adds no checkbox.
    const std::string script = detail::trimMargin(
        detail::fillTemplate(askTemplate,
                             {{"windowTitle", makeJSLiteral(window.windowTitle)},
                              {"question", makeJSLiteral(window.question)},
                              {"dontShow", window.dontShow ? makeJSLiteral(*window.dontShow) : "null"},
                              {"ok", makeJSLiteral(window.ok)},
                              {"cancel", makeJSLiteral(window.cancel)}}));
    // The suites exist only for the temporary lifetime of this run.
    const std::string answer = ae::aegp::withTemporaryLifetime([&script](const Lifetime& lifetime) {
        const ae::SuitesProvider suites(framework::aegpPicaBasicP(), lifetime);
        return runScript(suites, script);
    });
    // Expects "<button> <true|false>", so "1 false" gives Ok without dontShow. split always
    // returns at least one part; a missing second part or any other word throws. Button 1 means
    // Ok, any other number Cancel.
    const std::vector<std::string_view> parts = split(answer, ' ');
    const std::int32_t button = parseInt(parts[0]);
    if (parts.size() < 2) {
        throw IndexOutOfBoundsException("The answer \"" + answer + "\" has no second part.");
    }
    bool dontShow = false;
    if (parts[1] == "true") {
        dontShow = true;
    } else if (parts[1] != "false") {
        throw IllegalArgumentException("The string doesn't represent a boolean value: " + std::string(parts[1]));
    }
    return button == 1 ? AskResult::Ok(dontShow) : AskResult::Cancel(dontShow);
}

std::optional<path::Path> fileSelectDialog(const framework::effect::PFEffect& effect, std::string_view filterLabel,
                                           const std::vector<std::string>& extensions, std::string_view prompt,
                                           bool save)
{
    // For {"geo", "json"}: the conditions are "ext === 'geo' || ext === 'json'", the patterns
    // "*.geo;*.json", and the Windows filter "Label:*.geo;*.json,All files:*.*". With no
    // extensions the Mac condition is false.
    std::string conditions;
    std::string patterns;
    for (const std::string& extension : extensions) {
        conditions += (conditions.empty() ? "" : " || ") + ("ext === " + singleQuoted(extension));
        patterns += (patterns.empty() ? "" : ";") + ("*." + extension);
    }
    const std::string windowsFilter = std::string(filterLabel) + ":" + patterns + ",All files:*.*";
    // In open mode ", false" adds a third argument to openDialog; saveDialog gets only the prompt
    // and the filter.
    const std::string script =
        detail::trimMargin(detail::fillTemplate(fileTemplate,
                                                {{"save", save ? "true" : "false"},
                                                 {"conditions", conditions.empty() ? "false" : conditions},
                                                 {"windowsFilter", makeJSLiteral(windowsFilter)},
                                                 {"dialog", save ? "saveDialog" : "openDialog"},
                                                 {"prompt", makeJSLiteral(prompt)},
                                                 {"multiple", save ? "" : ", false"}}));
    const std::string answer = runScript(effect.suites(), script);
    // A blank answer is the script's "" for no chosen file, so no path is returned.
    if (isBlank(answer)) {
        return std::nullopt;
    }
    return path::toPath(answer);
}

void showWarningDialog(const framework::effect::PFEffect& effect, std::string_view warning, std::string_view title,
                       std::string_view label)
{
    const std::string script = detail::trimMargin(detail::fillTemplate(warningTemplate,
                                                                       {{"windowTitle", makeJSLiteral(title)},
                                                                        {"warningText", makeJSLiteral(warning)},
                                                                        {"closeButtonOkLabel", makeJSLiteral(label)}}));
    // The script's result is not used.
    runScript(effect.suites(), script);
}

namespace detail {

// Scans left to right. At a '{' it tries each name in order and replaces "{name}" with its value,
// without rescanning the value. Other braces, such as "{ multiline: true }", are copied as they
// are, so "a{x}b" with x = "1" gives "a1b".
std::string fillTemplate(std::string_view text, const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (text[i] == '{') {
            for (const auto& [name, value] : values) {
                if (text.substr(i + 1, name.size()) == name && text.substr(i + 1 + name.size(), 1) == "}") {
                    out += value;
                    i += name.size() + 2;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += text[i++];
        }
    }
    return out;
}

// Splits at \n, \r or \r\n and drops a blank first and last line. On each line it strips leading
// spaces and tabs through a '|'; lines without one keep their indent. Example: "\n  |a\n  |b\n  "
// gives "a\nb", with no trailing newline.
std::string trimMargin(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            // Skips the \n of a \r\n pair, so the pair does not add an empty line.
            if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    std::size_t first = 0;
    std::size_t last = lines.size();
    if (last > 0 && isBlank(lines.front())) {
        first = 1;
    }
    if (last > first && isBlank(lines.back())) {
        --last;
    }
    std::string out;
    for (std::size_t i = first; i < last; ++i) {
        std::string_view line = lines[i];
        const std::size_t mark = line.find_first_not_of(" \t");
        if (mark != std::string_view::npos && line[mark] == '|') {
            line.remove_prefix(mark + 1);
        }
        if (i > first) {
            out += '\n';
        }
        out += line;
    }
    return out;
}

} // namespace detail
} // namespace utils
