// Typed names, masks, GL booleans and the reading of GL values back into enumeration entries.
#include "opengl/GLEnums.h"
#include "opengl/GLErrors.h"
#include "opengl/GLNames.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using namespace opengl;

// fromGLBoolToBoolean maps 0 to false and 1 to true. Every other integer, including 255 and
// negative values, throws IllegalStateException with the fixed message checked in the catch.
TEST(GLBoolean, AcceptsExactlyZeroAndOne)
{
    EXPECT_FALSE(fromGLBoolToBoolean(0));
    EXPECT_TRUE(fromGLBoolToBoolean(1));
    for (const std::int32_t value : {2, -1, 255}) {
        try {
            fromGLBoolToBoolean(value);
            // This line runs only if the call returned instead of throwing, so an out-of-range
            // value was accepted.
            ADD_FAILURE() << value << " was read as a boolean";
        } catch (const utils::IllegalStateException& e) {
            EXPECT_STREQ(e.what(), "Can't cast to Boolean.");
        }
    }
}

TEST(GLNames, PrintTheirNumbersWithTheirOwnSignedness)
{
    // LocationID prints a signed number, so -1 stays -1. ProgramID prints an unsigned one, so the
    // largest 32-bit value prints in full. The empty vertex array name is number 0.
    EXPECT_EQ(GLVertexArrayID::empty.toString(), "GLVertexArrayID(id=0)");
    EXPECT_EQ(LocationID{-1}.toString(), "LocationID(id=-1)");
    EXPECT_EQ(ProgramID{4294967295u}.toString(), "ProgramID(id=4294967295)");
    EXPECT_EQ(FramebufferID{3}.toString(), "FramebufferID(id=3)");
}

TEST(GLNames, AreEqualAndHashedByTheirNumber)
{
    // Equality and hashing use only the number, so the two ShaderID{2} collapse into one and the
    // set keeps 2 elements.
    const std::unordered_set<ShaderID> shaders = {ShaderID{2}, ShaderID{2}, ShaderID{7}};
    EXPECT_EQ(shaders.size(), 2u);
    EXPECT_EQ(GLVertexArrayID{0}, GLVertexArrayID::empty);
    EXPECT_NE(GLVertexArrayID{1}, GLVertexArrayID::empty);
}

TEST(BitMask, OrCombinesTheClearBits)
{
    // 0x4000 | 0x0100 gives 0x4100, which toString prints in decimal as 16640. OR-ing the stencil
    // bit 0x0400 gives 0x4500.
    const BitMask both = BitMask::colorBuffer | BitMask::depthBuffer;
    EXPECT_EQ(both.mask, 0x4100u);
    EXPECT_EQ(both.toString(), "BitMask(mask=16640)");
    EXPECT_EQ((both | BitMask::stencilBuffer).mask, 0x4500u);
}

TEST(GLEnumerations, GLValuesMapBackToTheFirstEntryInDeclarationOrder)
{
    // ordinal is the zero-based declaration position, so the unsupported status is the sixth
    // declared entry.
    EXPECT_EQ(fromGLValue<FramebufferCheckStatus>(0x8CDD), FramebufferCheckStatus::GL_FRAMEBUFFER_UNSUPPORTED);
    EXPECT_EQ(ordinal(FramebufferCheckStatus::GL_FRAMEBUFFER_UNSUPPORTED), 5u);
    // GL_FRAMEBUFFER_UNDEFINED is a status GL reports but no entry.
    EXPECT_EQ(fromGLValue<FramebufferCheckStatus>(0x8219), std::nullopt);
    // GL's numeric order is not the declaration order.
    EXPECT_EQ(fromGLValue<Primitive>(1), Primitive::Lines);
    // Lines is GL value 1 but the fourth declared entry.
    EXPECT_EQ(ordinal(Primitive::Lines), 3u);
    EXPECT_EQ(toString(BlendFactor::OneMinusDstColor), "OneMinusDstColor");
}

TEST(GLErrorStrings, PrintsAsARecord)
{
    // glErrors() is keyed by the numeric GL error code. Its record's toString lists the name
    // first, then the description.
    EXPECT_EQ(glErrors().at(1285).toString(),
              "GLErrorStrings(name=GL_OUT_OF_MEMORY, description=The memory cannot be allocated.)");
}

} // namespace
