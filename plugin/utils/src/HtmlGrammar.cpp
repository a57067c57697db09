// The update-notes grammar built from the parser kit, and the plain-text rendering of its tree.
#include "utils/HtmlGrammar.h"

#include "utils/Parser.h"

namespace utils {
namespace {

using NodeParser = ParserRef<HtmlNodeRef>;

// Counts the elements currently open on this thread, so that deeply nested markup ends the parse
// instead of the stack.
thread_local int openElements = 0;

// Builds its parsers once, in the constructor. The element parsers capture this and call html()
// only at parse time, so nodes_ may still be empty while they are built. The object must stay
// where it was made, which the static instance in grammar() ensures.
class Grammar {
public:
    Grammar()
    {
        const auto ws = std::make_shared<const RegexParser>("\\s+");
        const auto text = std::make_shared<const RegexParser>("[^<>\\/]+");

        const NodeParser h3 =
            containerTag("h3", [](auto children) { return std::make_shared<const HtmlH3>(std::move(children)); });
        const NodeParser ul =
            containerTag("ul", [](auto children) { return std::make_shared<const HtmlUl>(std::move(children)); });
        const NodeParser li =
            containerTag("li", [](auto children) { return std::make_shared<const HtmlLi>(std::move(children)); });
        const NodeParser br = nonContainerTag("br");
        const NodeParser whitespace = map(ws, [](std::string) { return HtmlNodeRef(); });
        const NodeParser textRun =
            map(text, [](std::string run) { return HtmlNodeRef(std::make_shared<const HtmlText>(std::move(run))); });

        // The right fold nests the choices as Or(h3, Or(ul, ... Or(whitespace, textRun))), keeping
        // the listed order from outermost to innermost.
        const auto alternatives = {h3, ul, li, br, whitespace, textRun};
        NodeParser node = *(std::rbegin(alternatives));
        for (auto it = std::next(std::rbegin(alternatives)); it != std::rend(alternatives); ++it) {
            node = std::make_shared<const Or<HtmlNodeRef>>(*it, node);
        }
        // Matches any number of nodes in a row; this is the parser that html() and every element's
        // content run.
        nodes_ = std::make_shared<const ZeroOrMore<HtmlNodeRef>>(node);
    }

    // The node sequence: whitespace yields no node and is left out of the list.
    std::optional<ParserOutput<std::vector<HtmlNodeRef>>> html(const ParserInput& input) const
    {
        auto result = nodes_->parse(input);
        // Whitespace runs map to null nodes, and erasing them leaves only real nodes as children.
        std::erase(result->parsed, nullptr);
        return result;
    }

private:
    // Tag names match case-insensitively, so <H3> and <h3> are the same element.
    std::shared_ptr<const RegexParser> tagName(const char* name) const
    {
        return std::make_shared<const RegexParser>(name, true);
    }

    template <class Make>
    NodeParser containerTag(const char* name, Make make) const
    {
        const auto tag = tagName(name);
        // Opening tags allow whitespace around the name, as in "< li >", but closing tags need "/"
        // straight after "<".
        const auto open = then(then(then(then(drop(lt_), drop(ows_)), drop(tag)), drop(ows_)), drop(gt_));
        const auto close =
            then(then(then(then(then(drop(lt_), drop(slash_)), drop(ows_)), drop(tag)), drop(ows_)), drop(gt_));
        const auto content = std::make_shared<const FunctionParser<std::vector<HtmlNodeRef>>>(
            [this](const ParserInput& input) { return html(input); });
        const auto element = map(then(then(open, content), close), [make](std::vector<HtmlNodeRef> children) {
            return HtmlNodeRef(make(std::move(children)));
        });
        // The guard counts the elements open on this thread. At maxNesting the element fails
        // instead of recursing, and the Close destructor undoes the count whether the parse
        // returns or throws.
        return std::make_shared<const FunctionParser<HtmlNodeRef>>(
            [element](const ParserInput& input) -> std::optional<ParserOutput<HtmlNodeRef>> {
                if (openElements >= HtmlGrammar::maxNesting) {
                    return std::nullopt;
                }
                ++openElements;
                struct Close {
                    ~Close() { --openElements; }
                } closeOnExit;
                return element->parse(input);
            });
    }

    NodeParser nonContainerTag(const char* name) const
    {
        const auto tag = tagName(name);
        // Only the self-closing form matches: "<br/>" or "< br />" do, but "<br>" does not.
        const auto element =
            then(then(then(then(then(drop(lt_), drop(ows_)), drop(tag)), drop(ows_)), drop(slash_)), drop(gt_));
        return map(element, [](std::string) { return HtmlNodeRef(std::make_shared<const HtmlBr>()); });
    }

    std::shared_ptr<const TermIn> lt_ = std::make_shared<const TermIn>("<");
    std::shared_ptr<const TermIn> slash_ = std::make_shared<const TermIn>("/");
    std::shared_ptr<const TermIn> gt_ = std::make_shared<const TermIn>(">");
    std::shared_ptr<const RegexParser> ows_ = std::make_shared<const RegexParser>("\\s*");
    ParserRef<std::vector<HtmlNodeRef>> nodes_;
};

const Grammar& grammar()
{
    // A function-local static is built once even under concurrent first calls, and it never moves,
    // which the captured this needs.
    static const Grammar instance;
    return instance;
}

std::string printChildren(const HtmlNode& node, std::int32_t depth)
{
    std::string text;
    for (const HtmlNodeRef& child : node.children()) {
        text += prettyPrintImpl(*child, depth);
    }
    return text;
}

} // namespace

HtmlRoot HtmlGrammar::parse(std::string_view text)
{
    auto nodes = grammar().html(ParserInput{text, 0});
    return HtmlRoot(std::move(nodes->parsed));
}

// Ul raises the depth for its items and Li indents by that depth, so <ul><li>a</li></ul> prints "
// * a" and a newline. A list nested in an item indents by two spaces, and H3 text ends with a
// newline.
std::string prettyPrintImpl(const HtmlNode& node, std::int32_t depth)
{
    switch (node.kind()) {
    case HtmlNode::Kind::Root:
        return printChildren(node, depth);
    case HtmlNode::Kind::H3:
        return printChildren(node, depth) + "\n";
    case HtmlNode::Kind::Ul:
        return printChildren(node, depth + 1);
    case HtmlNode::Kind::Li:
        return std::string(static_cast<std::size_t>(std::max(depth, 0)), ' ') + "* " + printChildren(node, depth) +
            "\n";
    case HtmlNode::Kind::Br:
        return "\n";
    case HtmlNode::Kind::Text:
        // The kind tag marks the node as an HtmlText, which makes this downcast valid.
        return static_cast<const HtmlText&>(node).text();
    }
    // Reached only for a kind value outside the listed cases.
    return {};
}

} // namespace utils
