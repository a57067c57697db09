// The parser kit and the update-notes markup.
#include "utils/HtmlGrammar.h"
#include "utils/Parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using utils::ParserInput;

// Wraps the text and start position into a ParserInput; the result tests as true on a match and
// holds parsed and pos, the position after the match.
template <class P>
auto parseAt(const P& parser, std::string_view text, std::int32_t pos = 0)
{
    return parser->parse(ParserInput{text, pos});
}

// Parses the markup and renders the tree with prettyPrintImpl, passing 0 as its second argument,
// which is the text the markup tests compare.
std::string pretty(std::string_view markup)
{
    return utils::prettyPrintImpl(utils::HtmlGrammar::parse(markup), 0);
}

TEST(ParserKit, TermInTakesOneAcceptedCharacter)
{
    const auto term = std::make_shared<const utils::TermIn>("<>");
    // TermIn takes exactly one character from its set at the position: at 1 it takes '>' and moves
    // to 2, at 0 the 'a' is not in the set, and at the end there is nothing to take.
    const auto match = parseAt(term, "a>", 1);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->parsed, ">");
    EXPECT_EQ(match->pos, 2);
    EXPECT_FALSE(parseAt(term, "a>", 0));
    EXPECT_FALSE(parseAt(term, "a>", 2)); // at the end
    EXPECT_FALSE(parseAt(term, ""));
}

TEST(ParserKit, RegexMatchesOnlyAtThePosition)
{
    const auto digits = std::make_shared<const utils::RegexParser>("[0-9]+");
    // The regex must match starting at pos, so the digits further on at index 2 do not count.
    EXPECT_FALSE(parseAt(digits, "ab12")); // a later match is rejected
    const auto match = parseAt(digits, "ab12c", 2);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->parsed, "12");
    EXPECT_EQ(match->pos, 4);

    const auto optionalSpace = std::make_shared<const utils::RegexParser>("\\s*");
    // A pattern that can match nothing succeeds with an empty match and leaves pos where it was.
    const auto empty = parseAt(optionalSpace, "x");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->pos, 0);

    const auto caseless = std::make_shared<const utils::RegexParser>("li", true);
    // The second constructor argument turns on case-insensitive matching.
    EXPECT_TRUE(parseAt(caseless, "Li"));
}

TEST(ParserKit, ZeroOrMoreAndOr)
{
    const auto a = std::make_shared<const utils::RegexParser>("a");
    const auto ab = std::make_shared<const utils::RegexParser>("ab");
    const auto never = std::make_shared<const utils::RegexParser>("z");

    // ZeroOrMore does not fail on no match; it returns an empty list at the start position.
    const auto none = parseAt(std::make_shared<const utils::ZeroOrMore<std::string>>(never), "abc", 1);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->parsed.empty());
    EXPECT_EQ(none->pos, 1);

    const auto many = parseAt(std::make_shared<const utils::ZeroOrMore<std::string>>(a), "aaab");
    ASSERT_TRUE(many);
    EXPECT_EQ(many->parsed.size(), 3u);
    EXPECT_EQ(many->pos, 3);

    // Or is ordered, not longest-match: the first alternative that succeeds wins even though the
    // second would consume more.
    const auto firstWins = parseAt(std::make_shared<const utils::Or<std::string>>(a, ab), "ab");
    ASSERT_TRUE(firstWins);
    EXPECT_EQ(firstWins->parsed, "a");
    const auto second = parseAt(std::make_shared<const utils::Or<std::string>>(never, ab), "ab");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->parsed, "ab");
    EXPECT_FALSE(parseAt(std::make_shared<const utils::Or<std::string>>(never, never), "ab"));
}

TEST(ParserKit, ThenKeepsTheValuesThatAreNotDropped)
{
    const auto word = std::make_shared<const utils::RegexParser>("[a-z]+");
    const auto number = std::make_shared<const utils::RegexParser>("[0-9]+");
    const auto eq = std::make_shared<const utils::TermIn>("=");

    // drop discards the '=' so then pairs only the word and the number; the parse stops at 4,
    // leaving ';' unread.
    const auto pair = parseAt(utils::then(utils::then(word, utils::drop(eq)), number), "x=12;");
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->parsed, (std::pair<std::string, std::string>("x", "12")));
    EXPECT_EQ(pair->pos, 4);

    // With its left side dropped, then yields the right side's value alone rather than a pair.
    const auto valueOnly = parseAt(utils::then(utils::drop(word), utils::then(utils::drop(eq), number)), "x=12");
    ASSERT_TRUE(valueOnly);
    EXPECT_EQ(valueOnly->parsed, "12");

    const auto mapped = parseAt(utils::map(number, [](std::string digits) { return std::stoi(digits) * 2; }), "21");
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->parsed, 42);

    // then fails as a whole when either of its parts fails.
    EXPECT_FALSE(parseAt(utils::then(word, number), "x=12")); // the second part fails
    EXPECT_FALSE(parseAt(utils::then(number, word), "x12")); // the first part fails
}

TEST(ParserKit, TextForms)
{
    EXPECT_EQ((ParserInput{"abc", 1}.toString()), "Input(string=abc, pos=1)");
    EXPECT_EQ((utils::ParserOutput<std::string>{"ab", 2}.toString()), "Output(parsed=ab, pos=2)");
}

TEST(HtmlGrammar, RendersTheUpdateNotes)
{
    const std::string compact = "<h3>New in this version</h3><ul><li>Faster tracking</li><li>Fixed export</li></ul>";
    const utils::HtmlRoot root = utils::HtmlGrammar::parse(compact);
    ASSERT_EQ(root.children().size(), 2u);
    EXPECT_EQ(root.children()[0]->kind(), utils::HtmlNode::Kind::H3);
    ASSERT_EQ(root.children()[1]->kind(), utils::HtmlNode::Kind::Ul);
    EXPECT_EQ(root.children()[1]->children().size(), 2u);
    // The h3 renders as its text and a newline, and each li inside the ul as ' * ', its text and a
    // newline.
    EXPECT_EQ(pretty(compact), "New in this version\n * Faster tracking\n * Fixed export\n");

    const std::string indented =
        "<h3>New in this version</h3>\n<ul>\n  <li>Faster tracking</li>\n  <li>Fixed export</li>\n</ul>\n";
    // Whitespace between tags is ignored, so the indented markup renders the same.
    EXPECT_EQ(pretty(indented), "New in this version\n * Faster tracking\n * Fixed export\n");
}

TEST(HtmlGrammar, PrintsTextAndWhitespace)
{
    struct Case {
        const char* markup;
        const char* text;
    };
    // Leading blanks of a text run are trimmed and the rest kept verbatim, all-whitespace input
    // renders nothing, an li outside a ul lacks the leading space, a nested list prints inline
    // after its item's text, and entities are not decoded.
    const Case cases[] = {
        {"", ""},
        {" \t\n ", ""},
        {"  plain text, kept\nas is ", "plain text, kept\nas is "},
        {"<ul><li> Fixed export </li></ul>", " * Fixed export \n"},
        {"<li> Fixed export </li>", "* Fixed export \n"},
        {"<ul><li>A<ul><li>B</li></ul></li></ul>", " * A  * B\n\n"},
        {"a &amp; b", "a &amp; b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pretty(c.markup), c.text) << c.markup;
    }
    EXPECT_TRUE(utils::HtmlGrammar::parse("  ").children().empty());
}

TEST(HtmlGrammar, TagSpellings)
{
    struct Case {
        const char* markup;
        const char* text;
    };
    // Where parsing meets something outside the grammar, the output keeps only what was parsed
    // before it, which is empty when the failure lies inside the first element.
    const Case cases[] = {
        {"< H3 >Title</ h3 >", "Title\n"}, // name in either case, blanks inside the brackets
        {"<lI>item</Li>", "* item\n"},
        {"<h3>Title< /h3>", ""}, // a blank between "<" and "/" closes nothing
        {"A<br/>B", "A\nB"},
        {"A< BR />B", "A\nB"},
        {"A<br>B", "A"}, // a break without its slash ends the parse
        {"A<br/ >B", "A"},
        {"Hello<p>x</p>", "Hello"}, // a tag outside the grammar
        {"<h3 id=\"x\">T</h3>", ""}, // attributes
        {"<h3>T</li>", ""}, // a closing tag of another element
        {"A/B", "A"}, // a slash ends a text run
        {"<ul><li>A/B</li></ul>after", ""}, // ... and inside an item fails the item and its list
        {"x>y", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pretty(c.markup), c.text) << c.markup;
    }
}

TEST(HtmlGrammar, LongAndDeepMarkupEndsWithoutExhaustingTheStack)
{
    const std::string longText(1 << 20, 'a');
    // A run of about a million characters must parse and print whole without exhausting the stack.
    EXPECT_EQ(pretty(longText).size(), longText.size());

    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<ul>";
    // A hundred thousand unclosed ul tags fail to parse and leave only the text before them; the
    // point is that this failure returns rather than overflowing the stack.
    EXPECT_EQ(pretty("before" + deep), "before");

    std::string nested = "x";
    for (int i = 0; i < 10; ++i)
        nested = "<ul><li>" + nested + "</li></ul>";
    // Ten levels of properly nested lists still parse, and the innermost item appears in the
    // output.
    EXPECT_NE(pretty(nested).find("* x"), std::string::npos);
}

} // namespace
