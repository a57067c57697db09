// A rendered layer frame checked out from the host, valid until the lifetime given to
// Layer::getWorld ends.
#pragma once

#include "ae/SuitesProvider.h"

#include "hostsdk/General.h"
#include "utils/Dimensions.h"
#include "utils/Lifetime.h"

#include <cstdint>

namespace ae::aegp {

class World {
public:
    // Pixel depths, each with its host code.
    enum class Type { TYPE_8, TYPE_16, TYPE_32 };
    static AEGP_WorldType codeOf(Type type);
    // The type of a host code; any other code fails with "Invalid code".
    static Type typeOf(AEGP_WorldType code);

    // Reads the size, row bytes and type from the host.
    World(const SuitesProvider& suites, utils::Allocated<AEGP_WorldH> handle);

    const utils::Dimensions& dimensions() const { return dimensions_; }
    std::int32_t width() const { return dimensions_.width; }
    std::int32_t height() const { return dimensions_.height; }
    std::uint64_t rowBytes() const { return rowBytes_; }
    Type type() const { return type_; }

    // The first pixel of row 0; each checks the world's type first. A null address is a
    // null-reference error.
    const PF_Pixel8* getPointer8() const;
    const PF_Pixel16* getPointer16() const;
    const PF_PixelFloat* getPointer32() const;

private:
    const SuitesProvider* suites_;
    utils::Allocated<AEGP_WorldH> handle_;
    const AEGP_WorldSuite3* worldSuite_;
    utils::Dimensions dimensions_;
    std::uint64_t rowBytes_ = 0;
    Type type_ = Type::TYPE_8;
};

} // namespace ae::aegp
