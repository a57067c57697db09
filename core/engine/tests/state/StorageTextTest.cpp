// The text of the in-memory results store and of its model matrices.
#include "wn/detail/MultiviewSolidWatchDefaultStorage.h"
#include "wn/detail/SolidWatchDefaultStorage.h"

#include "StateText.h"
#include "archive_testing/ArchiveText.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using statetest::archiveOf;
using wn::detail::MultiviewSolidWatchDefaultStorage;
using wn::detail::SolidWatchDefaultStorage;

// Floats as the archive writes them: scientific notation with nine decimals.
constexpr char ZERO[] = "0.000000000e+00";
constexpr char ONE[] = "1.000000000e+00";

// The model-matrix archive of a fresh store: the animated matrices, the identity as default, no keys.
std::string freshModelMatsText()
{
    std::string identity;
    // Sixteen values, column by column, with ones only on the diagonal: the identity matrix that
    // serves as the default.
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            identity += std::string(" ") + (row == column ? ONE : ZERO);
        }
    }
    // The header's version is written as V, matching what maskArchiveVersions does to the real
    // text.
    return "22 serialization::archive V 0 0 0 0 0 0" + identity + " 0 0 0 0\n";
}

TEST(StorageText, AFreshStoreWritesTheKnownText)
{
    const std::string nested = freshModelMatsText();
    // The model matrices are nested as a text field. The masked nested text is 304 characters;
    // with the two-digit version 18 in place of V it is 305, the length the field states.
    const std::string expected =
        "22 serialization::archive V 0 0 0 " + std::string(ZERO) + " 0 0 " + ZERO + " 0 0 0 0 305 " + nested + "\n";
    const std::string text = SolidWatchDefaultStorage().serialize();
    EXPECT_EQ(testsupport::maskArchiveVersions(text), expected);
    // 83 characters up to and including the blank after 305, then the 305 nested characters and a
    // closing newline, give 389. This count only holds for a two-digit library version.
    EXPECT_EQ(text.size(), 389u);
    // The multiview store on its own writes exactly the nested text, so the store embeds the model
    // matrices' archive verbatim.
    EXPECT_EQ(testsupport::maskArchiveVersions(MultiviewSolidWatchDefaultStorage().serialize()), nested);
}

TEST(StorageText, ReadingAFreshTextRestoresTheFreshState)
{
    const std::string fresh = SolidWatchDefaultStorage().serialize();
    SolidWatchDefaultStorage storage;
    // Every field is changed first, so the read has to overwrite each one rather than merge with
    // it.
    storage.setZoomFocalLengthMode(55.0f);
    storage.setZoomFocalLengthAt(4, 66.0f);
    storage.setModelMatAt(4, glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
    storage.setDefaultModelMat(glm::mat4(2.0f));

    EXPECT_TRUE(storage.deserialize(fresh));
    EXPECT_EQ(storage.serialize(), fresh);
}

TEST(StorageText, ATextReadBackGivesTheSameStore)
{
    SolidWatchDefaultStorage storage;
    storage.setZoomFocalLengthMode(55.0f);
    storage.setZoomFocalLengthAt(4, 66.5f);
    // A negative frame key is written and read back as well.
    storage.setZoomFocalLengthAt(-9, 12.25f);
    storage.setModelMatAt(4, glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(0, 1, 0)));
    storage.setModelMatAt(7, glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
    storage.setDefaultModelMat(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5)));
    const std::string text = storage.serialize();

    SolidWatchDefaultStorage read;
    ASSERT_TRUE(read.deserialize(text));
    EXPECT_EQ(read.serialize(), text);
    EXPECT_EQ(read.focalLengthMode(), wn::FocalLengthMode::ZOOM_FOCAL_LENGTH);
    EXPECT_EQ(read.zoomFocalLengthAt(-9), 12.25f);
    EXPECT_EQ(read.modelMatAt(7), storage.modelMatAt(7));
}

TEST(StorageText, AnEmptyTextChangesNothingAndAMalformedOneResets)
{
    SolidWatchDefaultStorage storage;
    storage.setStaticFocalLengthMode(30.0f);
    storage.setModelMatAt(2, glm::mat4(3.0f));
    const std::string before = storage.serialize();
    // An empty text is accepted and leaves the store as it was.
    EXPECT_TRUE(storage.deserialize(""));
    EXPECT_EQ(storage.serialize(), before);

    // A malformed text returns false and leaves the store fresh, not in its earlier state.
    EXPECT_FALSE(storage.deserialize("22 serialization::archive 17 0 0 banana"));
    EXPECT_EQ(storage.serialize(), SolidWatchDefaultStorage().serialize());
}

TEST(StorageText, ModelMatricesHaveNoEmptyTextShortcut)
{
    MultiviewSolidWatchDefaultStorage storage;
    storage.setModelMatAt(1, glm::mat4(2.0f));
    storage.setDefaultModelMat(glm::mat4(3.0f));
    // Unlike the store, the model matrices reject an empty text, and the failed read resets them:
    // no keyframes and the identity as default.
    EXPECT_FALSE(storage.deserialize(""));
    EXPECT_FALSE(storage.hasTrackframes());
    EXPECT_EQ(storage.getDefaultModelMat(), glm::mat4(1.0f));
}

TEST(StorageText, ANestedTextTheModelMatricesRefuseFailsTheStore)
{
    // The store's own fields parse, but the nested field is not an archive. That nested read fails
    // and the whole store resets, losing the focal length set before.
    const std::string text =
        archiveOf(std::string("0 0 1 ") + ZERO + " 0 0 " + ZERO + " 0 0 0 0 " + statetest::textField("not an archive"));
    SolidWatchDefaultStorage storage;
    storage.setStaticFocalLengthMode(5.0f);
    EXPECT_FALSE(storage.deserialize(text));
    EXPECT_EQ(storage.serialize(), SolidWatchDefaultStorage().serialize()) << "reset";
}

// The writer writes what the installed Boost writes; texts of library version 17 read, texts of a
// library newer than the installed one do not.
TEST(StorageText, LibraryVersions)
{
    SolidWatchDefaultStorage storage;
    storage.setStaticFocalLengthMode(42.0f);
    const std::string text = storage.serialize();
    const std::string current = "22 serialization::archive " + std::to_string(statetest::libraryVersion());
    // rfind at position 0 matches only at the start, so this checks the text begins with the
    // installed library's header.
    ASSERT_EQ(text.rfind(current, 0), 0u) << text;
    EXPECT_EQ(statetest::libraryVersion(), 18u) << "Boost 1.74";

    auto withVersion = [&](unsigned version) {
        const std::string header = "22 serialization::archive " + std::to_string(version);
        std::string changed = text;
        // Replaces every header, including the nested archive's. Each search resumes past the
        // header just written, so that header is not matched again.
        for (std::size_t at = changed.find(current); at != std::string::npos;
             at = changed.find(current, at + header.size())) {
            changed.replace(at, current.size(), header);
        }
        return changed;
    };
    SolidWatchDefaultStorage old;
    // A text labelled library version 17 still reads, and the focal length comes back.
    ASSERT_TRUE(old.deserialize(withVersion(17)));
    EXPECT_EQ(old.staticFocalLength(), 42.0f);
    // A text labelled one version above the installed library is refused.
    EXPECT_FALSE(SolidWatchDefaultStorage().deserialize(withVersion(statetest::libraryVersion() + 1)));
}

} // namespace
