// A parser of INI text with nested sections ("[a]", "[[b]]", ...) and "#"/";" comments. Errors are
// thrown as std::runtime_error "<message> on line #<n>".
#pragma once

#include <istream>
#include <list>
#include <map>
#include <string>

namespace INI {

struct Level {
    std::map<std::string, std::string> values;
    std::map<std::string, Level> sections;
    std::list<std::map<std::string, std::string>::const_iterator> orderedValues;
    std::list<std::map<std::string, Level>::const_iterator> orderedSections;
    Level* parent = nullptr;
    std::size_t depth = 0;
};

class Parser {
public:
    // Parses the whole stream.
    explicit Parser(std::istream& input);
    Level const& top() const { return root; }

private:
    void parse(Level& level);
    [[noreturn]] void fail(char const* message) const;

    Level root;
    std::istream& input;
    std::string line;
    long lineNumber = 0;
};

} // namespace INI
