// The markup of update notes (headings, bulleted lists, items, line breaks and plain text), its
// parser and its plain-text rendering.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

class HtmlNode;
using HtmlNodeRef = std::shared_ptr<const HtmlNode>;

// A node of the markup tree; the kinds are closed.
class HtmlNode {
public:
    enum class Kind { Root, H3, Ul, Li, Br, Text };

    virtual ~HtmlNode() = default;
    Kind kind() const { return kind_; }
    const std::vector<HtmlNodeRef>& children() const { return children_; }

protected:
    HtmlNode(Kind kind, std::vector<HtmlNodeRef> children) : kind_(kind), children_(std::move(children)) {}

private:
    Kind kind_;
    std::vector<HtmlNodeRef> children_;
};

// The whole parsed text.
class HtmlRoot final : public HtmlNode {
public:
    explicit HtmlRoot(std::vector<HtmlNodeRef> children = {}) : HtmlNode(Kind::Root, std::move(children)) {}
};

class HtmlH3 final : public HtmlNode {
public:
    explicit HtmlH3(std::vector<HtmlNodeRef> children = {}) : HtmlNode(Kind::H3, std::move(children)) {}
};

class HtmlUl final : public HtmlNode {
public:
    explicit HtmlUl(std::vector<HtmlNodeRef> children = {}) : HtmlNode(Kind::Ul, std::move(children)) {}
};

class HtmlLi final : public HtmlNode {
public:
    explicit HtmlLi(std::vector<HtmlNodeRef> children = {}) : HtmlNode(Kind::Li, std::move(children)) {}
};

class HtmlBr final : public HtmlNode {
public:
    HtmlBr() : HtmlNode(Kind::Br, {}) {}
};

// A run of text, character for character as written (references are not decoded).
class HtmlText final : public HtmlNode {
public:
    explicit HtmlText(std::string text) : HtmlNode(Kind::Text, {}), text_(std::move(text)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

class HtmlGrammar {
public:
    // The nodes recognised from the start of the text, up to the first place where nothing of the
    // grammar matches; the rest is left out. Never fails. Elements nested deeper than
    // `maxNesting` count as unreadable markup.
    static HtmlRoot parse(std::string_view text);

    static constexpr int maxNesting = 32;
};

// The node's plain text: headings end with a line feed, each item is "<depth blanks>* " and its
// content and a line feed, a list renders its content one level deeper, a line break is a line feed.
std::string prettyPrintImpl(const HtmlNode& node, std::int32_t depth);

} // namespace utils
