// Deflating and inflating entries in independent chunks, and the extra field that names them: the
// chunk size (u32), then where each chunk after the first starts among the stored bytes (u64 each),
// all little-endian.
#include "zip_utils/detail/DeflateChunks.h"

#include <algorithm>
#include <exception>
#include <limits>

#include <zlib.h>

#include "threading/PoolTask.h"
#include "threading/ThreadPool.h"

namespace zip_utils::detail {
namespace {

// An extra field's header: a 2-byte id, then a 2-byte data size.
constexpr std::size_t FIELD_HEAD_SIZE = 4;
// Keeps header plus data within 0xffff, the most a record's extra fields can hold.
constexpr std::size_t MAX_FIELD_DATA_SIZE = 0xffff - FIELD_HEAD_SIZE;
// Bytes handed to zlib per call (its counts are 32-bit).
constexpr std::size_t ZLIB_LIMIT = std::numeric_limits<uInt>::max();

// Writes little-endian, low byte first: a std::uint16_t 0x1234 appends 0x34, then 0x12.
template <class T>
void append(std::vector<std::uint8_t>& bytes, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
}

// Reads sizeof(T) little-endian bytes; the caller must make sure they all lie inside its buffer.
template <class T>
T readAt(std::uint8_t const* bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= std::uint64_t(bytes[i]) << (8 * i);
    return static_cast<T>(value);
}

// Runs deflate with the flush until it has given all its output, growing the stored bytes.
bool deflateAll(z_stream& stream, std::vector<std::uint8_t>& stored, int flush)
{
    for (;;) {
        // Grows only when the output is full; the +64 gives an empty vector room. The pointer is
        // taken again below because a resize can move the data.
        if (stream.total_out == stored.size())
            stored.resize(stored.size() * 2 + 64);
        stream.next_out = stored.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(std::min(stored.size() - stream.total_out, ZLIB_LIMIT));
        const int status = deflate(&stream, flush);
        if (status == Z_STREAM_END)
            return flush == Z_FINISH;
        // Z_BUF_ERROR is not fatal here; the room left decides what happens next.
        if (status != Z_OK && status != Z_BUF_ERROR)
            return false;
        // Room left over: a flush is complete; a finish that has not ended cannot go on.
        if (stream.avail_out != 0)
            return flush != Z_FINISH;
    }
}

// Each thread's raw inflater, reset per chunk rather than set up again.
struct Inflater {
    // Negative window bits mean raw deflate with no zlib header. If setup fails, ready stays false
    // and inflateRaw refuses every chunk.
    Inflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
    Inflater(Inflater const&) = delete;
    Inflater& operator=(Inflater const&) = delete;

    z_stream stream{};
    bool ready = false;
};

// Per thread, so chunks inflating at once on pool threads never share a stream.
thread_local Inflater inflater;

} // namespace

std::uint32_t crc32Of(void const* bytes, std::size_t size)
{
    // crc32_z takes a size_t length, so large buffers need no splitting.
    return static_cast<std::uint32_t>(crc32_z(0, static_cast<Bytef const*>(bytes), size));
}

std::optional<DeflatedChunks> deflateInChunks(void const* bytes, std::size_t size, int level, std::size_t chunkSize)
{
    // The limit exists because a whole chunk goes into avail_in, which is 32-bit.
    if (chunkSize == 0 || chunkSize > ZLIB_LIMIT)
        return std::nullopt;
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    DeflatedChunks chunks;
    chunks.index.chunkSize = chunkSize;
    // Starts from zlib's bound plus 16 bytes per chunk for the flush markers. For example, size 10
    // with chunkSize 4 gives 48 extra bytes. deflateAll still grows the buffer if this falls
    // short.
    chunks.stored.resize(deflateBound(&stream, size) + 16 * (size / chunkSize + 1));
    auto const* content = static_cast<Bytef const*>(bytes);
    bool deflated = true;
    // Each start is recorded before its chunk, so storedStarts[0] is 0. A full flush lets each
    // chunk inflate alone. Size 10 with chunkSize 4 gives chunks of 4, 4 and 2. A size of 8 ends
    // at the second chunk, with no empty chunk after it. Size 0 gives one finished, empty chunk.
    for (std::size_t start = 0; deflated; start += chunkSize) {
        const std::size_t chunk = std::min(chunkSize, size - start);
        const bool last = chunk == size - start;
        chunks.index.storedStarts.push_back(stream.total_out);
        stream.next_in = const_cast<Bytef*>(content + start);
        stream.avail_in = static_cast<uInt>(chunk);
        deflated = deflateAll(stream, chunks.stored, last ? Z_FINISH : Z_FULL_FLUSH);
        if (last)
            break;
    }
    chunks.stored.resize(stream.total_out);
    deflateEnd(&stream);
    // The stream is freed before a failure is reported.
    if (!deflated)
        return std::nullopt;
    return chunks;
}

std::vector<std::uint8_t> chunkIndexField(ChunkIndex const& index)
{
    // A single chunk needs no index, so the field is empty.
    if (index.storedStarts.size() < 2)
        return {};
    // Holds a u32 chunk size plus a u64 per chunk after the first: 3 chunks give 4 + 16 = 20
    // bytes. The cap allows at most 8191 chunks.
    const std::size_t dataSize = 4 + 8 * (index.storedStarts.size() - 1);
    if (dataSize > MAX_FIELD_DATA_SIZE || index.chunkSize > 0xffffffffu)
        return {};
    std::vector<std::uint8_t> field;
    field.reserve(FIELD_HEAD_SIZE + dataSize);
    append(field, CHUNK_INDEX_FIELD_ID);
    append(field, static_cast<std::uint16_t>(dataSize));
    append(field, static_cast<std::uint32_t>(index.chunkSize));
    for (std::size_t i = 1; i < index.storedStarts.size(); ++i)
        append(field, index.storedStarts[i]);
    return field;
}

std::optional<ChunkIndex> findChunkIndex(std::uint8_t const* extraFields, std::size_t extraSize,
                                         std::uint64_t storedSize, std::uint64_t size)
{
    // The position moves past the field before any check, so a field running past extraSize ends
    // the search with nothing.
    for (std::size_t at = 0; at + FIELD_HEAD_SIZE <= extraSize;) {
        const auto id = readAt<std::uint16_t>(extraFields + at);
        const auto dataSize = readAt<std::uint16_t>(extraFields + at + 2);
        const std::uint8_t* data = extraFields + at + FIELD_HEAD_SIZE;
        at += FIELD_HEAD_SIZE + dataSize;
        if (at > extraSize)
            return std::nullopt;
        if (id != CHUNK_INDEX_FIELD_ID)
            continue;
        // There must be at least one start, and the starts must be whole u64s.
        if (dataSize < 12 || (dataSize - 4) % 8 != 0)
            return std::nullopt;
        ChunkIndex index;
        index.chunkSize = readAt<std::uint32_t>(data);
        // One more chunk than starts listed: 20 data bytes give 3 chunks, which matches size 10
        // with chunkSize 4.
        const std::size_t chunks = 1 + (dataSize - 4) / 8;
        // As many chunks as the content needs: all full but the last, which is not empty.
        if (index.chunkSize == 0 || size / index.chunkSize + (size % index.chunkSize != 0) != chunks)
            return std::nullopt;
        index.storedStarts.push_back(0);
        for (std::size_t i = 1; i < chunks; ++i) {
            const auto start = readAt<std::uint64_t>(data + 4 + 8 * (i - 1));
            // Starts must rise strictly and stay below storedSize, so every chunk has stored
            // bytes.
            if (start <= index.storedStarts.back() || start >= storedSize)
                return std::nullopt;
            index.storedStarts.push_back(start);
        }
        return index;
    }
    return std::nullopt;
}

bool inflateRaw(std::uint8_t const* input, std::size_t inputSize, void* buffer, std::size_t size, bool last)
{
    z_stream& stream = inflater.stream;
    // The reset is needed because the thread's stream keeps its state from the chunk before.
    if (!inflater.ready || size > ZLIB_LIMIT || inputSize > ZLIB_LIMIT || inflateReset(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(inputSize);
    stream.next_out = static_cast<Bytef*>(buffer);
    stream.avail_out = static_cast<uInt>(size);
    // The last chunk must end the stream and fill exactly size bytes.
    if (last)
        return inflate(&stream, Z_FINISH) == Z_STREAM_END && stream.avail_out == 0;
    // zlib's report of where it stopped: between blocks, in the stream's last block, bits left over.
    constexpr int BETWEEN_BLOCKS = 128, IN_LAST_BLOCK = 64, BITS_LEFT = 63;
    // Any other chunk must use all of its input, fill its output exactly and stop between blocks
    // with no bits pending, as a chunk cut by a full flush ends.
    return inflate(&stream, Z_NO_FLUSH) == Z_OK && stream.avail_out == 0 && stream.avail_in == 0 &&
        (stream.data_type & (BETWEEN_BLOCKS | IN_LAST_BLOCK | BITS_LEFT)) == BETWEEN_BLOCKS;
}

bool inflateChunks(std::uint8_t const* stored, std::size_t storedSize, ChunkIndex const& index, void* buffer,
                   std::size_t size, std::uint32_t crc)
{
    const std::size_t chunks = index.storedStarts.size();
    // Checks the index against size. With size 10, chunkSize 4 and 3 starts, 8 < 10 and the
    // remaining 2 ≤ 4. Indexes with one chunk are refused.
    if (chunks < 2 || index.chunkSize == 0 || (chunks - 1) * index.chunkSize >= size ||
        size - (chunks - 1) * index.chunkSize > index.chunkSize)
        return false;
    // One checksum per chunk, since chunks finish in any order. They are combined only after all
    // have been joined.
    std::vector<std::uint32_t> crcs(chunks);
    // Each chunk writes only its own slice of buffer and its own crcs slot.
    auto inflateChunk = [&](std::size_t i) {
        const std::uint64_t start = index.storedStarts[i];
        const std::uint64_t end = i + 1 < chunks ? index.storedStarts[i + 1] : storedSize;
        const std::size_t first = i * index.chunkSize;
        const std::size_t count = std::min(index.chunkSize, size - first);
        auto* into = static_cast<std::uint8_t*>(buffer) + first;
        if (start >= end || end > storedSize ||
            !inflateRaw(stored + start, std::size_t(end - start), into, count, i + 1 == chunks))
            return false;
        crcs[i] = crc32Of(into, count);
        return true;
    };
    try {
        std::vector<threading::PoolTask<bool>> others;
        others.reserve(chunks - 1);
        for (std::size_t i = 1; i < chunks; ++i)
            others.emplace_back([&inflateChunk, i] { return inflateChunk(i); }, threading::defaultThreadPool());
        // Chunk 0 runs on the calling thread. The && order calls get() on every task even after a
        // failure, so none still uses inflateChunk or crcs after return.
        bool inflated = inflateChunk(0);
        for (auto& other : others)
            inflated = other.get() && inflated;
        if (!inflated)
            return false;
    } catch (std::exception const&) {
        return false; // no memory for the jobs
    }
    // Chains each chunk's checksum in order, using that chunk's length, to get the checksum of the
    // whole buffer.
    std::uint32_t combined = crcs[0];
    for (std::size_t i = 1; i < chunks; ++i) {
        const std::size_t count = std::min(index.chunkSize, size - i * index.chunkSize);
        combined = static_cast<std::uint32_t>(crc32_combine64(combined, crcs[i], static_cast<z_off64_t>(count)));
    }
    return combined == crc;
}

} // namespace zip_utils::detail
