// The sequence-data commands: live handles hold a stable reference to the record, flat handles its
// JSON text and a NUL.
#include "framework/SequenceData.h"

#include "ae/SuitesProvider.h"
#include "ae/aegp/HostCall.h"
#include "ae/arbitrary/Arbitrary.h"
#include "log/Logger.h"
#include "utils/Exceptions.h"
#include "utils/StableReference.h"

#include <cstring>
#include <exception>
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

// What an instance's handle holds: flat text, or the stable reference of a live handle (null when
// it holds none).
struct HandleContent {
    bool flat = false;
    void* reference = nullptr;
};

// A handle holds flat text when its size is not that of a reference, or when it starts like the JSON
// object of the flat form: the first byte of a reference, the low byte of an aligned address, is never
// '{'. So flat bytes are never taken for an address.
HandleContent contentOf(const PF_HandleSuite1& handles, PF_Handle handle)
{
    if (AE_SUITE_CALL(handles, host_get_handle_size)(handle) != sizeof(void*)) {
        return {true, nullptr};
    }
    return withLockedBytes(handles, handle, [](const char* bytes) {
        HandleContent content;
        content.flat = bytes[0] == '{';
        if (!content.flat) {
            std::memcpy(&content.reference, bytes, sizeof content.reference);
        }
        return content;
    });
}

// The stable reference of a live handle; a flat handle or one without a reference is a null-reference
// error.
void* referenceOf(const HandleContent& content)
{
    if (content.flat) {
        throw utils::NullReferenceException("The sequence data is flat, not live.");
    }
    if (!content.reference) {
        throw utils::NullReferenceException("The sequence data holds no record.");
    }
    return content.reference;
}

void* liveReference(const PF_HandleSuite1& handles, PF_Handle handle)
{
    return referenceOf(contentOf(handles, handle));
}

std::shared_ptr<EcwPluginData> recordOf(void* reference)
{
    return ae::aegp::nonNull(utils::resolveStableReference<EcwPluginData>(reference));
}

// A new live handle holding a reference to `record`, set as the out-data's sequence data.
void installLive(const PF_HandleSuite1& handles, const ae::OutData& outData, std::shared_ptr<EcwPluginData> record)
{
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
        logger().error("Can't read the saved sequence data, a new one is set up instead: " + text);
        installLive(handles, outData, freshRecord(sessionKey));
        std::rethrow_exception(failure);
    }
    if (record->sessionKey != sessionKey) {
        record->sessionKey = sessionKey;
        record->resetableExtra = utils::Dynamic::Map();
    }
    installLive(handles, outData, std::move(record));
}

void sequenceFlatten(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime)
{
    const PF_Handle live = presentSequenceData(inData);
    const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
    const PF_HandleSuite1& handles = suites.pfHandleSuite1();
    void* reference = liveReference(handles, live);
    const PF_Handle flat = newFlatHandle(handles, recordOf(reference)->serialize());

    AE_SUITE_CALL(handles, host_dispose_handle)(live);
    utils::disposeStableReference(reference);
    inData.sequenceData.setValue(nullptr);
    outData.sequenceData.setValue(flat);
}

void getFlattenedData(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime)
{
    const PF_Handle live = presentSequenceData(inData);
    const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
    const PF_HandleSuite1& handles = suites.pfHandleSuite1();
    const std::string text = recordOf(liveReference(handles, live))->serialize();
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
    // The host may set down an instance it has just flattened: then there is no record to release.
    const HandleContent content = contentOf(handles, live);
    if (!content.flat) {
        utils::disposeStableReference(referenceOf(content));
    }
    AE_SUITE_CALL(handles, host_dispose_handle)(live);
    inData.sequenceData.setValue(nullptr);
    outData.sequenceData.setValue(nullptr);
}

std::shared_ptr<EcwPluginData> ecwPluginData(const ae::InData& inData)
{
    return ae::aegp::withTemporaryLifetime([&inData](const utils::Lifetime& lifetime) {
        const PF_Handle live = presentSequenceData(inData);
        const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
        return recordOf(liveReference(suites.pfHandleSuite1(), live));
    });
}

} // namespace framework
