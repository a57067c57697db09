// A small kit of parser combinators over text. A parser either matches at the input's position,
// giving a value and the position after it, or returns nothing. Parsers hold no mutable state, so
// one parser may be shared and used from any thread.
//
// Positions are byte offsets into the UTF-8 text.
#pragma once

#include "utils/RecordText.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace utils {

// The whole text and the position of the next unread character. The text must outlive the parse.
struct ParserInput {
    std::string_view string;
    std::int32_t pos = 0;

    friend bool operator==(const ParserInput&, const ParserInput&) = default;
    std::string toString() const { return RecordText("Input").field("string", string).field("pos", pos).str(); }
};

// The value recognised and the position just after it.
template <class T>
struct ParserOutput {
    T parsed;
    std::int32_t pos = 0;

    std::string toString() const requires requires(const T& value) { toText(value); }
    {
        return RecordText("Output").field("parsed", parsed).field("pos", pos).str();
    }
};

template <class T>
class Parser {
public:
    using Value = T;
    virtual ~Parser() = default;
    virtual std::optional<ParserOutput<T>> parse(const ParserInput& input) const = 0;
};

template <class T>
using ParserRef = std::shared_ptr<const Parser<T>>;

// A parser made from a function; what the combinators below build.
template <class T>
class FunctionParser final : public Parser<T> {
public:
    using Function = std::function<std::optional<ParserOutput<T>>(const ParserInput&)>;
    explicit FunctionParser(Function function) : function_(std::move(function)) {}
    std::optional<ParserOutput<T>> parse(const ParserInput& input) const override { return function_(input); }

private:
    Function function_;
};

// One character that is among the accepted ones; the value is that character.
class TermIn final : public Parser<std::string> {
public:
    explicit TermIn(std::string accepted) : accepted_(std::move(accepted)) {}
    std::optional<ParserOutput<std::string>> parse(const ParserInput& input) const override;

private:
    std::string accepted_;
};

// A match of the expression that begins exactly at the position; the value is the matched text.
class RegexParser final : public Parser<std::string> {
public:
    explicit RegexParser(const std::string& pattern, bool ignoreCase = false);
    std::optional<ParserOutput<std::string>> parse(const ParserInput& input) const override;

private:
    std::regex regex_;
};

// The wrapped parser unchanged; in a sequence built with `then` its value is left out.
template <class T>
class DropParser final : public Parser<T> {
public:
    explicit DropParser(ParserRef<T> parser) : parser_(std::move(parser)) {}
    std::optional<ParserOutput<T>> parse(const ParserInput& input) const override { return parser_->parse(input); }

private:
    ParserRef<T> parser_;
};

// Consecutive matches of the element parser, as a list; an empty list when the first attempt fails.
// The element parser must consume at least one character whenever it matches.
template <class T>
class ZeroOrMore final : public Parser<std::vector<T>> {
public:
    explicit ZeroOrMore(ParserRef<T> element) : element_(std::move(element)) {}
    std::optional<ParserOutput<std::vector<T>>> parse(const ParserInput& input) const override
    {
        ParserOutput<std::vector<T>> result{{}, input.pos};
        while (auto match = element_->parse(ParserInput{input.string, result.pos})) {
            result.parsed.push_back(std::move(match->parsed));
            if (match->pos == result.pos) {
                break; // a match that consumes nothing would repeat for ever
            }
            result.pos = match->pos;
        }
        return result;
    }

private:
    ParserRef<T> element_;
};

// The first parser's match, else the second's at the same position.
template <class T>
class Or final : public Parser<T> {
public:
    Or(ParserRef<T> first, ParserRef<T> second) : first_(std::move(first)), second_(std::move(second)) {}
    std::optional<ParserOutput<T>> parse(const ParserInput& input) const override
    {
        if (auto match = first_->parse(input)) {
            return match;
        }
        return second_->parse(input);
    }

private:
    ParserRef<T> first_;
    ParserRef<T> second_;
};

template <class P>
inline constexpr bool isDropParser = false;
template <class T>
inline constexpr bool isDropParser<DropParser<T>> = true;
template <class T>
inline constexpr bool isDropParser<const DropParser<T>> = true;

template <class P>
concept AnyParser = requires
{
    typename std::remove_const_t<P>::Value;
}
&&std::derived_from<std::remove_const_t<P>, Parser<typename std::remove_const_t<P>::Value>>;

template <AnyParser P>
using ParserValue = typename std::remove_const_t<P>::Value;

template <AnyParser P>
std::shared_ptr<const DropParser<ParserValue<P>>> drop(std::shared_ptr<P> parser)
{
    return std::make_shared<const DropParser<ParserValue<P>>>(std::move(parser));
}

// The function applied to the parser's value, at the same end position.
template <AnyParser P, class F>
auto map(std::shared_ptr<P> parser, F function)
{
    using T = ParserValue<P>;
    using U = std::decay_t<std::invoke_result_t<F&, T>>;
    ParserRef<T> source = std::move(parser);
    return ParserRef<U>(std::make_shared<const FunctionParser<U>>(
        [source, function](const ParserInput& input) -> std::optional<ParserOutput<U>> {
            auto match = source->parse(input);
            if (!match) {
                return std::nullopt;
            }
            return ParserOutput<U>{function(std::move(match->parsed)), match->pos};
        }));
}

// The second parser from where the first ended. A dropped side leaves its value out: (parser, drop)
// gives the first value, (drop, parser) the second, two plain parsers the pair of both values, and
// two dropped parsers a dropped parser of the second value.
template <AnyParser P1, AnyParser P2>
auto then(std::shared_ptr<P1> first, std::shared_ptr<P2> second)
{
    using A = ParserValue<P1>;
    using B = ParserValue<P2>;
    ParserRef<A> a = std::move(first);
    ParserRef<B> b = std::move(second);
    const auto sequence = [a, b](const ParserInput& input, auto combine) {
        using R = decltype(combine(std::declval<A>(), std::declval<B>()));
        auto firstMatch = a->parse(input);
        if (!firstMatch) {
            return std::optional<ParserOutput<R>>();
        }
        auto secondMatch = b->parse(ParserInput{input.string, firstMatch->pos});
        if (!secondMatch) {
            return std::optional<ParserOutput<R>>();
        }
        return std::optional<ParserOutput<R>>(
            ParserOutput<R>{combine(std::move(firstMatch->parsed), std::move(secondMatch->parsed)), secondMatch->pos});
    };
    if constexpr (isDropParser<P1> && isDropParser<P2>) {
        auto both = std::make_shared<const FunctionParser<B>>(
            [sequence](const ParserInput& input) { return sequence(input, [](A&&, B&& y) { return std::move(y); }); });
        return drop(std::move(both));
    } else if constexpr (isDropParser<P2>) {
        return ParserRef<A>(std::make_shared<const FunctionParser<A>>(
            [sequence](const ParserInput& input) { return sequence(input, [](A&& x, B&&) { return std::move(x); }); }));
    } else if constexpr (isDropParser<P1>) {
        return ParserRef<B>(std::make_shared<const FunctionParser<B>>(
            [sequence](const ParserInput& input) { return sequence(input, [](A&&, B&& y) { return std::move(y); }); }));
    } else {
        using Pair = std::pair<A, B>;
        return ParserRef<Pair>(std::make_shared<const FunctionParser<Pair>>([sequence](const ParserInput& input) {
            return sequence(input, [](A&& x, B&& y) { return Pair(std::move(x), std::move(y)); });
        }));
    }
}

} // namespace utils
