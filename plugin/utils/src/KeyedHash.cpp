// SipHash-1-3 (one compression round, three finalisation rounds) with a per-process random key.
#include "KeyedHash.h"

#include <array>
#include <bit>
#include <cstring>
#include <random>

namespace utils::detail {
namespace {

struct Key {
    std::uint64_t k0;
    std::uint64_t k1;
};

const Key& processKey()
{
    // Drawn on first use and reused for the life of the process. With 32-bit draws, one draw
    // shifted up and xored with another fills each 64-bit half of the key.
    static const Key key = [] {
        std::random_device device;
        const auto draw = [&device] { return (std::uint64_t{device()} << 32) ^ device(); };
        return Key{draw(), draw()};
    }();
    return key;
}

// Holds the four 64-bit lanes seeded from the key. absorb mixes in a word with one round, and
// finish closes with three rounds.
class SipState {
public:
    explicit SipState(const Key& key)
        : v0_(key.k0 ^ 0x736F6D6570736575ULL), v1_(key.k1 ^ 0x646F72616E646F6DULL), v2_(key.k0 ^ 0x6C7967656E657261ULL),
          v3_(key.k1 ^ 0x7465646279746573ULL)
    {}

    void absorb(std::uint64_t word)
    {
        v3_ ^= word;
        round();
        v0_ ^= word;
    }

    std::uint64_t finish()
    {
        v2_ ^= 0xFF;
        round();
        round();
        round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    void round()
    {
        v0_ += v1_;
        v1_ = std::rotl(v1_, 13) ^ v0_;
        v0_ = std::rotl(v0_, 32);
        v2_ += v3_;
        v3_ = std::rotl(v3_, 16) ^ v2_;
        v0_ += v3_;
        v3_ = std::rotl(v3_, 21) ^ v0_;
        v2_ += v1_;
        v1_ = std::rotl(v1_, 17) ^ v2_;
        v2_ = std::rotl(v2_, 32);
    }

    std::uint64_t v0_, v1_, v2_, v3_;
};

// Little-endian word of up to eight bytes.
std::uint64_t wordOf(const char* bytes, std::size_t count)
{
    // The buffer starts zeroed, so a short tail reads as its bytes followed by zeros; count must
    // not exceed eight.
    std::array<unsigned char, 8> buffer{};
    std::memcpy(buffer.data(), bytes, count);
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        word |= std::uint64_t{buffer[i]} << (8 * i);
    }
    return word;
}

} // namespace

std::uint64_t keyedHash(std::string_view bytes)
{
    SipState state(processKey());
    // whole is the size rounded down to a multiple of eight. 11 bytes give one full word, then a
    // tail of 3 bytes with 11 in the top byte. Empty text absorbs a single word holding only the
    // zero length.
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        state.absorb(wordOf(bytes.data() + i, 8));
    }
    // The last word carries the remaining bytes and the length's low byte on top.
    state.absorb(wordOf(bytes.data() + whole, bytes.size() - whole) | (std::uint64_t{bytes.size()} << 56));
    return state.finish();
}

std::uint64_t keyedHash(std::uint64_t value)
{
    SipState state(processKey());
    state.absorb(value);
    // Absorbs a full word and then a tail word with no bytes and length 8, the same steps the byte
    // overload takes for eight bytes.
    state.absorb(std::uint64_t{8} << 56);
    return state.finish();
}

} // namespace utils::detail
