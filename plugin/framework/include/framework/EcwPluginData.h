// The free-form state of one effect instance, kept in the instance's sequence data: a part saved with
// the project (`extra`) and a part valid only in the current run of the host (`resetableExtra`).
#pragma once

#include "utils/Dynamic.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace framework {

// Deep copies of the record's two maps, made on the main thread for readers on render threads. Nobody
// changes them after they are made; readers must not change them either.
struct EcwPluginRenderCopy {
    utils::Dynamic::Map extra;
    utils::Dynamic::Map resetableExtra;
};

// A value record of four members (equality, hash and text cover exactly these), plus the copy of its
// maps that render threads read. The maps are handles: copies of a record share them.
class EcwPluginData {
public:
    EcwPluginData() = default;
    EcwPluginData(std::optional<std::int64_t> sessionKey, bool doNotUpdateUI, utils::Dynamic::Map extra,
                  utils::Dynamic::Map resetableExtra);
    EcwPluginData(const EcwPluginData& other);
    EcwPluginData& operator=(const EcwPluginData& other);

    // The session key of the host run in which `resetableExtra` was last valid.
    std::optional<std::int64_t> sessionKey;
    // When true, the next Update Params UI command of the instance only sets it back to false.
    bool doNotUpdateUI = false;
    // Kept with the project.
    utils::Dynamic::Map extra;
    // Valid for the current run of the host only.
    utils::Dynamic::Map resetableExtra;

    friend bool operator==(const EcwPluginData& x, const EcwPluginData& y);
    std::int32_t hashCode() const;
    // "EcwPluginData(sessionKey=5, doNotUpdateUI=false, extra=Map(content={}), resetableExtra=...)".
    std::string toString() const;

    // The saved JSON text (see EcwPluginDataJson).
    std::string serialize() const;

    // Main thread: replaces the render copy by deep copies of the two maps as they are now. Called
    // after every main-thread command of the instance, so render threads never read a map that the
    // main thread may be changing.
    void publishRenderCopy();
    // Any thread: the copy last published (empty maps before the first publication).
    std::shared_ptr<const EcwPluginRenderCopy> renderCopy() const;

private:
    // Under a mutex rather than in a std::atomic<std::shared_ptr>: this toolchain's atomic shared_ptr
    // ends a load with a relaxed unlock, so a load and the next store race (the thread sanitizer says so).
    mutable std::mutex renderCopyMutex_;
    std::shared_ptr<const EcwPluginRenderCopy> renderCopy_{std::make_shared<EcwPluginRenderCopy>()};
};

// The JSON codec of the record. Compact text; members equal to their defaults are not written, in the
// order sessionKey, doNotUpdateUI, extra, resetableExtra; maps in their untagged form with tagged keys
// and values. Reading takes the members in any order, skips keys the record does not have and accepts
// strict JSON only. Stateless.
class EcwPluginDataJson {
public:
    std::string encodeToString(const EcwPluginData& data) const;
    // A text that is not a JSON object of this form fails with a utils::JsonException.
    EcwPluginData decodeFromString(std::string_view text) const;
};

// A codec made for one use.
inline EcwPluginDataJson ecwPluginDataJson()
{
    return {};
}

} // namespace framework
