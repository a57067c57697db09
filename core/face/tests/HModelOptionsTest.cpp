// Argument options: defaults, good option files of both layouts, and damaged files.
#include "mw/model/HModelOptions.h"

#include "face_testing/TempFolder.h"
#include "wn/Exceptions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <locale>
#include <optional>
#include <string>
#include <vector>

namespace mw::model {
namespace {

std::filesystem::path writeFile(face_testing::TempFolder const& folder, std::string const& text)
{
    // A fixed name, so each call overwrites the previous case's file; binary mode keeps "\r\n"
    // bytes exactly as given.
    const auto path = folder.path() / "mf_mods0_options.dat";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

HModelOptions options(double divisor, std::vector<std::uint64_t> activations, std::vector<std::uint64_t> groups,
                      std::vector<RegularizationDescription> regularizations)
{
    // Built for the activation count, then every field is overwritten, so the defaults play no
    // part in the expected value.
    HModelOptions o(activations.size());
    o.regularizationDivisor = divisor;
    o.activationFunctions = std::move(activations);
    o.argumentGroups = std::move(groups);
    o.regularizations = std::move(regularizations);
    return o;
}

TEST(HModelOptions, DefaultsAreIdentityActivationsInTheMainGroupWithoutTerms)
{
    const HModelOptions defaults(3);
    // Every argument defaults to activation 0 and group 0, with no terms and a divisor of 60.
    EXPECT_EQ(defaults.activationFunctions, (std::vector<std::uint64_t>{0, 0, 0}));
    EXPECT_EQ(defaults.argumentGroups, (std::vector<std::uint64_t>{0, 0, 0}));
    EXPECT_TRUE(defaults.regularizations.empty());
    EXPECT_EQ(defaults.regularizationDivisor, 60.0);
}

TEST(HModelOptions, GoodFilesOfBothLayouts)
{
    struct Case {
        char const* name;
        std::string text;
        HModelOptions expected;
    };
    const std::vector<Case> cases = {
        {"current layout", "MFE4 45.5 3\n1 0 1\n0 2 1\n2\n0 0 2 0.25\n1 2 3 1e-3\n",
         options(45.5, {1, 0, 1}, {0, 2, 1}, {{0, 0, 0.0, 2, 0.25}, {1, 2, 0.0, 3, 0.001}})},
        {"older layout: no groups, the term count follows the activations", "MFE3 60 2 0 1 1 1 0 1 0.5",
         options(60.0, {0, 1}, {0, 0}, {{1, 0, 0.0, 1, 0.5}})},
        {"no terms", "MFE4 12 2 0 0 1 2 0", options(12.0, {0, 0}, {1, 2}, {})},
        {"no arguments", "MFE3 60 0 0", options(60.0, {}, {}, {})},
        {"any blanks between tokens, and tokens after the last term",
         "\tMFE4\r\n  2.5e1 1 0\n\n0 1   0 0 0 -7 trailing", options(25.0, {0}, {0}, {{0, 0, 0.0, 0, -7.0}})},
    };
    // One folder serves every case; writeFile overwrites the same path each time.
    face_testing::TempFolder folder;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readHModelOptions(writeFile(folder, c.text)), c.expected);
    }
}

TEST(HModelOptions, DamagedFilesAreRefusedWithTheirMessage)
{
    const std::string invalid = "invalid model options file";
    const std::string badGroup = "invalid HModel argument group index value";
    struct Case {
        char const* name;
        std::optional<std::string> text; // none: the file does not exist
        std::string message;
        bool folder = false; // a folder in place of the file
    };
    const std::vector<Case> cases = {
        {"missing file", std::nullopt, "failed to read model options file"},
        {"a folder of the file's name", std::nullopt, "failed to read model options file", true},
        {"empty file", "", invalid},
        {"unknown header", "MFE5 60 1 0 0 0", invalid},
        {"header only", "MFE4", invalid},
        {"group 3", "MFE4 60 2 0 0 0 3 0", badGroup},
        // Reported at once, before the later faults of the file.
        {"group 3 in a file that ends early", "MFE4 60 2 0 0 3", badGroup},
        {"group 3 beside an unknown activation", "MFE4 60 1 7 3 0", badGroup},
        {"ends inside the activations", "MFE4 60 3 0 1", invalid},
        {"ends inside the groups", "MFE4 60 2 0 1 0", invalid},
        {"ends before the term count", "MFE3 60 2 0 1", invalid},
        {"ends inside a term", "MFE4 60 1 0 0 2 0 0 1 0.5 0 0 1", invalid},
        {"a term without its weight", "MFE3 60 1 0 1 0 0 1", invalid},
        {"divisor not a number", "MFE4 sixty 1 0 0 0", invalid},
        {"divisor not finite", "MFE4 inf 1 0 0 0", invalid},
        // The solvers divide by it.
        {"divisor zero", "MFE4 0 1 0 0 0", invalid},
        {"divisor minus zero", "MFE4 -0 1 0 0 0", invalid},
        {"divisor negative", "MFE3 -25 1 0 0", invalid},
        {"divisor NaN", "MFE4 nan 1 0 0 0", invalid},
        {"count with a sign", "MFE4 60 -1 0 0 0", invalid},
        {"a count far beyond the file", "MFE4 60 18446744073709551615 0 0", invalid},
        {"a count beyond 64 bits", "MFE4 60 18446744073709551616 0 0 0", invalid},
        {"an index with a fraction", "MFE3 60 2 0 0 1 0.5 1 1 1", invalid},
        {"activation code 2", "MFE4 60 2 0 2 0 0 0", invalid},
        {"function code 4", "MFE4 60 2 0 0 0 0 1 0 1 4 1", invalid},
        {"first argument past the last", "MFE4 60 2 0 0 0 0 1 2 0 1 1", invalid},
        {"second argument past the last", "MFE3 60 2 0 0 1 1 2 1 1", invalid},
        {"a term with no arguments to refer to", "MFE3 60 0 1 0 0 1 1", invalid},
    };
    face_testing::TempFolder folder;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with no text points at a path that is never written.
        const auto path = c.text ? writeFile(folder, *c.text) : folder.path() / "absent_options.dat";
        // Creates a directory at the options path, so opening it as a file fails.
        if (c.folder) {
            std::filesystem::create_directories(path);
        }
        try {
            readHModelOptions(path);
            // Reached only when no exception was thrown; an exception of any other type escapes
            // and fails the test.
            ADD_FAILURE() << "read without error";
        } catch (wn::exceptions::ModelLoadingException const& e) {
            // The message must match exactly, so a fault that should be reported first cannot be
            // masked by a later one.
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

// Decimal commas and digit grouping in the process locale.
struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits separated by '.', so a locale-aware parse would take "1.250" as 1250
    // and want ',' as the decimal point.
    std::string do_grouping() const override { return "\3"; }
};

TEST(HModelOptions, NumbersAreReadTheSameWhateverTheProcessLocale)
{
    face_testing::TempFolder folder;
    const auto path = writeFile(folder, "MFE4 1.250 1 1 2 1 0 0 3 0.5");
    // Installs the comma locale process-wide and keeps the old one for restoring.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
    // Declared outside the check so the result can be compared after the locale is restored.
    HModelOptions read(0);
    EXPECT_NO_THROW(read = readHModelOptions(path));
    // Restored before the comparison, so later tests run under the previous locale whatever the
    // outcome.
    std::locale::global(previous);
    // "1.250" must read as 1.25 with the classic rules, not as the grouped 1250.
    EXPECT_EQ(read, options(1.25, {1}, {2}, {{0, 0, 0.0, 3, 0.5}}));
}

} // namespace
} // namespace mw::model
