// The host's arbitrary-data callbacks: value handles, flat forms and the handler's operations.
#include "ae/arbitrary/HandleArbitrary.h"

#include "ae/HostErrors.h"
#include "ae/SuitesProvider.h"
#include "ae/aegp/HostCall.h"
#include "ae/arbitrary/Arbitrary.h"

#include "log/Logger.h"
#include "utils/Exceptions.h"

#include <cstring>
#include <string>

namespace ae::arbitrary {
namespace {

// One logger serves every arbitrary-data command; its tag is the one the tests look for.
const logging::Logger& logger()
{
    static const logging::Logger instance = logging::Logger::withTag("io.corvane.ae.Arbitrary");
    return instance;
}

std::string commandName(A_long which)
{
    // Names for the debug log only; a number outside the table is printed, e.g. 11 gives "Unknown
    // 11".
    switch (which) {
    case PF_Arbitrary_NEW_FUNC:
        return "New";
    case PF_Arbitrary_DISPOSE_FUNC:
        return "Dispose";
    case PF_Arbitrary_COPY_FUNC:
        return "Copy";
    case PF_Arbitrary_FLAT_SIZE_FUNC:
        return "FLat Size";
    case PF_Arbitrary_FLATTEN_FUNC:
        return "Flatten";
    case PF_Arbitrary_UNFLATTEN_FUNC:
        return "Unflatten";
    case PF_Arbitrary_INTERP_FUNC:
        return "Inter";
    case PF_Arbitrary_COMPARE_FUNC:
        return "Compare";
    case PF_Arbitrary_PRINT_SIZE_FUNC:
        return "Print Size";
    case PF_Arbitrary_PRINT_FUNC:
        return "Print";
    case PF_Arbitrary_SCAN_FUNC:
        return "Scan";
    default:
        return "Unknown " + std::to_string(which);
    }
}

[[noreturn]] void structDamaged()
{
    // Raises the host's internal-struct-damaged error, code 512, used for every pointer the host
    // should have passed.
    throw AfterEffectsPFException(PF_Err_INTERNAL_STRUCT_DAMAGED);
}

template <class P>
P present(P pointer)
{
    // A missing host pointer is reported as error 512, not as a null-reference exception.
    if (!pointer) {
        structDamaged();
    }
    return pointer;
}

template <class P>
P presentValue(P handle)
{
    // Unlike present, a missing value handle is a null reference; the size commands check it only
    // after their output pointer.
    if (!handle) {
        throw utils::NullReferenceException("The host passed no arbitrary value handle.");
    }
    return handle;
}

ArbitraryParamHandlerBase& handlerOf(void* refcon)
{
    // A null refcon, or one that resolves to no handler, raises 512.
    auto handler = utils::resolveStableReference<ArbitraryParamHandlerBase>(present(refcon));
    if (!handler) {
        structDamaged();
    }
    // The refcon's reference is never disposed while the plug-in is loaded, so the handler outlives
    // this call.
    return *handler;
}

// The cell of a value handle, locked until `lifetime` ends. Both suite functions are looked up before
// the lock.
void** lockedCell(const PF_HandleSuite1& handles, PF_Handle handle, const utils::Lifetime& lifetime)
{
    // Both functions are looked up before locking, so a host without an unlock throws before
    // anything is locked.
    const auto lock = AE_SUITE_CALL(handles, host_lock_handle);
    const auto unlock = AE_SUITE_CALL(handles, host_unlock_handle);
    const auto cell = lifetime.allocate(
        [&] {
            // A null lock result throws before the allocation exists, so no unlock runs for a lock
            // that failed.
            auto* locked = static_cast<void**>(lock(handle));
            if (!locked) {
                throw utils::NullReferenceException("The host could not lock an arbitrary value handle.");
            }
            return locked;
        },
        [unlock, handle](void**) { unlock(handle); });
    return cell.resource();
}

// Runs `block` on the cell of a value handle, locked on a lifetime of its own that ends (and unlocks)
// on every way out.
template <class F>
auto withLockedCell(const PF_HandleSuite1& handles, PF_Handle handle, F&& block)
{
    // The temporary lifetime ends when block returns or throws, which unlocks the cell on both
    // paths.
    return aegp::withTemporaryLifetime(
        [&](const utils::Lifetime& lifetime) { return block(*lockedCell(handles, handle, lifetime)); });
}

// new(8), lock, store what `produce` makes, unlock. A failure disposes the new handle.
template <class Produce>
PF_Handle makeValueHandle(const PF_HandleSuite1& handles, Produce&& produce)
{
    // dispose is looked up before the handle is made, so a host lacking it fails with no handle to
    // lose.
    const auto dispose = AE_SUITE_CALL(handles, host_dispose_handle);
    // The handle holds exactly one pointer: the stable reference of the value.
    PF_Handle handle = AE_SUITE_CALL(handles, host_new_handle)(sizeof(void*));
    if (!handle) {
        throw utils::NullReferenceException("The host could not make an arbitrary value handle.");
    }
    // If locking or produce fails, the fresh handle is disposed before the failure goes on, so the
    // host keeps no half-made handle.
    try {
        withLockedCell(handles, handle, [&](void*& cell) { cell = produce(); });
    } catch (...) {
        dispose(handle);
        throw;
    }
    return handle;
}

// Takes ownership of a reference: ended if its handle can't be made.
PF_Handle handleFor(const PF_HandleSuite1& handles, void* reference)
{
    // If the handle can't be made, the reference passed in is disposed here, so the caller never
    // has to.
    try {
        return makeValueHandle(handles, [reference] { return reference; });
    } catch (...) {
        utils::disposeStableReference(reference);
        throw;
    }
}

// Copies the text and its NUL into a host buffer of `capacity` bytes, or raises 512 when they don't fit.
void writeText(const std::string& text, void* buffer, A_u_long capacity)
{
    // The text needs size + 1 bytes for its NUL: "four" fits in 5 but not in 4. The check comes
    // first, so on failure nothing is written.
    if (text.size() >= capacity) {
        structDamaged();
    }
    std::memcpy(buffer, text.data(), text.size());
    static_cast<char*>(buffer)[text.size()] = '\0';
}

// The bytes up to the first NUL, but never beyond `capacity`.
std::string_view readText(const void* buffer, A_u_long capacity)
{
    const auto* bytes = static_cast<const char*>(buffer);
    // strnlen stops at capacity, so text without a NUL inside the host's size is cut: "abcdef"
    // with capacity 3 gives "abc".
    return std::string_view(bytes, strnlen(bytes, capacity));
}

void dispatch(const SuitesProvider& suites, PF_ArbParamsExtra& extra)
{
    auto& u = extra.u;
    // The handle suite is fetched only when a case needs it, after that case's pointer checks, so
    // a missing pointer is reported as 512 before any suite lookup.
    const auto handles = [&suites]() -> const PF_HandleSuite1& { return suites.pfHandleSuite1(); };
    switch (extra.which_function) {
    case PF_Arbitrary_NEW_FUNC: {
        auto& p = u.new_func_params;
        // Each case checks the refcon first, then the other host pointers in the record's order,
        // and writes its output last, so a failed check leaves the output untouched.
        ArbitraryParamHandlerBase& handler = handlerOf(p.refconPV);
        PF_ArbitraryH* out = present(p.arbPH);
        *out = makeValueHandle(handles(), [&handler] { return handler.newReference(); });
        return;
    }
    case PF_Arbitrary_DISPOSE_FUNC: {
        auto& p = u.dispose_func_params;
        ArbitraryParamHandlerBase& handler = handlerOf(p.refconPV);
        PF_ArbitraryH handle = present(p.arbH);
        const PF_HandleSuite1& suite = handles();
        const auto dispose = AE_SUITE_CALL(suite, host_dispose_handle);
        // The handler ends the reference under the lock and the cell is cleared; the handle is
        // disposed only after the lock is released. If the handler throws, the cell keeps its
        // reference and the handle is not disposed.
        withLockedCell(suite, handle, [&handler](void*& cell) {
            handler.disposeReference(cell);
            cell = nullptr;
        });
        dispose(handle);
        return;
    }
    case PF_Arbitrary_COPY_FUNC: {
        auto& p = u.copy_func_params;
        ArbitraryParamHandlerBase& handler = handlerOf(p.refconPV);
        PF_ArbitraryH source = present(p.src_arbH);
        PF_ArbitraryH* out = present(p.dst_arbPH);
        // The source is read under a lock of its own; the clone then goes to handleFor, which owns
        // it from there.
        void* copy = handler.cloneReference(valueHandleReference(handles(), source));
        *out = handleFor(handles(), copy);
        return;
    }
    case PF_Arbitrary_FLAT_SIZE_FUNC: {
        auto& p = u.flat_size_func_params;
        ArbitraryParamHandlerBase& handler = handlerOf(p.refconPV);
        A_u_long* out = present(p.flat_data_sizePLu);
        // The size output is checked before the value handle, so a missing output is 512 and a
        // missing value a null reference.
        PF_ArbitraryH handle = presentValue(p.arbH);
        *out = handler.flatSizeOfReference(valueHandleReference(handles(), handle));
        return;
    }
    case PF_Arbitrary_FLATTEN_FUNC: {
        auto& p = u.flatten_func_params;
        ArbitraryParamHandlerBase& handler = handlerOf(p.refconPV);
        PF_ArbitraryH handle = present(p.arbH);
        void* buffer = present(p.flat_dataPV);
        // A serialized text too long for buf_sizeLu raises 512.
        writeText(handler.serializeReference(valueHandleReference(handles(), handle)), buffer, p.buf_sizeLu);
        return;
    }
    case PF_Arbitrary_UNFLATTEN_FUNC: {
        auto& p = u.unflatten_func_params;
        ArbitraryParamHandlerBase& handler = handlerOf(p.refconPV);
        const void* buffer = present(p.flat_dataPV);
        PF_ArbitraryH* out = present(p.arbPH);
        // The read is bounded by buf_sizeLu, so a buffer without a NUL is cut at that size.
        void* value = handler.deserializeReference(readText(buffer, p.buf_sizeLu));
        *out = handleFor(handles(), value);
        return;
    }
    case PF_Arbitrary_INTERP_FUNC: {
        auto& p = u.interp_func_params;
        ArbitraryParamHandlerBase& handler = handlerOf(p.refconPV);
        PF_ArbitraryH left = present(p.left_arbH);
        PF_ArbitraryH right = present(p.right_arbH);
        PF_ArbitraryH* out = present(p.interpPH);
        void* leftValue = valueHandleReference(handles(), left);
        // The two references are read under separate short locks; the interpolated one is then
        // owned by handleFor.
        void* rightValue = valueHandleReference(handles(), right);
        *out = handleFor(handles(), handler.interpolateReferences(leftValue, rightValue, p.tF));
        return;
    }
    case PF_Arbitrary_COMPARE_FUNC: {
        auto& p = u.compare_func_params;
        ArbitraryParamHandlerBase& handler = handlerOf(p.refconPV);
        PF_ArbitraryH a = present(p.a_arbH);
        PF_ArbitraryH b = present(p.b_arbH);
        PF_ArbCompareResult* out = present(p.compareP);
        void* aValue = valueHandleReference(handles(), a);
        void* bValue = valueHandleReference(handles(), b);
        *out = hostCode(handler.compareReferences(aValue, bValue));
        return;
    }
    case PF_Arbitrary_PRINT_SIZE_FUNC: {
        auto& p = u.print_size_func_params;
        ArbitraryParamHandlerBase& handler = handlerOf(p.refconPV);
        A_u_long* out = present(p.print_sizePLu);
        // Print size reuses the flat size, so printing and flattening write the same bytes.
        PF_ArbitraryH handle = presentValue(p.arbH);
        *out = handler.flatSizeOfReference(valueHandleReference(handles(), handle));
        return;
    }
    case PF_Arbitrary_PRINT_FUNC: {
        auto& p = u.print_func_params;
        ArbitraryParamHandlerBase& handler = handlerOf(p.refconPV);
        PF_ArbitraryH handle = present(p.arbH);
        A_char* buffer = present(p.print_bufferPC);
        writeText(handler.serializeReference(valueHandleReference(handles(), handle)), buffer, p.print_sizeLu);
        return;
    }
    case PF_Arbitrary_SCAN_FUNC: {
        auto& p = u.scan_func_params;
        ArbitraryParamHandlerBase& handler = handlerOf(p.refconPV);
        const A_char* buffer = present(p.bufPC);
        PF_ArbitraryH* out = present(p.arbPH);
        void* value = handler.deserializeReference(readText(buffer, p.bytes_to_scanLu));
        *out = handleFor(handles(), value);
        return;
    }
    }
}

} // namespace

PF_ArbCompareResult hostCode(Order order)
{
    // Translates the handler's four orders to the host's compare codes; a value outside the enum
    // goes to utils::invalidEnum.
    switch (order) {
    case Order::Less:
        return PF_ArbCompare_LESS;
    case Order::Greater:
        return PF_ArbCompare_MORE;
    case Order::Equal:
        return PF_ArbCompare_EQUAL;
    case Order::NotEqual:
        return PF_ArbCompare_NOT_EQUAL;
    }
    utils::invalidEnum();
}

PF_Handle newValueHandle(const PF_HandleSuite1& handles, void* reference)
{
    return handleFor(handles, reference);
}

PF_Handle newValueHandleFrom(const PF_HandleSuite1& handles, const std::function<void*()>& makeReference)
{
    return makeValueHandle(handles, makeReference);
}

void* valueHandleReference(const PF_HandleSuite1& handles, PF_Handle handle)
{
    // The lock lasts only for the read; what is returned is the pointer that was in the cell.
    return withLockedCell(handles, handle, [](void*& cell) { return cell; });
}

void* lockedValueHandleReference(const PF_HandleSuite1& handles, PF_Handle handle, const utils::Lifetime& lifetime)
{
    // The cell stays locked until the caller's lifetime ends.
    return *lockedCell(handles, handle, lifetime);
}

void replaceValueHandleReference(const PF_HandleSuite1& handles, PF_Handle handle, void* reference)
{
    void* old = nullptr;
    try {
        withLockedCell(handles, handle, [&](void*& cell) {
            old = cell;
            cell = reference;
        });
    } catch (...) {
        // The cell is written only once the lock succeeded, and nothing can fail after it.
        utils::disposeStableReference(reference);
        throw;
    }
    // The old reference is disposed only after the swap, once the cell has been unlocked.
    utils::disposeStableReference(old);
}

void handleArbitrary(const InData& inData, PF_ArbParamsExtra* extra, const utils::Lifetime& lifetime)
{
    if (!extra) {
        throw utils::NullReferenceException("The arbitrary-data command came without its record.");
    }
    const A_long which = extra->which_function;
    // Logged before the range check, so unknown commands appear in the debug log too.
    logger().debug([which] { return commandName(which); });
    const SuitesProvider suites(inData.picaBasicP(), lifetime);
    // The unsigned cast turns negative values into large ones, so -1 is turned away along with 11
    // and above; such commands only warn and return.
    if (static_cast<std::uint32_t>(which) > PF_Arbitrary_SCAN_FUNC) {
        logger().warn("Unsupported Arbitrary command.");
        return;
    }
    dispatch(suites, *extra);
}

} // namespace ae::arbitrary
