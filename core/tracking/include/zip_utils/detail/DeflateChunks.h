// Deflated entries in independent chunks. The writer ends a chunk every CHUNK_SIZE bytes of content
// with a full flush, so that no chunk refers back into another, and names where each chunk starts
// among the stored bytes in an extra field of its own, which other ZIP readers skip. A reader that
// finds the field inflates the chunks at once on several threads; the stored bytes remain one
// ordinary deflate stream, which any reader inflates as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zip_utils::detail {

// The extra field's header id ("Ck"), outside the ids the format and known tools use.
constexpr std::uint16_t CHUNK_INDEX_FIELD_ID = 0x6b43;
// Content bytes per chunk: a frame entry of an analysis file makes a handful of chunks.
constexpr std::size_t CHUNK_SIZE = std::size_t(128) << 10;

struct ChunkIndex {
    // Content bytes of every chunk but the last, which holds the rest.
    std::size_t chunkSize = CHUNK_SIZE;
    // Where each chunk starts among the entry's stored bytes; the first starts at 0.
    std::vector<std::uint64_t> storedStarts;
};

struct DeflatedChunks {
    std::vector<std::uint8_t> stored;
    ChunkIndex index;
};

// The ZIP checksum (CRC-32) of the bytes.
std::uint32_t crc32Of(void const* bytes, std::size_t size);

// zlib's raw deflate stream of the bytes at the level, with a full flush after every chunk; none
// when zlib fails.
std::optional<DeflatedChunks> deflateInChunks(void const* bytes, std::size_t size, int level,
                                              std::size_t chunkSize = CHUNK_SIZE);

// The extra-field record (id, length, data) of the index; empty for an entry of one chunk, which
// needs none, and for one with too many chunks for a field.
std::vector<std::uint8_t> chunkIndexField(ChunkIndex const& index);

// The index in an entry's extra fields, when there is one and it fits the entry: as many chunks as
// the content needs, starting in increasing order within the stored bytes.
std::optional<ChunkIndex> findChunkIndex(std::uint8_t const* extraFields, std::size_t extraSize,
                                         std::uint64_t storedSize, std::uint64_t size);

// Inflates raw deflate input into exactly `size` bytes: input that ends early or would give more
// fails. The last chunk of a stream must end it; another chunk must use all its input and end
// between two blocks.
bool inflateRaw(std::uint8_t const* input, std::size_t inputSize, void* buffer, std::size_t size, bool last);

// Inflates the chunks that the index names, each on whichever thread of the default pool takes it,
// into the entry's `size` bytes; true when every chunk inflated and the whole has the checksum.
bool inflateChunks(std::uint8_t const* stored, std::size_t storedSize, ChunkIndex const& index, void* buffer,
                   std::size_t size, std::uint32_t crc);

} // namespace zip_utils::detail
