// Argument options: defaults and the option-file reader.
#include "mw/model/HModelOptions.h"

#include "TextFiles.h"
#include "wn/Exceptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <locale>
#include <string>

namespace mw::model {
namespace {

constexpr std::uint64_t LAST_GROUP = 2;
constexpr std::uint64_t LAST_ACTIVATION_FUNCTION = 1;
constexpr std::uint64_t LAST_REGULARIZATION_FUNCTION = 3;

[[noreturn]] void throwInvalidFile()
{
    throw wn::exceptions::ModelLoadingException("invalid model options file");
}

// Every number is a whole whitespace-separated token, read the same whatever the process locale.
class TokenReader {
public:
    explicit TokenReader(std::istream& in) : in(in) {}

    std::string word()
    {
        std::string token;
        if (!(in >> token)) {
            throwInvalidFile();
        }
        return token;
    }

    std::uint64_t unsignedNumber()
    {
        const std::string token = word();
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (error != std::errc{} || end != token.data() + token.size()) {
            throwInvalidFile();
        }
        return value;
    }

    double realNumber()
    {
        const std::string token = word();
        double value = 0.0;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (error != std::errc{} || end != token.data() + token.size() || !std::isfinite(value)) {
            throwInvalidFile();
        }
        return value;
    }

private:
    std::istream& in;
};

// Codes and indices the solver has nothing to do with are refused here, before any solve.
bool solverCanUse(HModelOptions const& options)
{
    const std::size_t count = options.activationFunctions.size();
    const bool activationsKnown = std::ranges::all_of(
        options.activationFunctions, [](std::uint64_t code) { return code <= LAST_ACTIVATION_FUNCTION; });
    const bool termsKnown =
        std::ranges::all_of(options.regularizations, [count](RegularizationDescription const& term) {
            return term.firstArgument < count && term.secondArgument < count &&
                term.function <= LAST_REGULARIZATION_FUNCTION;
        });
    return activationsKnown && termsKnown;
}

} // namespace

HModelOptions::HModelOptions(std::uint64_t argumentsCount)
    : activationFunctions(argumentsCount, 0), argumentGroups(argumentsCount, 0)
{}

HModelOptions readHModelOptions(std::filesystem::path const& path)
{
    // A folder in place of the file is a file that cannot be read, as for the other face-data readers.
    std::ifstream file;
    if (!text::openTextFile(path, file)) {
        throw wn::exceptions::ModelLoadingException("failed to read model options file");
    }
    file.imbue(std::locale::classic());
    TokenReader tokens(file);

    const std::string header = tokens.word();
    const bool withGroups = header == HMODEL_OPTIONS_HEADER;
    if (!withGroups && header != HMODEL_OPTIONS_HEADER_LEGACY) {
        throwInvalidFile();
    }

    HModelOptions options;
    options.regularizationDivisor = tokens.realNumber();
    // The solvers divide every regularisation weight by it.
    if (!(options.regularizationDivisor > 0.0)) {
        throwInvalidFile();
    }
    // Counts come from the file: lists grow token by token, so a huge count fails at the file's end
    // instead of reserving memory.
    const std::uint64_t argumentsCount = tokens.unsignedNumber();
    for (std::uint64_t i = 0; i < argumentsCount; ++i) {
        options.activationFunctions.push_back(tokens.unsignedNumber());
    }
    if (withGroups) {
        for (std::uint64_t i = 0; i < argumentsCount; ++i) {
            const std::uint64_t group = tokens.unsignedNumber();
            if (group > LAST_GROUP) {
                throw wn::exceptions::ModelLoadingException("invalid HModel argument group index value");
            }
            options.argumentGroups.push_back(group);
        }
    } else {
        options.argumentGroups.assign(options.activationFunctions.size(), 0);
    }
    const std::uint64_t termsCount = tokens.unsignedNumber();
    for (std::uint64_t i = 0; i < termsCount; ++i) {
        RegularizationDescription term;
        term.firstArgument = tokens.unsignedNumber();
        term.secondArgument = tokens.unsignedNumber();
        term.function = tokens.unsignedNumber();
        term.weight = tokens.realNumber();
        options.regularizations.push_back(term);
    }
    if (!solverCanUse(options)) {
        throwInvalidFile();
    }
    return options;
}

} // namespace mw::model
