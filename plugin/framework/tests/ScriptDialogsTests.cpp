/*
 * Tests the script-based dialogs: the JS literal encoder, the margin trimmer, the ask dialog's
 * value type, and the three generated scripts for asking, picking a file and warning. Each dialog
 * test gives the fixture's script engine a canned answer keyed by the script's final statement,
 * calls the dialog, and then checks the last script the host received. expectInOrder finds the
 * expected fragments in order without requiring them to be next to each other. Answers come back
 * as an AskResult or an optional path, and malformed answers or script errors are expected to
 * throw.
 */
#include "framework/utils/ScriptDialogs.h"

#include "FrameworkFixture.h"
#include "ae/aegp/Script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Each fragment must appear in the text, in this order.
void expectInOrder(const std::string& text, const std::vector<std::string>& fragments)
{
    // Each search starts at the end of the previous match, which enforces the order and keeps
    // fragments from overlapping; for the text "abab" and the fragments {"ab", "ab"}, the second
    // search starts at offset 2.
    std::size_t at = 0;
    for (const std::string& fragment : fragments) {
        const std::size_t found = text.find(fragment, at);
        // ASSERT_NE returns from this helper only, and the calling test goes on with its later
        // checks.
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << fragment << "\n" << text;
        at = found + fragment.size();
    }
}

TEST(MakeJSLiteralTest, StringFormOfJsonWithTheLineSeparatorsEscaped)
{
    struct Case {
        std::string text;
        std::string literal;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"say \"hi\" \\ bye\n", R"("say \"hi\" \\ bye\n")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {"\x1f\x1b\x01"s + '\0', R"("\u001f\u001b\u0001\u0000")"},
        {"a/b ü € 😀 \x7f", "\"a/b ü € 😀 \x7f\""},
        {"one\u2028two\u2029", R"("one\u2028two\u2029")"},
        {"bad \xff byte", "\"bad \uFFFD byte\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utils::makeJSLiteral(c.text), c.literal);
    }
}

TEST(TrimMarginTest, MarginsAndBlankEndsGo)
{
    // A line whose first non-blank character is '|' loses everything up to and including it; other
    // lines, such as "  c |d" and the empty one, stay whole. \r\n becomes \n, and the blank first
    // and last lines are dropped.
    EXPECT_EQ(utils::detail::trimMargin("\n    |a\r\n  |  b\r\n\n  c |d\n    "), "a\n  b\n\n  c |d");
    // A single line with no newline has its margin removed too.
    EXPECT_EQ(utils::detail::trimMargin("|x"), "x");
}

TEST(AskWindowTest, TextForm)
{
    // An absent dontShow prints as null, and every value appears unquoted.
    EXPECT_EQ((utils::AskWindow{"T", "Q?", std::nullopt, "Yes", "No"}).toString(),
              "AskWindow(windowTitle=T, question=Q?, dontShow=null, ok=Yes, cancel=No)");
    EXPECT_EQ((utils::AskWindow{"T", "Q", "Never", "a", "b"}), (utils::AskWindow{"T", "Q", "Never", "a", "b"}));
}

class DialogTest : public frameworktest::FrameworkFixture {
protected:
    // The most recent script sent to the host; back() needs at least one script to have run.
    const std::string& lastScript() { return host.scripts().scripts().back(); }
};

TEST_F(DialogTest, AskScriptCarriesTheValuesAsLiterals)
{
    // The answer "1 true" means button 1 with the check box ticked, which comes back as Ok(true).
    host.scripts().answer("askWindow(uiStrings);", "1 true");
    const auto answer = utils::ask({"Lens \"A\"", "Keep\nit?", "Don't ask again", "Yes", "No"});
    EXPECT_EQ(answer, utils::AskResult::Ok(true));
    // The values reach the script only as makeJSLiteral output inside the uiStrings object, after
    // the function body, and never spliced into the body itself.
    expectInOrder(lastScript(),
                  {
                      "function askWindow(uiStrings) {\n",
                      "var w = new Window('dialog', uiStrings.windowTitle);",
                      "w.orientation = 'column';",
                      "textGroup.add('statictext', undefined, uiStrings.question, { multiline: true });",
                      "text.characters = 50;",
                      "uiStrings.dontShow != null",
                      "checkboxGroup.add('checkbox', undefined, uiStrings.dontShow);",
                      "{ width: -1, height: 22 }",
                      "buttonsGroup.add('button', undefined, uiStrings.ok, { name: 'ok'  });",
                      "buttonsGroup.add('button', undefined, uiStrings.cancel, { name: 'cancel' });",
                      "var result = w.show();",
                      "return result + ' ' + dontShow;",
                      "var uiStrings = {",
                      "windowTitle: " + utils::makeJSLiteral("Lens \"A\""),
                      "question: " + utils::makeJSLiteral("Keep\nit?"),
                      "dontShow: " + utils::makeJSLiteral("Don't ask again"),
                      "ok: \"Yes\"",
                      "cancel: \"No\"",
                      "};\naskWindow(uiStrings);",
                  });
    // The script must start with the function itself, with nothing before it.
    EXPECT_EQ(lastScript().substr(0, 9), "function ");
    EXPECT_EQ(hostsim::ScriptEngine::finalStatement(lastScript()), "askWindow(uiStrings);");
    EXPECT_EQ(host.log().calls("AEGP_ExecuteScript").at(0).args[0], "7");
}

TEST_F(DialogTest, AbsentCheckBoxIsTheBareWordNull)
{
    host.scripts().answer("askWindow(uiStrings);", "2 false");
    // "2 false" gives Cancel(false), and the script holds dontShow as the bare word null, not a
    // quoted string.
    EXPECT_EQ(utils::ask({"T", "Q", std::nullopt, "Yes", "No"}), utils::AskResult::Cancel(false));
    expectInOrder(lastScript(), {"question: \"Q\",\n", "dontShow: null,\n", "ok: \"Yes\""});
}

TEST_F(DialogTest, AnswersAreReadAsAButtonNumberAndABoolean)
{
    struct Case {
        const char* answer;
        utils::AskResult result;
    };
    // Button 1 is Ok and any other number is Cancel; a leading sign is accepted, and words after
    // the boolean are ignored.
    for (const Case c : {Case{"1 false", utils::AskResult::Ok(false)}, Case{"2 true", utils::AskResult::Cancel(true)},
                         Case{"-1 true", utils::AskResult::Cancel(true)}, Case{"+1 true", utils::AskResult::Ok(true)},
                         Case{"0 false extra", utils::AskResult::Cancel(false)}}) {
        host.scripts().answer("askWindow(uiStrings);", c.answer);
        EXPECT_EQ(utils::ask({"T", "Q", std::nullopt, "a", "b"}), c.result) << c.answer;
    }
}

TEST_F(DialogTest, MalformedAnswersRaise)
{
    const utils::AskWindow window{"T", "Q", std::nullopt, "a", "b"};
    const auto answer = [&](const char* text) { host.scripts().answer("askWindow(uiStrings);", text); };
    // Each number fails to parse: a word, an empty answer, a leading blank, a decimal point, a
    // value one above the int maximum, a doubled sign, or a tab used as the separator, which keeps
    // "1\ttrue" together as the number text.
    for (const char* notANumber : {"x true", "", " true", "1.0 true", "2147483648 true", "+-1 true", "1\ttrue"}) {
        answer(notANumber);
        EXPECT_THROW(utils::ask(window), utils::NumberFormatException) << notANumber;
    }
    // A lone number has no second part, so looking up the boolean is out of range.
    answer("1");
    EXPECT_THROW(utils::ask(window), utils::IndexOutOfBoundsException);
    // Only true and false are booleans, and the message quotes the word that is neither.
    answer("1 yes");
    try {
        utils::ask(window);
        FAIL() << "no exception";
    } catch (const utils::IllegalArgumentException& e) {
        EXPECT_STREQ(e.what(), "The string doesn't represent a boolean value: yes");
    }
}

TEST_F(DialogTest, ScriptErrorsReachTheCallerAfterTheSuitesWentBack)
{
    // The answer carries an error text; the exception must reach the caller only after every suite
    // taken for the script has been given back, hence the outstanding count of 0.
    host.scripts().answer("askWindow(uiStrings);", hostsim::ScriptEngine::Answer{"", "Error: no window"});
    EXPECT_THROW(utils::ask({"T", "Q", std::nullopt, "a", "b"}), ae::aegp::JSScriptException);
    EXPECT_EQ(host.ledger().outstanding(), 0u);
}

TEST_F(DialogTest, OpenDialogScript)
{
    host.scripts().answer("wnOpenGeoDialog();", "/models/head.obj");
    // An open dialog (the last argument is false) with two extensions and a prompt that contains
    // quotes.
    const auto chosen = utils::fileSelectDialog(effect(), "Images", {"png", "jpg"}, "Pick \"one\"", false);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->text(), "/models/head.obj");
    // The save flag is written into the Mac condition (false here, true in the save test); the
    // Windows filter is "name:*.ext;...,All files:*.*", and the prompt goes in as a JS literal.
    expectInOrder(lastScript(),
                  {
                      "function wnOpenGeoDialog() {\n",
                      "var filter = null;",
                      "File.fs == \"Macintosh\" && false",
                      "filter = function(f) {",
                      "f.name.split('.').pop()",
                      "ext === 'png' || ext === 'jpg'",
                      "File.fs == \"Windows\"",
                      "filter = \"Images:*.png;*.jpg,All files:*.*\";",
                      "var wnGeoFile = File.openDialog(",
                      "\n        " + utils::makeJSLiteral("Pick \"one\"") + "\n",
                      ", filter, false);",
                      "wnGeoFile == null",
                      "return \"\";",
                      "return wnGeoFile.fsName;",
                      "}\nwnOpenGeoDialog();",
                  });
}

TEST_F(DialogTest, SaveDialogScriptAndEscapedFilterParts)
{
    host.scripts().answer("wnOpenGeoDialog();", "C:\\out\\a.fbx");
    // A quote and a backslash in the extensions are escaped inside the Mac function's
    // single-quoted strings, while the whole Windows filter, title included, goes through
    // makeJSLiteral.
    const auto chosen = utils::fileSelectDialog(effect(), "Mesh \"x\"", {"fbx", "a'b\\"}, "Save", true);
    EXPECT_EQ(chosen->text(), "C:\\out\\a.fbx");
    const std::string& script = lastScript();
    expectInOrder(script,
                  {"File.fs == \"Macintosh\" && true", R"(ext === 'fbx' || ext === 'a\'b\\')",
                   "filter = " + utils::makeJSLiteral("Mesh \"x\":*.fbx;*.a'b\\,All files:*.*") + ";",
                   "File.saveDialog(", ", filter);"});
    // The trailing ", false);" of the open call must not appear in the save script.
    EXPECT_EQ(script.find(", false);"), std::string::npos);
}

TEST_F(DialogTest, CancelledOrBlankFileAnswersAreNone)
{
    // An empty answer, which the script returns on cancel, and a whitespace-only answer both give
    // no path.
    for (const char* blank : {"", " \n\t"}) {
        host.scripts().answer("wnOpenGeoDialog();", blank);
        EXPECT_FALSE(utils::fileSelectDialog(effect(), "Geometry", {"obj"}, "Select", false).has_value());
    }
}

TEST_F(DialogTest, WarningPutsTheSecondArgumentInTheTitle)
{
    host.scripts().answer("createWarningDialogWindow(uiStrings).show();", "");
    // The second argument becomes the window title, the first the warning text and the third the
    // button label.
    utils::showWarningDialog(effect(), "File exists.\nOverwrite?", "Export", "OK");
    expectInOrder(lastScript(),
                  {
                      "function createWarningDialogWindow(uiStrings) {\n",
                      "new Window('dialog', uiStrings.windowTitle)",
                      "'column'",
                      "'statictext'",
                      "uiStrings.warningText",
                      "status.characters = 40;",
                      "var standardRowHeight = 22;",
                      "var standardButtonBounds = [0, 0, 80, standardRowHeight]",
                      "'button', standardButtonBounds, uiStrings.closeButtonOkLabel, { name: 'cancel' }",
                      "return w;",
                      "var uiStrings = {",
                      "windowTitle: \"Export\",",
                      "warningText: " + utils::makeJSLiteral("File exists.\nOverwrite?") + ",",
                      "closeButtonOkLabel: \"OK\"",
                      "};\ncreateWarningDialogWindow(uiStrings).show();",
                  });
}

TEST_F(DialogTest, DialogsOfAnEffectRaiseScriptErrors)
{
    // No answer is registered for this script, so the engine fails it and the error reaches the
    // caller as JSScriptException.
    EXPECT_THROW(utils::showWarningDialog(effect(), "w", "t", "l"), ae::aegp::JSScriptException); // unknown script
}

} // namespace
