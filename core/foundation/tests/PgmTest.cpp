/*
 * Tests readPGM through a fixture whose SetUp gives out a 2×2 image of 77s sharing its buffer with
 * previous. A refused file must leave out on that same buffer at that size, which expectUntouched
 * checks by comparing data pointers. A successful read takes the header's first integer as rows
 * and the second as columns. It stores the file's rows bottom-up, and it gives out a buffer of its
 * own instead of writing into the shared one.
 */
#include "utils/Pgm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace utils {
namespace {

class ReadPgm : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::path(::testing::TempDir()) / "pgm";
        std::filesystem::create_directories(folder);
        previous = cv::Mat_<uchar>(2, 2, uchar(77));
        // cv::Mat assignment shares the pixel buffer, so out.data equals previous.data until a
        // read replaces it.
        out = previous;
    }

    boost::filesystem::path write(std::string const& name, std::string const& bytes)
    {
        const std::filesystem::path path = folder / name;
        // The temporary stream is flushed and closed at the end of this statement, before readPGM
        // opens the file.
        std::ofstream(path, std::ios::binary) << bytes;
        return boost::filesystem::path(path.string());
    }

    void expectUntouched()
    {
        // Comparing pointers also catches a failed read that reallocated out and left it with the
        // same size.
        EXPECT_EQ(out.data, previous.data);
        EXPECT_EQ(out.size(), cv::Size(2, 2));
    }

    std::filesystem::path folder;
    cv::Mat_<uchar> previous;
    cv::Mat_<uchar> out;
};

TEST_F(ReadPgm, FirstIntegerIsRowsAndTheImageIsFlipped)
{
    // Header "2 3" gives 2 rows of 3. The file's first row 1 2 3 lands in the last row, so
    // out(1,0) is 1, and the second row 4 5 6 becomes row 0.
    ASSERT_TRUE(readPGM(write("ok.pgm", std::string("P5\n2 3\n255\n") + "\x01\x02\x03\x04\x05\x06"), out));
    ASSERT_EQ(out.rows, 2);
    ASSERT_EQ(out.cols, 3);
    EXPECT_EQ(out(0, 0), 4);
    EXPECT_EQ(out(0, 2), 6);
    EXPECT_EQ(out(1, 0), 1);
    EXPECT_EQ(out(1, 2), 3);
    EXPECT_EQ(previous(0, 0), 77) << "the previous pixels are not overwritten";
}

TEST_F(ReadPgm, ExactlyOneWhitespaceBeforeThePixels)
{
    // The pixel data begins right after the one character following the maximum value, even when
    // that data itself starts with whitespace bytes.
    ASSERT_TRUE(readPGM(write("space.pgm", std::string("P5 1 3 200 ") + "\x20\x0a\x09"), out));
    EXPECT_EQ(out(0, 0), 0x20);
    EXPECT_EQ(out(0, 2), 0x09);
    // Surplus bytes after the pixels are ignored.
    ASSERT_TRUE(readPGM(write("long.pgm", std::string("P5\n1 1\n255\n") + "\x07\x08\x09"), out));
    EXPECT_EQ(out(0, 0), 7);
}

TEST_F(ReadPgm, RefusesOtherFilesLeavingTheOutputUntouched)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case breaks one rule: the binary magic P5 only, exactly that magic, enough pixel bytes,
    // no comment lines, non-negative sizes, sizes that fit the file and do not overflow, a maximum
    // value above 0 and within one byte, and a separator after the maximum value.
    const Case cases[] = {
        {"plain.pgm", "P2\n2 2\n255\n1 2 3 4\n"},
        {"longer-magic.pgm", std::string("P5x\n1 1\n255\n") + "\x01"},
        {"short.pgm", std::string("P5\n2 2\n255\n") + "\x01\x02\x03"},
        {"comment.pgm", std::string("P5\n# made by hand\n1 1\n255\n") + "\x01"},
        {"negative-rows.pgm", std::string("P5\n-1 4\n255\n") + "\x01\x02\x03\x04"},
        {"negative-cols.pgm", std::string("P5\n4 -1\n255\n") + "\x01\x02\x03\x04"},
        {"beyond-the-file.pgm", std::string("P5\n50000 50000\n255\n") + "\x01"},
        {"huge.pgm", std::string("P5\n99999999999 1\n255\n") + "\x01"},
        {"max-zero.pgm", std::string("P5\n1 1\n0\n") + "\x01"},
        {"max-too-large.pgm", std::string("P5\n1 1\n65535\n") + "\x01\x02"},
        {"no-header.pgm", ""},
        {"header-only.pgm", "P5\n1 1\n255"},
    };
    for (Case const& c : cases) {
        EXPECT_FALSE(readPGM(write(c.name, c.bytes), out)) << c.name;
        expectUntouched();
    }
    // A file that does not exist is refused the same way.
    EXPECT_FALSE(readPGM(boost::filesystem::path((folder / "missing.pgm").string()), out));
    expectUntouched();
}

} // namespace
} // namespace utils
