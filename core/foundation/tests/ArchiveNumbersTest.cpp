// Numbers in text archives: floats as the C library's "%.9e" writes them, every number token as
// Boost's own text archives write and read it, and texts read in place.
#include "wn/utils/Serialization.h"

#include <gtest/gtest.h>

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/vector.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

namespace {

// The float token of a one-float archive.
std::string floatToken(float value)
{
    const std::string text = wn::utils::serializeToString(value);
    const std::size_t start = text.rfind(' ') + 1;
    return text.substr(start, text.size() - start - 1);
}

std::string printfToken(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.9e", double(value));
    return text;
}

TEST(ArchiveNumbers, FloatsAreWrittenAsTheCLibraryWritesThem)
{
    std::vector<float> values{0.0f,
                              -0.0f,
                              1.0f,
                              -2.5f,
                              0.1f,
                              1e-45f,
                              std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 rng(17);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 20000; ++i) {
        values.push_back(std::bit_cast<float>(bits(rng)));
    }
    for (float value : values) {
        ASSERT_EQ(floatToken(value), printfToken(value)) << std::bit_cast<std::uint32_t>(value);
    }
}

// Exact halfway cases between two 10-digit texts (small odd multiples of powers of two), the floats
// beside every power of ten (where the decimal exponent changes) and both ends of the range the
// integer formatter covers.
TEST(ArchiveNumbers, FloatsAtRoundingAndExponentBoundariesAreWrittenAsTheCLibraryWritesThem)
{
    std::vector<float> values;
    for (int odd = 1; odd < 4000; odd += 2) {
        for (int exponent = -90; exponent <= 60; exponent += 3) {
            values.push_back(std::ldexp(float(odd), exponent));
        }
    }
    for (int power = -45; power <= 38; ++power) {
        const auto bits = std::bit_cast<std::uint32_t>(float(std::pow(10.0, power)));
        for (std::uint32_t step = 0; step < 9; ++step) {
            values.push_back(std::bit_cast<float>(bits + step - 4));
        }
    }
    values.insert(values.end(), {1e-22f, 9.9999e-23f, 1e10f, 9999998976.0f, 3.0f * std::ldexp(1.0f, -15)});
    for (float value : values) {
        ASSERT_EQ(floatToken(value), printfToken(value)) << std::bit_cast<std::uint32_t>(value);
        ASSERT_EQ(floatToken(-value), printfToken(-value)) << std::bit_cast<std::uint32_t>(value);
    }
}

TEST(ArchiveNumbers, WrittenFloatsReadBackBitForBit)
{
    std::mt19937 rng(18);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 2000; ++i) {
        const float value = std::bit_cast<float>(bits(rng));
        if (!std::isfinite(value)) {
            continue;
        }
        float read = 0.0f;
        ASSERT_TRUE(wn::utils::deserializeFromString(wn::utils::serializeToString(value), read));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(value));
    }
}

// The text of `value` through Boost's own text archive, the reference the archives must match.
template <class T>
std::string boostText(T const& value)
{
    std::ostringstream stream;
    wn::utils::detail::useClassicLocale(stream);
    {
        boost::archive::text_oarchive archive(stream);
        archive << value;
    }
    return stream.str();
}

struct NumberRecord {
    std::vector<double> doubles;
    std::vector<long long> signedValues;
    std::vector<unsigned long long> unsignedValues;
    short smallSigned = 0;
    unsigned short smallUnsigned = 0;
    int plain = 0;
    unsigned plainUnsigned = 0;

    template <class Archive>
    void serialize(Archive& archive, unsigned)
    {
        archive& doubles& signedValues& unsignedValues& smallSigned& smallUnsigned& plain& plainUnsigned;
    }
};

TEST(ArchiveNumbers, DoublesAndIntegersAreWrittenAsBoostsOwnArchiveWritesThem)
{
    NumberRecord record;
    record.doubles = {0.0,
                      -0.0,
                      0.1,
                      -1.0 / 3.0,
                      1e300,
                      4.9e-324,
                      std::numeric_limits<double>::max(),
                      std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN()};
    record.signedValues = {0, -1, 42, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()};
    record.unsignedValues = {0, 7, std::numeric_limits<unsigned long long>::max()};
    record.smallSigned = std::numeric_limits<short>::min();
    record.smallUnsigned = std::numeric_limits<unsigned short>::max();
    record.plain = std::numeric_limits<int>::min();
    record.plainUnsigned = std::numeric_limits<unsigned>::max();
    std::mt19937_64 rng(19);
    for (int i = 0; i < 2000; ++i) {
        record.doubles.push_back(std::bit_cast<double>(rng()));
        record.signedValues.push_back(static_cast<long long>(rng()) >> (i % 64));
    }
    EXPECT_EQ(wn::utils::serializeToString(record), boostText(record));
}

// Reads `text` through Boost's own text archive; false where it fails.
template <class T>
bool boostReads(std::string const& text, T& value)
{
    try {
        std::istringstream in(text);
        wn::utils::detail::useClassicLocale(in);
        boost::archive::text_iarchive archive(in);
        archive >> value;
    } catch (boost::archive::archive_exception const&) {
        return false;
    }
    return true;
}

// Reads `token` as the one value of an archive through both archives: whether each succeeds, and the
// bits of what each read.
template <class T>
void expectReadAsBoostReadsIt(std::string const& token)
{
    const std::string text = "22 serialization::archive 18 " + token;
    T ours{};
    const bool oursRead = wn::utils::deserializeFromString(text, ours);
    T reference{};
    const bool referenceRead = boostReads(text, reference);
    ASSERT_EQ(oursRead, referenceRead) << '"' << token << "\" as " << typeid(T).name();
    if (referenceRead) {
        EXPECT_EQ(std::memcmp(&ours, &reference, sizeof(T)), 0) << '"' << token << '"';
    }
}

// The grammar of the standard extractors: signs, leading zeros, points, exponents without digits,
// characters after a number, values beyond a type (an overflow fails, an underflow reads as the C
// library rounds it, a minus sign before an unsigned type wraps), forms the C library would take but
// the extractor does not (hexadecimal, infinity), white space and the end of the text.
TEST(ArchiveNumbers, NumbersAreReadAsBoostsOwnArchiveReadsThem)
{
    const std::vector<std::string> floatTokens{"1.5",
                                               "+1.5",
                                               "-1.5",
                                               "-0",
                                               "00012.50",
                                               ".5",
                                               "1.",
                                               "1.e5",
                                               "1e",
                                               "1e+",
                                               "1E-3",
                                               "1e5x",
                                               "-",
                                               "+",
                                               ".",
                                               "",
                                               "+-1",
                                               "1..2",
                                               "1e5e5",
                                               "0x1p3",
                                               "inf",
                                               "nan",
                                               "1e-50",
                                               "-1e-50",
                                               "1e-40",
                                               "1e39",
                                               "-1e39",
                                               "3.4028236e38",
                                               "1e309",
                                               "4.9e-324",
                                               "2e-324",
                                               "\t\n 2.5 ",
                                               "1.000000000000000000000000000000000001",
                                               "0000000000000000000000000000000000001e-3"};
    for (std::string const& token : floatTokens) {
        expectReadAsBoostReadsIt<float>(token);
        expectReadAsBoostReadsIt<double>(token);
    }
    const std::vector<std::string> integerTokens{"0",
                                                 "-0",
                                                 "+7",
                                                 "007",
                                                 "12x",
                                                 "-",
                                                 "+",
                                                 "",
                                                 "0x10",
                                                 "1.5",
                                                 "1e3",
                                                 "32767",
                                                 "32768",
                                                 "-32768",
                                                 "-32769",
                                                 "65535",
                                                 "65536",
                                                 "-1",
                                                 "2147483647",
                                                 "2147483648",
                                                 "-2147483648",
                                                 "-2147483649",
                                                 "4294967295",
                                                 "4294967296",
                                                 "9223372036854775807",
                                                 "9223372036854775808",
                                                 "-9223372036854775808",
                                                 "-9223372036854775809",
                                                 "18446744073709551615",
                                                 "18446744073709551616",
                                                 "99999999999999999999999",
                                                 " \n42"};
    for (std::string const& token : integerTokens) {
        expectReadAsBoostReadsIt<short>(token);
        expectReadAsBoostReadsIt<unsigned short>(token);
        expectReadAsBoostReadsIt<int>(token);
        expectReadAsBoostReadsIt<unsigned>(token);
        expectReadAsBoostReadsIt<long>(token);
        expectReadAsBoostReadsIt<unsigned long>(token);
        expectReadAsBoostReadsIt<long long>(token);
        expectReadAsBoostReadsIt<unsigned long long>(token);
    }
}

// Every cut of a record reads as far as in Boost's archive: a number that ends the text leaves the
// stream at its end, so the field after it fails.
TEST(ArchiveNumbers, EveryCutOfARecordReadsAsInBoostsOwnArchive)
{
    NumberRecord record;
    record.doubles = {1.5, -2.5e-7};
    record.signedValues = {-3, 12};
    record.unsignedValues = {4};
    record.plain = 7;
    record.plainUnsigned = 8;
    const std::string text = wn::utils::serializeToString(record);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        const std::string part = text.substr(0, cut);
        NumberRecord ours;
        NumberRecord reference;
        EXPECT_EQ(wn::utils::deserializeFromString(part, ours), boostReads(part, reference)) << '"' << part << '"';
    }
}

// A record whose field is the text of another archive, three deep, written on a thread of its own
// (whose scratch memory starts empty and grows with each depth while the outer archives are open).
struct Nested {
    Nested() = default;
    // What is written; the inner text is made while saving and kept while loading.
    Nested(int depth, std::vector<float> values) : depth(depth), values(std::move(values)) {}

    int depth = 0;
    std::vector<float> values;

    template <class Archive>
    void serialize(Archive& archive, unsigned)
    {
        archive& depth& values;
        std::string inner;
        if (Archive::is_saving::value && depth > 0) {
            Nested next{depth - 1, std::vector<float>(std::size_t(2000 * depth), 0.25f * float(depth))};
            inner = wn::utils::serializeToString(next);
        }
        archive& inner;
        if (Archive::is_loading::value) {
            innerText = inner;
        }
    }
    std::string innerText;
};

TEST(ArchiveNumbers, ArchivesWrittenInsideAnOpenArchiveKeepItsText)
{
    std::string ours;
    std::thread([&] { ours = wn::utils::serializeToString(Nested{3, {1.0f, 2.0f}}); }).join();
    EXPECT_EQ(ours, boostText(Nested{3, {1.0f, 2.0f}}));
    Nested read;
    ASSERT_TRUE(wn::utils::deserializeFromString(ours, read));
    EXPECT_EQ(read.values, (std::vector<float>{1.0f, 2.0f}));
    for (int depth = 2; depth >= 0; --depth) {
        const std::string text = read.innerText;
        ASSERT_TRUE(wn::utils::deserializeFromString(text, read)) << depth;
        EXPECT_EQ(read.depth, depth);
        EXPECT_EQ(read.values, std::vector<float>(std::size_t(2000 * (depth + 1)), 0.25f * float(depth + 1)));
    }
}

// The archive locale leaves other forms of the stream as the classic locale writes them.
TEST(ArchiveNumbers, OtherFormsOfTheStreamAreUnchanged)
{
    std::ostringstream stream;
    wn::utils::detail::useClassicLocale(stream);
    stream << 0.5 << ' ' << std::fixed << 2.25 << ' ' << std::scientific << std::uppercase << 1.5;
    EXPECT_EQ(stream.str(), "0.5 2.250000 1.500000E+00");
}

// Texts read back as written; a length claiming more bytes than the archive holds, its own signature's
// included, is refused as malformed before memory of that length is taken.
TEST(ArchiveTexts, ClaimedLengthsAreBoundedByTheBytesPresent)
{
    const std::string written = wn::utils::serializeToString(std::string("two words"));
    std::string read;
    ASSERT_TRUE(wn::utils::deserializeFromString(written, read));
    EXPECT_EQ(read, "two words");

    const std::string header = written.substr(0, written.find("serialization::archive") + 26);
    const struct {
        char const* what;
        std::string text;
    } refused[] = {
        {"signature of 2^62 bytes", "4611686018427387904 serialization::archive 18 5 hello"},
        {"signature of 2^40 bytes", "1099511627776 serialization::archive 18 5 hello"},
        {"text of 2^62 bytes", header + "4611686018427387904 hello"},
        {"text one byte longer than present", header + "6 hello"},
    };
    for (auto const& [what, text] : refused) {
        std::string value = "kept";
        EXPECT_FALSE(wn::utils::deserializeFromString(text, value)) << what;
    }
}

} // namespace
