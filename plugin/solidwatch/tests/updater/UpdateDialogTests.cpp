// The update dialog: its script, what the click's command does around it, and the exported functions
// that its buttons reach, called here from inside the script as the external-object library calls them.
#include "UpdaterHost.h"

#include "library/UpdaterExports.h"

#include "framework/utils/MacUtils.h"
#include "hostsim/UpdateDialog.h"
#include "pluginlog_testing/RecordedLog.h"
#include "wn/detail/SkipPause.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <regex>

namespace {

using namespace updater_test;

// The script's final statement; the simulated engine's answers are keyed on it, and the tests also
// look for it among the scripts that ran.
const std::string dialogStatement = "showUpdater(uiStrings, effectPtr);";

// The dialog's script as the user's host receives it; the marks "@...@" stand for the values.
const std::string dialogText =
    "function loadSolidWatchUpdaterObject(libPath) {\n"
    "    if (typeof corvaneSolidWatchUpdaterLibraryObject === \"undefined\") {\n"
    "        corvaneSolidWatchUpdaterLibraryObject = new ExternalObject(\"lib:\" + libPath);\n"
    "    }\n"
    "    return corvaneSolidWatchUpdaterLibraryObject;\n"
    "}\n"
    "\n"
    "function showUpdater(uiStrings, effectPtr) {\n"
    "    var updater = loadSolidWatchUpdaterObject(@LIBRARY@);    \n"
    "    \n"
    "    var w = new Window('dialog', uiStrings.title);\n"
    "    w.orientation = 'column';\n"
    "\n"
    "    var g = w.add('group');\n"
    "    var message = g.add('statictext', undefined, uiStrings.text, { multiline: true });\n"
    "    message.characters = 35;\n"
    "    \n"
    "    var g = w.add('group');\n"
    "    var standardWidthButton = { width: -1, height: 22 };\n"
    "    var downloadButton = g.add('button', undefined, uiStrings.download);\n"
    "    downloadButton.preferredSize = standardWidthButton;\n"
    "    downloadButton.onClick = function () {\n"
    "        updater.download(effectPtr);\n"
    "    };\n"
    "    \n"
    "    var pauseButton = g.add('button', undefined, uiStrings.pause);\n"
    "    pauseButton.preferredSize = standardWidthButton;\n"
    "    pauseButton.onClick = function () {\n"
    "        updater.pause(effectPtr);\n"
    "        w.close();\n"
    "    };\n"
    "    \n"
    "    var skipButton = g.add('button', undefined, uiStrings.skip);\n"
    "    skipButton.preferredSize = standardWidthButton;\n"
    "    skipButton.onClick = function () {\n"
    "        updater.skip(effectPtr);\n"
    "        w.close();\n"
    "    };\n"
    "    \n"
    "    var closeButton = g.add('button', undefined, uiStrings.close);\n"
    "    closeButton.preferredSize = standardWidthButton;\n"
    "    closeButton.onClick = function () {\n"
    "        w.close();\n"
    "     };\n"
    "    \n"
    "    w.show();\n"
    "}\n"
    "\n"
    "var uiStrings = {\n"
    "    title: @TITLE@,\n"
    "    text: @TEXT@,\n"
    "    download: @DOWNLOAD@,\n"
    "    pause: @PAUSE@,\n"
    "    skip: @SKIP@,\n"
    "    close: @CLOSE@\n"
    "};\n"
    "\n"
    "var effectPtr = @HANDLE@;\n"
    "\n"
    "showUpdater(uiStrings, effectPtr);";

// Replaces only the first occurrence, and each mark appears once in dialogText. A failed ASSERT
// here returns only from this helper, not from the test.
void replace(std::string& text, const std::string& mark, const std::string& value)
{
    const auto at = text.find(mark);
    ASSERT_NE(at, std::string::npos) << mark;
    text.replace(at, mark.size(), value);
}

std::string expectedScript(const std::string& textLiteral, std::int64_t handle)
{
    // The external-object library is expected beside the module that holds this code.
    const std::filesystem::path library =
        std::filesystem::path(utils::getModulePath().text()).parent_path() / "SolidWatchUpdater.bundle";
    std::string script = dialogText;
    // Text values are spliced in as quoted script literals; the handle is spliced in as a bare
    // decimal number.
    replace(script, "@LIBRARY@", "\"" + library.string() + "\"");
    replace(script, "@TITLE@", "\"Corvane SolidWatch Update Available\"");
    replace(script, "@TEXT@", textLiteral);
    replace(script, "@DOWNLOAD@", "\"Download\"");
    replace(script, "@PAUSE@", "\"Remind tomorrow\"");
    replace(script, "@SKIP@", "\"Skip this version\"");
    replace(script, "@CLOSE@", "\"Cancel\"");
    replace(script, "@HANDLE@", std::to_string(handle));
    return script;
}

// Reads the number from the "var effectPtr = N;" line, for example 42 from "\nvar effectPtr =
// 42;\n". It gives 0 when the line is missing.
std::int64_t effectNumber(const std::string& script)
{
    std::smatch match;
    const std::regex number(R"(\nvar effectPtr = (-?\d+);\n)");
    return std::regex_search(script, match, number) ? std::stoll(match[1].str()) : 0;
}

class UpdateDialog : public UpdaterHost {};

TEST_F(UpdateDialog, TheScriptCarriesTheRenderedNotesAndAHandleLiveOnlyDuringTheClick)
{
    // Runs only when inOwnProcess() holds; otherwise the test returns without any checks.
    if (!inOwnProcess()) {
        return;
    }
    struct Case {
        std::string message;
        std::string textLiteral; // as the script has it
    };
    // Each case pairs stored HTML notes with the text literal expected in the script. Headings and
    // list items become lines, and quotes and backslashes are escaped.
    const Case cases[] = {
        {"<h3>New</h3><ul><li>Faster</li><li>Fixes</li></ul>", R"("New\n * Faster\n * Fixes\n")"},
        // Reading stops where no rule matches: a stray '/' cuts the rest.
        {"Fixed a/b<h3>More</h3>", R"("Fixed a")"},
        {"Say \"hi\"<br/>\\o", R"("Say \"hi\"\n\\o")"},
    };
    for (const Case& c : cases) {
        hostsim::EffectInstance& fx = addEffectWithAnswer(offered(c.message));
        std::string script;
        bool liveDuringScript = false;
        // Runs while the click's command is still active. It records the script and whether its
        // handle resolves to an effect at that moment.
        host.scripts().answer(dialogStatement, [&](const std::string& text, hostsim::ScriptEngine::Globals&) {
            script = text;
            liveDuringScript = utils::resolveObjectHandle<framework::effect::PFEffect>(effectNumber(text)) != nullptr;
            // An "undefined" answer with no error is a dialog closed without any button choice.
            return hostsim::ScriptEngine::Answer{"undefined", ""};
        });
        ASSERT_EQ(click(fx), PF_Err_NONE) << host.lastReturnMessage();

        // The handle is only known from the script, so the expected text is built from it.
        const std::int64_t handle = effectNumber(script);
        EXPECT_EQ(script, expectedScript(c.textLiteral, handle)) << c.message;
        EXPECT_TRUE(liveDuringScript) << "the handle names the click's effect while the dialog is open";
        EXPECT_EQ(utils::resolveObjectHandle<framework::effect::PFEffect>(handle), nullptr)
            << "released when the command returned";
        EXPECT_FALSE(rowHidden(fx)) << "a dialog closed without a choice leaves the row";
    }
}

TEST_F(UpdateDialog, WithoutAStoredAnswerTheClickFailsBeforeAnyScript)
{
    if (!inOwnProcess()) {
        return;
    }
    // An effect with no stored answer.
    hostsim::EffectInstance& fx = applyEffect();
    click(fx);
    EXPECT_NE(host.lastReturnMessage(), "") << "the failure is reported";
    // No script that ran may end with the dialog statement.
    for (const std::string& script : host.scripts().scripts()) {
        EXPECT_NE(hostsim::ScriptEngine::finalStatement(script), dialogStatement);
    }
}

TEST_F(UpdateDialog, AScriptErrorIsReportedAndLeavesTheRowAsItWas)
{
    if (!inOwnProcess()) {
        return;
    }
    // No library beside this test program: the script engine cannot create the external object.
    hostsim::EffectInstance& fx = addEffectWithAnswer();
    // The played dialog would press "Remind tomorrow", but the script fails first because the
    // library is missing.
    host.scripts().answer(dialogStatement, hostsim::playUpdateDialog(host.scripts(), {{"Remind tomorrow"}}));
    // Hidden beforehand, so the check below shows that the failed dialog leaves the visibility as
    // it was.
    stream(fx, params::SolidWatchParams::get().updater).hidden = true;

    click(fx);
    EXPECT_NE(host.lastReturnMessage().find("SolidWatchUpdater.bundle"), std::string::npos) << host.lastReturnMessage();
    EXPECT_TRUE(rowHidden(fx)) << "the row's visibility is not set after a failed dialog";
    inCommand(fx, [](framework::effect::PFEffect& effect) {
        // The stored answer survives the failed dialog.
        EXPECT_EQ(Updater::get().properties(effect).response(), offered());
    });
}

// Argument records as the script engine passes them.
TaggedData number(double value)
{
    // Zero-initialised so that no field other than type and value holds garbage.
    TaggedData record{};
    record.type = kTaggedDataDouble;
    record.data.fltval = value;
    return record;
}
TaggedData integer(std::int64_t value)
{
    TaggedData record{};
    record.type = kTaggedDataInteger;
    record.data.intval = value;
    return record;
}

TEST_F(UpdateDialog, TheExportsAnswerResultCodesAndLogEachFailureOnce)
{
    if (!inOwnProcess()) {
        return;
    }
    // The names of the exported functions come back as one comma-separated string, which is
    // released with ESFreeMem.
    char* names = wn_SolidWatchUpdater_ESInitialize(nullptr, 0);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names, "download,pause,skip");
    wn_SolidWatchUpdater_ESFreeMem(names);
    EXPECT_EQ(wn_SolidWatchUpdater_ESGetVersion(), 1);
    wn_SolidWatchUpdater_ESTerminate();

    // A handle of a command that has ended, from a first click.
    hostsim::EffectInstance& fx = addEffectWithAnswer();
    // The handle from this first click no longer names anything once its command has returned.
    std::int64_t ended = 0;
    host.scripts().answer(dialogStatement, [&](const std::string& script, hostsim::ScriptEngine::Globals&) {
        ended = effectNumber(script);
        return hostsim::ScriptEngine::Answer{"undefined", ""};
    });
    ASSERT_EQ(click(fx), PF_Err_NONE) << host.lastReturnMessage();

    // Records the named logger at verbose level; take() drains the lines collected so far.
    pluginlog_testing::RecordedLog log("io.corvane.js.utils", logging::Severity::Verbose);
    std::vector<std::string> opened;
    host.scripts().answer(dialogStatement, [&](const std::string& script, hostsim::ScriptEngine::Globals&) {
        const std::int64_t live = effectNumber(script);
        // 2^63 is exact as a double but outside std::int64_t, as is -2^64 below.
        const double twoTo63 = 9223372036854775808.0;
        struct Case {
            const char* what;
            std::vector<TaggedData> arguments;
            std::int64_t code;
            bool opens = false;
        };
        TaggedData text{};
        text.type = 4; // any code but the two numbers: a text, for instance
        // In these cases, no argument or a non-number gives 20, and a number that names no live
        // effect gives -29. Only the live handle gives 0 and opens the download address.
        const std::vector<Case> cases = {
            {"no argument", {}, 20},
            {"a text", {text}, 20},
            {"the number 0", {number(0.0)}, -29},
            {"NaN", {number(std::nan(""))}, -29},
            {"2^63", {number(twoTo63)}, -29},
            {"-2^64", {number(-2.0 * twoTo63)}, -29},
            {"the handle of an ended command", {integer(ended)}, -29},
            {"a number no one made", {integer(live + 1000)}, -29},
            {"the live handle as a double with a fraction", {number(static_cast<double>(live) + 0.9)}, 0, true},
            {"the live handle as an integer, then more records", {integer(live), text, text}, 0, true},
        };
        for (const Case& c : cases) {
            TaggedData result{};
            // A type no call writes; it shows the result record stays untouched.
            result.type = 77;
            // Clears the recorded opened addresses so that each case sees only its own.
            appkit::reset();
            TaggedData* argv = c.arguments.empty() ? nullptr : const_cast<TaggedData*>(c.arguments.data());
            const auto argc = static_cast<std::int64_t>(c.arguments.size());
            EXPECT_EQ(wn_SolidWatchUpdater_download(argv, argc, &result), c.code) << c.what;
            EXPECT_EQ(result.type, 77) << c.what << ": the result record is never written";
            EXPECT_EQ(appkit::openedURLs(),
                      c.opens ? std::vector<std::string>{"https://d/get"} : std::vector<std::string>{})
                << c.what;
            const std::vector<std::string> lines = log.take();
            // A success logs nothing; each failure logs exactly one line, starting with "E|".
            if (c.code == 0) {
                EXPECT_TRUE(lines.empty()) << c.what;
            } else {
                EXPECT_EQ(lines.size(), 1u) << c.what;
                EXPECT_TRUE(!lines.empty() && lines[0].rfind("E|", 0) == 0) << c.what;
            }
        }
        // With the answer gone, download has nothing to open.
        Updater::get()
            .properties(*utils::resolveObjectHandle<framework::effect::PFEffect>(live))
            .response(std::nullopt);
        TaggedData handle = integer(live);
        appkit::reset();
        // The result pointer may be null; the handle is live but there is no answer to open.
        EXPECT_EQ(wn_SolidWatchUpdater_download(&handle, 1, nullptr), -29);
        EXPECT_TRUE(appkit::openedURLs().empty());
        EXPECT_EQ(log.take().size(), 1u);
        return hostsim::ScriptEngine::Answer{"undefined", ""};
    });
    ASSERT_EQ(click(fx), PF_Err_NONE) << host.lastReturnMessage();
}

TEST_F(UpdateDialog, PauseAndSkipRecordTheChoiceInTheCoreThenClearTheAnswerAndHideTheRow)
{
    if (!inOwnProcess()) {
        return;
    }
    using Export = std::int64_t (*)(TaggedData*, std::int64_t, TaggedData*) noexcept;
    struct Case {
        const char* button;
        Export call;
        bool skipped;
    };
    const Case cases[] = {
        {"pause", &wn_SolidWatchUpdater_pause, false},
        {"skip", &wn_SolidWatchUpdater_skip, true},
    };
    // The host version under which the saved choices are looked up.
    const wn::Version host23{23, 6, 0}; // the fixture's host version
    for (const Case& c : cases) {
        hostsim::EffectInstance& fx = addEffectWithAnswer();
        ASSERT_EQ(updateUI(fx), PF_Err_NONE);
        ASSERT_FALSE(rowHidden(fx));
        host.scripts().answer(dialogStatement, [&](const std::string& script, hostsim::ScriptEngine::Globals&) {
            // Passed as a double, the form a script number takes.
            TaggedData handle = number(static_cast<double>(effectNumber(script)));
            EXPECT_EQ(c.call(&handle, 1, nullptr), 0) << c.button;
            return hostsim::ScriptEngine::Answer{"undefined", ""};
        });
        ASSERT_EQ(click(fx), PF_Err_NONE) << host.lastReturnMessage();

        // The choices are read back from the "SolidWatch" settings after the command has returned.
        const wn::utils::SettingsMap settings = wn::utils::loadSettings("SolidWatch");
        const auto platform = wn::UpdatesChecker::Platform::AfterEffects;
        if (c.skipped) {
            // Skip records the offered version 2023.4.0; pause records that version along with a
            // time.
            EXPECT_EQ(wn::detail::loadSkippedVersions(platform, host23, settings),
                      std::vector<wn::Version>{(wn::Version{2023, 4, 0})});
        } else {
            const std::vector<wn::utils::VersionAndTime> paused =
                wn::detail::loadPausedVersions(platform, host23, settings);
            ASSERT_EQ(paused.size(), 1u);
            EXPECT_EQ(paused[0].first, (wn::Version{2023, 4, 0}));
        }
        // Either choice clears the stored answer and hides the row.
        EXPECT_TRUE(rowHidden(fx)) << c.button;
        inCommand(fx, [](framework::effect::PFEffect& effect) {
            EXPECT_EQ(Updater::get().properties(effect).response(), std::nullopt);
        });
    }
}

} // namespace
