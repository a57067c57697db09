// zfp coding of the face-model float fields.
#include "mw/model/ModsCompression.h"

#include "wn/Exceptions.h"

#include <zfp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace mw::model {
namespace {

// Owners of the zfp C objects.
struct FieldDeleter {
    void operator()(zfp_field* field) const { zfp_field_free(field); }
};
struct StreamDeleter {
    void operator()(zfp_stream* stream) const { zfp_stream_close(stream); }
};
struct BitStreamDeleter {
    void operator()(bitstream* stream) const { stream_close(stream); }
};

struct Codec {
    std::unique_ptr<zfp_field, FieldDeleter> field;
    std::unique_ptr<zfp_stream, StreamDeleter> stream;
    std::unique_ptr<bitstream, BitStreamDeleter> bits;

    Codec(float* values, std::uint64_t nx, std::uint64_t ny, double tolerance)
        : field(zfp_field_2d(values, zfp_type_float, nx, ny)), stream(zfp_stream_open(nullptr))
    {
        if (!field || !stream) {
            throw std::runtime_error("zfp could not be set up");
        }
        zfp_stream_set_accuracy(stream.get(), tolerance);
    }

    std::size_t maximumSize() const { return zfp_stream_maximum_size(stream.get(), field.get()); }

    void attach(void* buffer, std::size_t bytes)
    {
        bits.reset(stream_open(buffer, bytes));
        if (!bits) {
            throw std::runtime_error("zfp could not be set up");
        }
        zfp_stream_set_bit_stream(stream.get(), bits.get());
        zfp_stream_rewind(stream.get());
    }
};

// zfp's bit stream reads whole 64-bit words.
constexpr std::size_t WORD_BYTES = 8;

std::size_t roundUpToWords(std::size_t bytes)
{
    return (bytes + WORD_BYTES - 1) / WORD_BYTES * WORD_BYTES;
}

} // namespace

bool fieldFitsStream(std::uint64_t nx, std::uint64_t ny, std::uint64_t streamBytes, std::uint64_t maxDecodedBytes)
{
    if (nx == 0 || ny == 0 || nx > maxDecodedBytes / sizeof(float) / ny) {
        return false;
    }
    const std::uint64_t blocks = ((nx + 3) / 4) * ((ny + 3) / 4);
    return (blocks + 7) / 8 <= streamBytes;
}

std::string compressMods(std::span<float const> values, std::uint64_t nx, std::uint64_t ny, double tolerance)
{
    WN_CHECK_ARGUMENT(nx > 0 && ny > 0);
    WN_CHECK_ARGUMENT(values.size() / nx == ny && values.size() % nx == 0);
    // zfp only reads the field, but takes it as a writable pointer.
    Codec codec(const_cast<float*>(values.data()), nx, ny, tolerance);
    std::string stream(codec.maximumSize(), '\0');
    codec.attach(stream.data(), stream.size());
    const std::size_t size = zfp_compress(codec.stream.get(), codec.field.get());
    if (size == 0) {
        throw std::runtime_error("zfp compression failed");
    }
    stream.resize(size);
    return stream;
}

bool allFinite(std::span<float const> values)
{
    return std::all_of(values.begin(), values.end(), [](float value) { return std::isfinite(value); });
}

std::vector<float> decompress(std::string_view stream, std::uint64_t nx, std::uint64_t ny)
{
    WN_CHECK_ARGUMENT(fieldFitsStream(nx, ny, stream.size()));
    std::vector<float> values(nx * ny);
    Codec codec(values.data(), nx, ny, MODS_TOLERANCE);
    // zfp does not stop at the end of its buffer: a damaged stream can ask for more bits than any valid
    // stream of this field holds. Decoding from a zero-padded copy of the largest valid size, plus the
    // word the bit stream reads ahead, keeps every read inside memory of our own.
    std::string padded(roundUpToWords(std::max(stream.size(), codec.maximumSize())) + WORD_BYTES, '\0');
    std::copy(stream.begin(), stream.end(), padded.begin());
    codec.attach(padded.data(), padded.size());
    if (zfp_decompress(codec.stream.get(), codec.field.get()) == 0) {
        throw std::runtime_error("zfp decompression failed");
    }
    return values;
}

} // namespace mw::model
