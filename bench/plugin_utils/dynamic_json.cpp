// Writing and reading the JSON form of a per-instance map of typical size.
#include "utils/DynamicJson.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

utils::Dynamic::Map sampleMap()
{
    using Primitive = utils::Dynamic::Primitive;
    utils::Dynamic::Map map;
    for (int i = 0; i < 100; ++i) {
        utils::Dynamic::Map link;
        link.put(Primitive::ofString("layer"), Primitive::ofInt(i));
        link.put(Primitive::ofString("point"),
                 utils::Dynamic::Array(
                     {Primitive::ofFloat(0.25f * i), Primitive::ofFloat(1.0f / (i + 1)), Primitive::ofFloat(-3.5f)}));
        map.put(Primitive::ofString("link " + std::to_string(i)), link);
    }
    return map;
}

// 2^15 keys made of 15 "Aa" or "BB" blocks: all share one 31-based hash code ("Aa" and "BB" do), as
// keys of a project made to slow its reading down would.
std::string collidingKeysText()
{
    using Primitive = utils::Dynamic::Primitive;
    utils::Dynamic::Map map;
    for (int bits = 0; bits < 1 << 15; ++bits) {
        std::string key;
        for (int block = 0; block < 15; ++block) {
            key += (bits >> block & 1) ? "BB" : "Aa";
        }
        map.put(Primitive::ofString(key), Primitive::ofInt(bits));
    }
    return utils::toJsonText(utils::encodeUntagged(map));
}

void WriteMap(benchmark::State& state)
{
    const utils::Dynamic::Map map = sampleMap();
    for (auto _ : state) {
        benchmark::DoNotOptimize(utils::toJsonText(utils::encodeUntagged(map)));
    }
}
BENCHMARK(WriteMap);

void ReadMap(benchmark::State& state)
{
    const std::string text = utils::toJsonText(utils::encodeUntagged(sampleMap()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(utils::decodeMap(utils::parseJsonText(text)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ReadMap);

void ReadMapOfCollidingKeys(benchmark::State& state)
{
    const std::string text = collidingKeysText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(utils::decodeMap(utils::parseJsonText(text)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ReadMapOfCollidingKeys)->Unit(benchmark::kMillisecond);

} // namespace
