// A precondition or mode check of a tracker: the operation its failure text names, the line number the
// text carries and the condition or contract text. Hosts match these texts whole, so the line numbers
// are fixed values of each tracker's table, not source lines.
#pragma once

namespace wn::detail::checks {

struct Check {
    char const* function;
    long line;
    char const* text;
};

// A check of `text` under the operation and line of `check`.
constexpr Check sameLine(Check const& check, char const* text)
{
    return {check.function, check.line, text};
}

// Throws the precondition failure of `check` (std::invalid_argument) unless `holds`.
void require(bool holds, Check const& check);
// Throws the contract failure of `check` (std::logic_error) unless `holds`.
void requireContract(bool holds, Check const& check);

} // namespace wn::detail::checks
