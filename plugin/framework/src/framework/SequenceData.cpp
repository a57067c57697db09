// The sequence-data commands: live handles hold a stable reference to the record, flat handles its
// JSON text and a NUL.
#include "framework/SequenceData.h"

#include "framework/DuplicateDetection.h"
#include "framework/InstanceObjects.h"
#include "framework/RetiredRenderCopies.h"

#include "ae/SuitesProvider.h"
#include "ae/aegp/HostCall.h"
#include "ae/arbitrary/Arbitrary.h"
#include "log/Escaped.h"
#include "log/Logger.h"
#include "utils/Exceptions.h"
#include "utils/StableReference.h"

#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace framework {
namespace {

const logging::Logger& logger()
{
    static const logging::Logger instance = logging::Logger::withTag("io.corvane.framework.SequenceData");
    return instance;
}

PF_Handle presentSequenceData(const ae::InData& inData)
{
    const PF_Handle handle = inData.sequenceData.getValue();
    if (!handle) {
        throw utils::NullReferenceException("The instance has no sequence data.");
    }
    return handle;
}

// Runs `block` on the handle's bytes and unlocks the handle on every way out.
template <class F>
auto withLockedBytes(const PF_HandleSuite1& handles, PF_Handle handle, F&& block)
{
    const auto unlock = AE_SUITE_CALL(handles, host_unlock_handle);
    char* bytes = static_cast<char*>(ae::aegp::nonNull(AE_SUITE_CALL(handles, host_lock_handle)(handle)));
    try {
        if constexpr (std::is_void_v<decltype(block(bytes))>) {
            block(bytes);
            unlock(handle);
        } else {
            auto result = block(bytes);
            unlock(handle);
            return result;
        }
    } catch (...) {
        unlock(handle);
        throw;
    }
}

// The record of a live handle: 8 bytes holding a reference this plug-in issued to a record. Anything
// else (flat text, damaged or foreign bytes, a reference already released) is flat data: null. The
// bytes are only ever looked up, never followed.
struct LiveContent {
    void* reference = nullptr;
    std::shared_ptr<EcwPluginData> record;
};

// The reference an 8-byte handle may hold, as bytes only; null for a handle of another size.
void* referenceBytesOf(const PF_HandleSuite1& handles, PF_Handle handle)
{
    if (AE_SUITE_CALL(handles, host_get_handle_size)(handle) != sizeof(void*)) {
        return nullptr;
    }
    return withLockedBytes(handles, handle, [](const char* bytes) {
        void* read = nullptr;
        std::memcpy(&read, bytes, sizeof read);
        return read;
    });
}

LiveContent liveContentOf(const PF_HandleSuite1& handles, PF_Handle handle)
{
    void* reference = referenceBytesOf(handles, handle);
    std::shared_ptr<EcwPluginData> record = utils::findStableReference<EcwPluginData>(reference);
    return record ? LiveContent{reference, std::move(record)} : LiveContent{};
}

constexpr const char* noLiveRecord = "The sequence data holds no live record.";

// The live content, or a null-reference error for flat data.
LiveContent requireLive(const PF_HandleSuite1& handles, PF_Handle handle)
{
    LiveContent content = liveContentOf(handles, handle);
    if (!content.record) {
        throw utils::NullReferenceException(noLiveRecord);
    }
    return content;
}

// Ends the live content's reference. Its last published copy is kept first, for the renders that
// started before and still hold the reference in their copy of the handle. Flat content is left alone.
void releaseLive(const LiveContent& content)
{
    forgetLiveRecord(content.record.get());
    if (content.record) {
        RetiredRenderCopies::ofProcess().retire(content.reference, content.record->renderCopy());
    }
    utils::disposeStableReference(content.reference);
}

// A new live handle holding a reference to `record`, set as the out-data's sequence data.
void installLive(const PF_HandleSuite1& handles, const ae::OutData& outData, std::shared_ptr<EcwPluginData> record)
{
    noteLiveRecord(record);
    record->publishRenderCopy();
    outData.sequenceData.setValue(ae::arbitrary::newValueHandle(handles, utils::newStableReference(std::move(record))));
}

// A new handle of the text's bytes and one NUL.
PF_Handle newFlatHandle(const PF_HandleSuite1& handles, const std::string& text)
{
    const PF_Handle handle = ae::aegp::nonNull(AE_SUITE_CALL(handles, host_new_handle)(text.size() + 1));
    try {
        withLockedBytes(handles, handle, [&text](char* bytes) {
            std::memcpy(bytes, text.data(), text.size());
            bytes[text.size()] = '\0';
        });
    } catch (...) {
        AE_SUITE_CALL(handles, host_dispose_handle)(handle);
        throw;
    }
    return handle;
}

// The text up to its NUL, but never past the handle's size: a damaged project may hold text without one.
std::string readFlatText(const PF_HandleSuite1& handles, PF_Handle handle)
{
    const A_HandleSize size = AE_SUITE_CALL(handles, host_get_handle_size)(handle);
    // An empty handle holds no text, and the host need not give an address for no bytes.
    if (size == 0) {
        return {};
    }
    return withLockedBytes(handles, handle,
                           [size](const char* bytes) { return std::string(bytes, strnlen(bytes, size)); });
}

std::shared_ptr<EcwPluginData> freshRecord(std::int64_t sessionKey)
{
    return std::make_shared<EcwPluginData>(sessionKey, false, utils::Dynamic::Map(), utils::Dynamic::Map());
}

} // namespace

void sequenceSetup(std::int64_t sessionKey, const ae::InData& inData, const ae::OutData& outData,
                   const utils::Lifetime& lifetime)
{
    const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
    installLive(suites.pfHandleSuite1(), outData, freshRecord(sessionKey));
}

void sequenceResetup(std::int64_t sessionKey, const ae::InData& inData, const ae::OutData& outData,
                     const utils::Lifetime& lifetime)
{
    const PF_Handle flat = inData.sequenceData.getValue();
    if (!flat) {
        sequenceSetup(sessionKey, inData, outData, lifetime);
        return;
    }
    const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
    const PF_HandleSuite1& handles = suites.pfHandleSuite1();
    const std::string text = readFlatText(handles, flat);
    AE_SUITE_CALL(handles, host_dispose_handle)(flat);
    inData.sequenceData.setValue(nullptr);

    std::shared_ptr<EcwPluginData> record;
    try {
        record = std::make_shared<EcwPluginData>(ecwPluginDataJson().decodeFromString(text));
    } catch (const utils::Exception&) {
        // The instance keeps working with fresh data; the user still learns that the saved data was lost.
        const std::exception_ptr failure = std::current_exception();
        // The text comes from a project file: shown in part, with its control characters escaped.
        logger().error("Can't read the saved sequence data, a new one is set up instead: " +
                       logging::escapedExcerpt(text));
        installLive(handles, outData, freshRecord(sessionKey));
        std::rethrow_exception(failure);
    }
    if (record->sessionKey != sessionKey) {
        record->sessionKey = sessionKey;
        record->resetableExtra = utils::Dynamic::Map();
    } else {
        detachDuplicateFromSource(*record, flat);
    }
    installLive(handles, outData, std::move(record));
}

void sequenceFlatten(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime)
{
    const PF_Handle live = presentSequenceData(inData);
    const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
    const PF_HandleSuite1& handles = suites.pfHandleSuite1();
    const LiveContent content = requireLive(handles, live);
    const PF_Handle flat = newFlatHandle(handles, content.record->serialize());

    AE_SUITE_CALL(handles, host_dispose_handle)(live);
    noteFlattened(*content.record, flat);
    releaseLive(content);
    inData.sequenceData.setValue(nullptr);
    outData.sequenceData.setValue(flat);
}

void getFlattenedData(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime)
{
    const PF_Handle live = presentSequenceData(inData);
    const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
    const PF_HandleSuite1& handles = suites.pfHandleSuite1();
    const std::string text = requireLive(handles, live).record->serialize();
    outData.sequenceData.setValue(newFlatHandle(handles, text));
}

void sequenceSetdown(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime)
{
    const PF_Handle live = inData.sequenceData.getValue();
    if (!live) {
        return;
    }
    const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
    const PF_HandleSuite1& handles = suites.pfHandleSuite1();
    // The host may set down an instance it has just flattened, or one whose data never became live:
    // flat data holds no reference to release, but a record flattened into this very handle in this
    // run leaves the instance's objects to be ended under its token.
    const LiveContent content = liveContentOf(handles, live);
    const std::optional<std::int64_t> owner =
        content.record ? instanceToken(content.record->resetableExtra) : forgetFlattened(live);
    std::exception_ptr endingFailure;
    if (owner) {
        try {
            endInstanceObjectsAtSetdown(*owner);
        } catch (...) {
            // Raised once the instance's data is released, which must happen all the same.
            endingFailure = std::current_exception();
        }
    }
    releaseLive(content);
    AE_SUITE_CALL(handles, host_dispose_handle)(live);
    inData.sequenceData.setValue(nullptr);
    outData.sequenceData.setValue(nullptr);
    if (endingFailure) {
        std::rethrow_exception(endingFailure);
    }
}

RenderSource renderSourceOf(const ae::InData& inData)
{
    return ae::aegp::withTemporaryLifetime([&inData](const utils::Lifetime& lifetime) {
        const PF_Handle handle = presentSequenceData(inData);
        const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
        const PF_HandleSuite1& handles = suites.pfHandleSuite1();
        const void* reference = referenceBytesOf(handles, handle);
        if (std::shared_ptr<EcwPluginData> record = utils::findStableReference<EcwPluginData>(reference)) {
            return RenderSource{std::move(record), nullptr};
        }
        // Released after this render started (a save, a removal): the copy published last.
        if (std::shared_ptr<const EcwPluginRenderCopy> retired = RetiredRenderCopies::ofProcess().find(reference)) {
            return RenderSource{nullptr, std::move(retired)};
        }
        std::optional<EcwPluginData> flat;
        try {
            flat.emplace(ecwPluginDataJson().decodeFromString(readFlatText(handles, handle)));
        } catch (const utils::Exception&) {
            // A reference released too long ago, or damaged bytes.
            throw utils::NullReferenceException("The sequence data holds no live record and no readable flat data.");
        }
        return RenderSource{
            nullptr,
            std::make_shared<const EcwPluginRenderCopy>(EcwPluginRenderCopy{flat->extra, flat->resetableExtra})};
    });
}

std::shared_ptr<EcwPluginData> ecwPluginData(const ae::InData& inData)
{
    presentSequenceData(inData);
    if (std::shared_ptr<EcwPluginData> record = liveEcwPluginData(inData)) {
        return record;
    }
    throw utils::NullReferenceException(noLiveRecord);
}

std::shared_ptr<EcwPluginData> liveEcwPluginData(const ae::InData& inData)
{
    const PF_Handle handle = inData.sequenceData.getValue();
    if (!handle) {
        return nullptr;
    }
    return ae::aegp::withTemporaryLifetime([&inData, handle](const utils::Lifetime& lifetime) {
        const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
        return liveContentOf(suites.pfHandleSuite1(), handle).record;
    });
}

} // namespace framework
