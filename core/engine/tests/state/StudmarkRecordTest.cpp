// The pin tool's record: keyframe preconditions and its texts of both versions.
#include "wn/detail/StudmarkImplSerialization.h"

#include "StateText.h"
#include "archive_testing/ArchiveText.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using statetest::archiveOf;
using wn::detail::StudmarkImpl;

// Runs call and returns the message of any std::invalid_argument it throws, or "" if it returns
// normally. Other exceptions pass through.
std::string failureOf(auto call)
{
    try {
        call();
    } catch (std::invalid_argument const& e) {
        return e.what();
    }
    return "";
}

TEST(StudmarkRecord, UpdatesRequireAKeyframe)
{
    StudmarkImpl studmark;
    // Only frame 3 is a keyframe, so updates at frame 4 must throw.
    studmark.keyframes = {3};
    EXPECT_EQ(failureOf([&] { studmark.updateProjectionMat(4, glm::mat4(2.0f)); }),
              "Invalid arguments in function \"updateProjectionMat\" in line 222. (isKeyAt(frame)) is false");
    EXPECT_EQ(failureOf([&] {
                  studmark.updateImageSize(4, {640, 480});
              }),
              "Invalid arguments in function \"updateImageSize\" in line 239. (isKeyAt(frame)) is false");
    // The failed updates leave both maps untouched.
    EXPECT_TRUE(studmark.projectionMats.empty());
    EXPECT_TRUE(studmark.imageSizes.empty());

    // At keyframe 3 the same updates store their values under that frame.
    studmark.updateProjectionMat(3, glm::mat4(2.0f));
    studmark.updateImageSize(3, {640, 480});
    EXPECT_EQ(studmark.projectionMats.at(3), glm::mat4(2.0f));
    EXPECT_EQ(studmark.imageSizes.at(3), std::make_pair(std::uint64_t(640), std::uint64_t(480)));
}

TEST(StudmarkRecord, AVersion1TextReadsBack)
{
    StudmarkImpl studmark;
    // The per-frame maps cover the keyframes unevenly: frame 9 has a size and a second matrix but
    // no projection, and frame 3 has no second matrix. The read must restore each map as it was.
    studmark.keyframes = {3, 9};
    studmark.pins.addPin(3, wn::Pin({1, 2}, {glm::vec3(1, 0, 0), glm::uvec3(4, 5, 6)}));
    studmark.projectionMats[3] = glm::mat4(2.0f);
    studmark.imageSizes[3] = {640, 480};
    studmark.imageSizes[9] = {1280, 720};
    studmark.secondMats[9] = glm::mat4(3.0f);
    studmark.flag = true;
    const std::string text = wn::utils::serializeToString(studmark);
    // After masking, the text must start with class version 1 and go straight on to the pins'
    // record.
    EXPECT_EQ(testsupport::maskArchiveVersion(text).rfind("22 serialization::archive V 0 1 0 1 ", 0), 0u)
        << "class version 1, then the pins' record";

    StudmarkImpl read;
    ASSERT_TRUE(wn::utils::deserializeFromString(text, read));
    // Writing what was read reproduces the text exactly, so no field is lost on the way.
    EXPECT_EQ(wn::utils::serializeToString(read), text);
    EXPECT_EQ(read.imageSizes, studmark.imageSizes);
    EXPECT_TRUE(read.flag);
}

// Version 0 kept one projection for all keyframes: each gets it, with the frame size it was built
// for, and the identity as second matrix where it has none.
TEST(StudmarkRecord, AVersion0TextGivesEveryKeyframeTheOneProjection)
{
    const std::string emptyPins = "0 1 0 0 0 1 0 0 0 0";
    // The projection of a 1000 x 600 frame: its third column holds minus half the size.
    const std::string projection = "0 0 0 0 1.000000000e+00 0.000000000e+00 0.000000000e+00 0.000000000e+00 "
                                   "0.000000000e+00 1.000000000e+00 0.000000000e+00 0.000000000e+00 "
                                   "-5.000000000e+02 -3.000000000e+02 -1.000000000e+00 -1.000000000e+00 "
                                   "0.000000000e+00 0.000000000e+00 0.000000000e+00 0.000000000e+00";
    // Second matrices: frame 4 has one (2 x identity); keyframes 4 and 8; flag 1.
    const std::string rest = "0 0 1 0 0 0 4 2.000000000e+00 0.000000000e+00 0.000000000e+00 0.000000000e+00 "
                             "0.000000000e+00 2.000000000e+00 0.000000000e+00 0.000000000e+00 "
                             "0.000000000e+00 0.000000000e+00 2.000000000e+00 0.000000000e+00 "
                             "0.000000000e+00 0.000000000e+00 0.000000000e+00 2.000000000e+00 2 0 4 8 1";
    StudmarkImpl read;
    // These frame-1 entries are not in the text and must be gone after the read.
    read.projectionMats[1] = glm::mat4(5.0f); // cleared by the reader
    read.imageSizes[1] = {1, 1};
    ASSERT_TRUE(wn::utils::deserializeFromString(archiveOf("0 0 " + emptyPins + " " + projection + " " + rest), read));

    // The expected projection is the identity except for its third column (-500, -300, -1, -1) and
    // an all-zero fourth column, as the text gives them.
    glm::mat4 expected(1.0f);
    expected[2] = glm::vec4(-500, -300, -1, -1);
    expected[3] = glm::vec4(0.0f);
    EXPECT_EQ(read.projectionMats, (std::map<int, glm::mat4>{{4, expected}, {8, expected}}));
    // The third column's -500 and -300 doubled give the 1000 x 600 size that each keyframe
    // receives.
    const StudmarkImpl::ImageSize size{1000, 600};
    EXPECT_EQ(read.imageSizes, (std::map<int, StudmarkImpl::ImageSize>{{4, size}, {8, size}}));
    // Frame 4 keeps its 2 x identity second matrix; keyframe 8, which had none, gets the identity.
    EXPECT_EQ(read.secondMats, (std::map<int, glm::mat4>{{4, glm::mat4(2.0f)}, {8, glm::mat4(1.0f)}}));
    EXPECT_EQ(read.keyframes, (std::set<int>{4, 8}));
    EXPECT_TRUE(read.flag);
}

} // namespace
