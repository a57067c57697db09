// Landmark and preset-pin markup files: rows of comma-separated surface points.
#include "mw/geo/Markup.h"

#include "TextFiles.h"
#include "logging/Logging.h"
#include "wn/Exceptions.h"

#include <cmath>
#include <optional>
#include <string>

namespace mw::geo {

namespace {

// A landmarks file has exactly 68 rows of 35 fields each.
constexpr std::size_t LANDMARK_ROWS = 68;
// For each entry of `markup.points`, a row takes seven fields: six surface point fields and then
// one weight.
constexpr std::size_t LANDMARK_FIELDS = 35;
// A pins file has exactly 28 rows.
constexpr std::size_t PIN_ROWS = 28;
constexpr std::size_t SURFACE_POINT_FIELDS = 6;
constexpr std::size_t VIEW_TYPES = 5;
// A pin row names its view types after the flag and the surface point; a row may repeat one, but a row
// longer than this is no markup.
constexpr std::size_t PIN_MAX_FIELDS = 1 + SURFACE_POINT_FIELDS + 64;
// The three barycentric weights must sum to 1 within this amount.
constexpr float BARYCENTRIC_TOLERANCE = 0.000001f;
// Each barycentric weight may lie outside [0, 1] by at most 0.000001.
constexpr float LOWEST_WEIGHT = -0.000001f;
constexpr float HIGHEST_WEIGHT = 1.000001f;

using Row = std::vector<std::string>;
using TokenTable = std::vector<Row>;

[[noreturn]] void throwMarkupException(std::string const& message, std::string const& markupName)
{
    // The same text is both logged and carried by the exception.
    std::string text = "failed to parse " + markupName + " file: " + message;
    WN_LOG_WARN << text;
    throw wn::exceptions::ModelLoadingException(std::move(text));
}

// The rows of the file; a final line feed adds no row. A row of more than `maxFields` fields, of another
// length than an expected field count, or past the expected row count fails at once; fewer rows than
// expected fail at the end.
TokenTable readTokens(std::filesystem::path const& path, std::string const& markupName, std::size_t rows,
                      std::size_t maxFields, std::optional<std::size_t> fields)
{
    std::ifstream file;
    if (!text::openTextFile(path, file)) {
        throwMarkupException("failed to open file", markupName);
    }
    TokenTable table;
    std::string line;
    // getline drops the final line feed, so it adds no row. An empty line in the middle is one
    // empty field: it fails a fixed field count at once, and pins reject it later as too short.
    while (std::getline(file, line)) {
        std::optional<Row> row = text::splitAtCommas(line, maxFields);
        // Reaching `rows` before another line is read means the file has too many rows, which is
        // refused without reading further.
        if (!row || (fields && row->size() != *fields) || table.size() == rows) {
            throwMarkupException("CSV file: illegal format", markupName);
        }
        table.push_back(std::move(*row));
    }
    if (table.size() != rows) {
        throwMarkupException("CSV file: illegal format", markupName);
    }
    return table;
}

std::string fieldRange(std::size_t first)
{
    return "fields " + std::to_string(first) + "-" + std::to_string(first + 3);
}

struct SurfacePointParser {
    std::string markupName;
    // A pointsCount of 0 makes every vertex index out of range.
    std::uint64_t pointsCount = 0;

    // Three point indices then three barycentric weights, from fields[position]; moves position past them.
    wn::geo::SurfacePoint parse(Row const& fields, std::size_t& position) const
    {
        wn::geo::SurfacePoint point;
        for (int i = 0; i < 3; ++i) {
            // Fields are indexed without a bounds check, so callers must make sure `fields` holds
            // position + 6 entries. Landmark rows have a fixed length, and pin rows are checked
            // first.
            const auto index = text::parseUnsigned(fields[position + i]);
            if (!index) {
                throwMarkupException(fieldRange(position) + " must be integers", markupName);
            }
            if (*index >= pointsCount) {
                throwMarkupException("vertex indices is out of range", markupName);
            }
            point.pointIds[i] = static_cast<std::uint32_t>(*index);
        }
        position += 3;
        for (int i = 0; i < 3; ++i) {
            const auto weight = text::parseFloat(fields[position + i]);
            if (!weight) {
                throwMarkupException(fieldRange(position) + " must be numbers", markupName);
            }
            // A NaN weight passes both of these comparisons, but the sum check below refuses it.
            if (*weight < LOWEST_WEIGHT || *weight > HIGHEST_WEIGHT) {
                throwMarkupException("barycentric coordinate is out of range", markupName);
            }
            point.bar[i] = *weight;
        }
        position += 3;
        // Example: weights 0.2, 0.3, 0.5 give a deviation near 0 and pass; weights 0.2, 0.3, 0.6
        // give 0.1 and fail. The negated test also fails on NaN.
        const float deviation = (point.bar[1] + point.bar[0]) + point.bar[2] - 1.0f;
        if (!(std::fabs(deviation) < BARYCENTRIC_TOLERANCE)) {
            throwMarkupException("illegal barycentric coordinates", markupName);
        }
        return point;
    }
};

} // namespace

LandmarksMarkup readLandmarksMarkup(std::filesystem::path const& path, std::size_t pointsCount)
{
    WN_LOG_DEBUG << "reading landmarks markup from " << text::quoted(path);
    const std::string markupName = "landmarks";
    const TokenTable table = readTokens(path, markupName, LANDMARK_ROWS, LANDMARK_FIELDS, LANDMARK_FIELDS);
    const SurfacePointParser parser{markupName, pointsCount};
    LandmarksMarkup markup;
    for (Row const& row : table) {
        std::size_t position = 0;
        // Each row adds one surface point and one weight to every entry of `markup.points` and
        // `markup.weights`, so all of them end with one value per row.
        for (std::size_t k = 0; k < markup.points.size(); ++k) {
            markup.points[k].push_back(parser.parse(row, position));
            const auto weight = text::parseFloat(row[position]);
            if (!weight) {
                throwMarkupException("field " + std::to_string(position) + " must be number", markupName);
            }
            // Unlike the barycentric weights, this weight has no tolerance: it must lie in [0, 1],
            // and the negated form refuses NaN.
            if (!(*weight >= 0.0f && *weight <= 1.0f)) {
                throwMarkupException("illegal weight value", markupName);
            }
            markup.weights[k].push_back(*weight);
            ++position;
        }
    }
    return markup;
}

PinsMarkup readPinsMarkup(std::filesystem::path const& path, std::size_t pointsCount)
{
    WN_LOG_DEBUG << "reading pins markup from " << text::quoted(path);
    const std::string markupName = "presetpins";
    // Pin rows have no fixed field count; only the maximum applies.
    const TokenTable table = readTokens(path, markupName, PIN_ROWS, PIN_MAX_FIELDS, std::nullopt);
    const SurfacePointParser parser{markupName, pointsCount};
    PinsMarkup markup;
    // There is one pin per row, and its position is the row number.
    markup.pins.resize(table.size());
    for (std::size_t r = 0; r < table.size(); ++r) {
        Row const& row = table[r];
        // The flag and a whole surface point must be there before anything is read.
        if (row.size() < 1 + SURFACE_POINT_FIELDS) {
            throwMarkupException("CSV file: illegal format", markupName);
        }
        const auto flag = text::parseUnsigned(row[0]);
        if (!flag) {
            throwMarkupException("field 0 must be 0 or 1", markupName);
        }
        // Any non-zero number sets the flag; "2", for example, gives true.
        markup.pins[r].flag = *flag != 0;
        std::size_t position = 1;
        markup.pins[r].point = parser.parse(row, position);
        // Every field after the surface point is a view type, and the row number is appended to
        // that view type's list. A repeated view type appends the row again.
        for (; position < row.size(); ++position) {
            const auto viewType = text::parseUnsigned(row[position]);
            if (!viewType) {
                throwMarkupException("field " + std::to_string(position) + " must be an integer", markupName);
            }
            // View types run from 0 to 4.
            if (*viewType >= VIEW_TYPES) {
                throwMarkupException("illegal view type index value", markupName);
            }
            markup.viewTypePins[*viewType].push_back(r);
        }
    }
    return markup;
}

} // namespace mw::geo
