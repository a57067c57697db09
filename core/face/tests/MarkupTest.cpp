// Landmark and preset-pin markup files.
#include "face_testing/CommaDecimalLocale.h"
#include "face_testing/TempFolder.h"
#include "face_testing/TextFile.h"
#include "mw/geo/Markup.h"
#include "wn/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The mesh point count handed to the readers. Vertex indices must be below it: 100 is refused and
// 99 is read.
constexpr std::size_t POINTS = 100;

using Rows = std::vector<std::vector<std::string>>;

// Joins each row's fields with commas into lines. With finalLineFeed false the last line has no
// line feed, so both file endings can be read.
std::string join(Rows const& rows, bool finalLineFeed = true)
{
    std::string text;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t f = 0; f < rows[r].size(); ++f) {
            text += (f == 0 ? "" : ",") + rows[r][f];
        }
        if (r + 1 < rows.size() || finalLineFeed) {
            text += '\n';
        }
    }
    return text;
}

// Row r of a valid landmark file: group k has the points r + k, r + k + 1, r + k + 2, the weights 0, 1, 0
// and the landmark weight 0 (k even) or 1 (k odd).
Rows landmarkRows(std::size_t count = 68)
{
    // Each row has five groups of seven fields, 35 fields in all. Group k holds its three point
    // indices in fields 7k to 7k + 2, the barycentric weights in 7k + 3 to 7k + 5, and the
    // landmark weight in 7k + 6. The largest index, 67 + 4 + 2 = 73, stays below POINTS.
    Rows rows(count);
    for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t k = 0; k < 5; ++k) {
            for (std::size_t i = 0; i < 3; ++i) {
                rows[r].push_back(std::to_string(r + k + i));
            }
            rows[r].insert(rows[r].end(), {"0", "1", "0", k % 2 == 0 ? "0" : "1"});
        }
    }
    return rows;
}

// Row r of a valid preset-pin file: flag 0, the points r, r + 1, r + 2 with weights 0.5, 0.25, 0.25, and
// the view type r % 5.
Rows pinRows(std::size_t count = 28)
{
    // Fields: 0 is the flag, 1 to 3 the point indices, 4 to 6 the weights, and 7 onward the view
    // types. The largest index, 27 + 2 = 29, is below POINTS.
    Rows rows(count);
    for (std::size_t r = 0; r < count; ++r) {
        rows[r] = {"0",    std::to_string(r),    std::to_string(r + 1), std::to_string(r + 2), "0.5", "0.25",
                   "0.25", std::to_string(r % 5)};
    }
    return rows;
}

class Markup : public testing::Test {
protected:
    // Every write goes to the same path, replacing the previous file.
    std::filesystem::path write(std::string const& text)
    {
        return face_testing::writeTextFile(folder.path() / "markup", text);
    }

    // The failure text of reading the text with `read`, or nothing when it reads.
    template <class Read>
    std::optional<std::string> failure(std::string const& text, Read read)
    {
        const auto path = write(text);
        try {
            // Only ModelLoadingException is caught; any other exception leaves the test as a
            // failure.
            read(path, POINTS);
        } catch (wn::exceptions::ModelLoadingException const& error) {
            return std::string(error.what());
        }
        return std::nullopt;
    }

    std::optional<std::string> landmarksFailure(Rows const& rows)
    {
        return failure(join(rows), mw::geo::readLandmarksMarkup);
    }

    std::optional<std::string> pinsFailure(Rows const& rows) { return failure(join(rows), mw::geo::readPinsMarkup); }

    face_testing::TempFolder folder;
};

TEST_F(Markup, LandmarkFileReadsFiveWeightedSurfacePointsPerRow)
{
    Rows rows = landmarkRows();
    // Sets row 7's first group weights to 0.2, 0.3 and 0.5, which sum to 1, and its landmark
    // weight to 0.75.
    rows[7][3] = "0.2";
    rows[7][4] = "0.3";
    rows[7][5] = "0.5";
    rows[7][6] = "0.75";
    for (bool finalLineFeed : {true, false}) {
        const mw::geo::LandmarksMarkup markup = mw::geo::readLandmarksMarkup(write(join(rows, finalLineFeed)), POINTS);
        for (std::size_t k = 0; k < 5; ++k) {
            ASSERT_EQ(markup.points[k].size(), 68u);
            ASSERT_EQ(markup.weights[k].size(), 68u);
        }
        EXPECT_EQ(markup.points[0][7], (wn::geo::SurfacePoint{{0.2f, 0.3f, 0.5f}, {7, 8, 9}}));
        EXPECT_EQ(markup.weights[0][7], 0.75f);
        // Row 60 with k = 4 gives points 64, 65 and 66. Group 3 is odd, so its landmark weight is
        // 1; group 4 is even, so 0.
        EXPECT_EQ(markup.points[4][60], (wn::geo::SurfacePoint{{0.0f, 1.0f, 0.0f}, {64, 65, 66}}));
        EXPECT_EQ(markup.weights[3][60], 1.0f);
        EXPECT_EQ(markup.weights[4][60], 0.0f);
    }
}

TEST_F(Markup, LandmarkFileFailuresNameTheirCause)
{
    const std::string prefix = "failed to parse landmarks file: ";
    struct Case {
        char const* what;
        std::function<void(Rows&)> change;
        std::optional<std::string> expected;
    };
    // Changes row 10 only. Messages name each group's fields as half-open ranges: group 1's
    // indices are fields 7 to 9, reported as "7-10", and its weights 10 to 12 as "10-13".
    const auto set = [](std::size_t field, std::string value) { return [=](Rows& rows) { rows[10][field] = value; }; };
    // Writes group 1's three barycentric weights, fields 10 to 12.
    const auto weights = [](std::string a, std::string b, std::string c) {
        return [=](Rows& rows) { rows[10][10] = a, rows[10][11] = b, rows[10][12] = c; };
    };
    // As the cases show, a leading number is read and anything after it ignored ("12abc",
    // "0.5abc"). Weights about 5e-7 outside [0, 1] are still taken. 1e-50 is refused as not a
    // float. A NaN weight fails the sum check rather than the range check.
    const std::vector<Case> cases{
        {"67 rows", [](Rows& rows) { rows.pop_back(); }, "CSV file: illegal format"},
        {"69 rows", [](Rows& rows) { rows.push_back(rows.back()); }, "CSV file: illegal format"},
        {"row of 34 fields", [](Rows& rows) { rows[3].pop_back(); }, "CSV file: illegal format"},
        {"row of 36 fields", [](Rows& rows) { rows[3].push_back("0"); }, "CSV file: illegal format"},
        {"a line of a million commas", [](Rows& rows) { rows[3] = Rows::value_type(1000001); },
         "CSV file: illegal format"},
        {"empty line", [](Rows& rows) { rows[3] = {""}; }, "CSV file: illegal format"},
        {"first index", set(1, "x"), "fields 0-3 must be integers"},
        {"second group index", set(8, "x"), "fields 7-10 must be integers"},
        {"empty index", set(9, ""), "fields 7-10 must be integers"},
        {"first weight", set(4, "x"), "fields 3-6 must be numbers"},
        {"second group weight", set(12, "y"), "fields 10-13 must be numbers"},
        {"weight out of float range", set(12, "1e-50"), "fields 10-13 must be numbers"},
        {"landmark weight", set(6, "z"), "field 6 must be number"},
        {"last landmark weight", set(34, "z"), "field 34 must be number"},
        {"index equal to the point count", set(7, "100"), "vertex indices is out of range"},
        {"negative index", set(7, "-1"), "vertex indices is out of range"},
        {"index one below the point count", set(7, "99"), std::nullopt},
        {"index with blanks and a tail", set(7, " 12abc"), std::nullopt},
        {"weights 0.2 0.3 0.5", weights("0.2", "0.3", "0.5"), std::nullopt},
        {"weights 0.2 0.3 0.6", weights("0.2", "0.3", "0.6"), "illegal barycentric coordinates"},
        {"weight 1.0000005", weights("1.0000005", "0", "0"), std::nullopt},
        {"weight -0.0000005", weights("-0.0000005", "1", "0"), std::nullopt},
        {"weight 1.1", weights("1.1", "0", "-0.1"), "barycentric coordinate is out of range"},
        {"weight -0.1", weights("0.6", "0.5", "-0.1"), "barycentric coordinate is out of range"},
        {"weight nan", weights("nan", "0.5", "0.5"), "illegal barycentric coordinates"},
        {"weights with tails", weights("0.5abc", " 0.25", "0.25;"), std::nullopt},
        {"landmark weight 1.5", set(13, "1.5"), "illegal weight value"},
        {"landmark weight -0.1", set(13, "-0.1"), "illegal weight value"},
        {"landmark weight 0", set(13, "0"), std::nullopt},
        {"landmark weight 1", set(13, "1"), std::nullopt},
    };
    for (Case const& c : cases) {
        Rows rows = landmarkRows();
        c.change(rows);
        // No expected text means the file must read; otherwise the reader's prefix comes before
        // the cause.
        const auto expected = c.expected ? std::optional(prefix + *c.expected) : std::nullopt;
        EXPECT_EQ(landmarksFailure(rows), expected) << c.what;
    }
}

TEST_F(Markup, MissingFilesFailToOpen)
{
    // The file written is "markup", but the reader is given "x", which does not exist. The last
    // call is given the folder itself.
    EXPECT_EQ(failure("", [&](auto const&, std::size_t n) { mw::geo::readLandmarksMarkup(folder.path() / "x", n); }),
              "failed to parse landmarks file: failed to open file");
    EXPECT_EQ(failure("", [&](auto const&, std::size_t n) { mw::geo::readPinsMarkup(folder.path() / "x", n); }),
              "failed to parse presetpins file: failed to open file");
    EXPECT_EQ(failure("", [&](auto const&, std::size_t n) { mw::geo::readPinsMarkup(folder.path(), n); }),
              "failed to parse presetpins file: failed to open file");
}

TEST_F(Markup, NumbersReadTheSameUnderADecimalCommaLocale)
{
    // CommaDecimalLocale makes the comma the decimal separator while it lives. Without a way to
    // build that locale the test is skipped.
    const face_testing::CommaDecimalLocale locale;
    if (!locale.active()) {
        GTEST_SKIP() << "no localedef on this machine";
    }
    Rows rows = landmarkRows();
    rows[0][3] = "0.2";
    rows[0][4] = "0.3";
    rows[0][5] = "0.5";
    const auto markup = mw::geo::readLandmarksMarkup(write(join(rows)), POINTS);
    EXPECT_EQ(markup.points[0][0].bar, glm::vec3(0.2f, 0.3f, 0.5f));
    // A comma is a field separator here, never a decimal point.
    EXPECT_EQ(mw::geo::readPinsMarkup(write(join(pinRows())), POINTS).pins[3].point.bar, glm::vec3(0.5f, 0.25f, 0.25f));
}

TEST_F(Markup, PresetPinRowsGiveFlagSurfacePointAndViewTypes)
{
    Rows rows = pinRows();
    // Row 2 has flag 1 and three view types, 3, 0 and 3, in fields 7 to 9.
    rows[2] = {"1", "0", "1", "2", "0.5", "0.25", "0.25", "3", "0", "3"};
    rows[5].resize(7); // no view type
    // A flag of 2 is read as set. Row 7's " 0x" reads as 0, its blank and tail ignored.
    rows[6][0] = "2";
    rows[7][0] = " 0x";
    const mw::geo::PinsMarkup markup = mw::geo::readPinsMarkup(write(join(rows)), POINTS);
    ASSERT_EQ(markup.pins.size(), 28u);
    EXPECT_EQ(markup.pins[2].point, (wn::geo::SurfacePoint{{0.5f, 0.25f, 0.25f}, {0, 1, 2}}));
    EXPECT_EQ(markup.pins[11].point, (wn::geo::SurfacePoint{{0.5f, 0.25f, 0.25f}, {11, 12, 13}}));
    std::vector<bool> flags;
    for (auto const& pin : markup.pins) {
        flags.push_back(pin.flag);
    }
    std::vector<bool> expectedFlags(28, false);
    expectedFlags[2] = expectedFlags[6] = true;
    EXPECT_EQ(flags, expectedFlags);

    // Every row r names view type r % 5, except rows 2 (3, 0, 3) and 5 (none).
    std::array<std::vector<std::uint64_t>, 5> expected;
    for (std::uint64_t r = 0; r < 28; ++r) {
        if (r == 2) {
            expected[3].insert(expected[3].end(), {2, 2});
            expected[0].push_back(2);
        } else if (r != 5) {
            expected[r % 5].push_back(r);
        }
    }
    EXPECT_EQ(markup.viewTypePins, expected);
}

TEST_F(Markup, PresetPinFileFailuresNameTheirCause)
{
    const std::string prefix = "failed to parse presetpins file: ";
    struct Case {
        char const* what;
        std::function<void(Rows&)> change;
        std::optional<std::string> expected;
    };
    // Changes row 4 only.
    const auto set = [](std::size_t field, std::string value) { return [=](Rows& rows) { rows[4][field] = value; }; };
    const std::vector<Case> cases{
        {"27 rows", [](Rows& rows) { rows.pop_back(); }, "CSV file: illegal format"},
        {"29 rows", [](Rows& rows) { rows.push_back(rows.back()); }, "CSV file: illegal format"},
        {"row without a whole surface point", [](Rows& rows) { rows[4].resize(6); }, "CSV file: illegal format"},
        {"empty line", [](Rows& rows) { rows[4] = {""}; }, "CSV file: illegal format"},
        {"flag", set(0, "x"), "field 0 must be 0 or 1"},
        {"index", set(1, "x"), "fields 1-4 must be integers"},
        {"index out of range", set(3, "100"), "vertex indices is out of range"},
        {"weight", set(6, "x"), "fields 4-7 must be numbers"},
        {"weights not summing to 1", set(6, "0.5"), "illegal barycentric coordinates"},
        {"view type", set(7, "x"), "field 7 must be an integer"},
        {"later view type",
         [](Rows& rows) {
             // Field 8 holds a valid view type and field 9 is empty, so the error names field 9.
             rows[4].insert(rows[4].end(), {"1", ""});
         },
         "field 9 must be an integer"},
        {"view type 5", set(7, "5"), "illegal view type index value"},
        {"view type 4", set(7, "4"), std::nullopt},
        // Fields are counted as the line is split: a row longer than any markup is refused there.
        {"64 view types", [](Rows& rows) { rows[4].resize(7 + 64, "3"); }, std::nullopt},
        {"65 view types", [](Rows& rows) { rows[4].resize(7 + 65, "3"); }, "CSV file: illegal format"},
        {"a line of a million commas", [](Rows& rows) { rows[4] = Rows::value_type(1000001); },
         "CSV file: illegal format"},
    };
    for (Case const& c : cases) {
        Rows rows = pinRows();
        c.change(rows);
        const auto expected = c.expected ? std::optional(prefix + *c.expected) : std::nullopt;
        EXPECT_EQ(pinsFailure(rows), expected) << c.what;
    }
}

} // namespace
