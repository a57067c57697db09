// The host's calls of an effect's arbitrary-data callbacks (command 22): New, Copy, Dispose, Flatten,
// Unflatten, Interpolate and Compare, and the static values tests give a stream.
#include "HostInternals.h"

#include <stdexcept>
#include <utility>

namespace hostsim {
namespace {

// Checks the parameter before any command is built: an index out of range, or a parameter that is
// not arbitrary data, throws std::invalid_argument. The record starts zeroed, then gets the
// selector, the definition's id narrowed to A_short, and the definition's refcon. The refcon goes
// in through the New member of the union whatever the selector, and each caller then fills its
// selector's own fields.
PF_ArbParamsExtra arbExtra(const EffectType& type, int paramIndex, A_long which)
{
    const auto& params = type.params;
    if (paramIndex < 0 || static_cast<std::size_t>(paramIndex) >= params.size() ||
        params[paramIndex].def.param_type != PF_Param_ARBITRARY_DATA)
        throw std::invalid_argument("parameter " + std::to_string(paramIndex) + " holds no arbitrary data");
    PF_ArbParamsExtra extra{};
    extra.which_function = which;
    extra.id = static_cast<A_short>(params[paramIndex].def.u.arb_d.id);
    extra.u.new_func_params.refconPV = params[paramIndex].def.u.arb_d.refconPV;
    return extra;
}

// A callback that makes a value must make one.
PF_ArbitraryH made(PF_ArbitraryH value, const char* what)
{
    // A null handle throws std::runtime_error naming the callback, so arbNew, arbCopy,
    // arbUnflatten and arbInterpolate never return null.
    if (!value)
        throw std::runtime_error(std::string("the effect's arbitrary-data ") + what + " made no value");
    return value;
}

} // namespace

// A removed instance is swapped for null because run() refuses removed instances with
// std::logic_error; the command then goes to the type alone. Any nonzero error becomes
// std::runtime_error, so a returned value is always PF_Err_NONE.
PF_Err Host::arbitraryCall(EffectType& type, EffectInstance* instance, PF_ArbParamsExtra& extra, const char* what)
{
    if (instance && instance->removed)
        instance = nullptr; // values outliving their instance are the type's business
    const PF_Err err = run(PF_Cmd_ARBITRARY_CALLBACK, instance, nullptr, nullptr, &extra, std::nullopt, &type);
    if (err)
        throw std::runtime_error(std::string("arbitrary-data ") + what + " failed with " + std::to_string(err));
    return err;
}

// The effect writes its new handle through arbPH into `result`, which starts null so that a
// callback writing nothing is caught by made().
PF_ArbitraryH Host::arbNew(EffectInstance& fx, int paramIndex)
{
    PF_ArbParamsExtra extra = arbExtra(*fx.type, paramIndex, PF_Arbitrary_NEW_FUNC);
    PF_ArbitraryH result = nullptr;
    extra.u.new_func_params.arbPH = &result;
    arbitraryCall(*fx.type, &fx, extra, "New");
    return made(result, "New");
}

PF_ArbitraryH Host::arbCopy(EffectInstance& fx, int paramIndex, PF_ArbitraryH source)
{
    PF_ArbParamsExtra extra = arbExtra(*fx.type, paramIndex, PF_Arbitrary_COPY_FUNC);
    PF_ArbitraryH result = nullptr;
    extra.u.copy_func_params.src_arbH = source;
    extra.u.copy_func_params.dst_arbPH = &result;
    arbitraryCall(*fx.type, &fx, extra, "Copy");
    return made(result, "Copy");
}

void Host::arbDispose(EffectInstance& fx, int paramIndex, PF_ArbitraryH value)
{
    PF_ArbParamsExtra extra = arbExtra(*fx.type, paramIndex, PF_Arbitrary_DISPOSE_FUNC);
    extra.u.dispose_func_params.arbH = value;
    arbitraryCall(*fx.type, &fx, extra, "Dispose");
}

// Two commands in order: Flat Size writes the byte count into `bytes`, then Flatten gets a
// zero-filled buffer of exactly that size. The returned string is that whole buffer, so its length
// always equals the Flat Size answer, whatever Flatten wrote. A size of 0 gives an empty string,
// and its data pointer is still passed.
std::string Host::arbFlatten(EffectInstance& fx, int paramIndex, PF_ArbitraryH value)
{
    PF_ArbParamsExtra size = arbExtra(*fx.type, paramIndex, PF_Arbitrary_FLAT_SIZE_FUNC);
    A_u_long bytes = 0;
    size.u.flat_size_func_params.arbH = value;
    size.u.flat_size_func_params.flat_data_sizePLu = &bytes;
    arbitraryCall(*fx.type, &fx, size, "Flat Size");
    std::string buffer(bytes, '\0');
    PF_ArbParamsExtra flatten = arbExtra(*fx.type, paramIndex, PF_Arbitrary_FLATTEN_FUNC);
    flatten.u.flatten_func_params.arbH = value;
    flatten.u.flatten_func_params.buf_sizeLu = bytes;
    flatten.u.flatten_func_params.flat_dataPV = buffer.data();
    arbitraryCall(*fx.type, &fx, flatten, "Flatten");
    return buffer;
}

// The effect reads straight from `flat`'s bytes, with the size taken from flat.size(); the string
// must stay alive for the call.
PF_ArbitraryH Host::arbUnflatten(EffectInstance& fx, int paramIndex, const std::string& flat)
{
    PF_ArbParamsExtra extra = arbExtra(*fx.type, paramIndex, PF_Arbitrary_UNFLATTEN_FUNC);
    PF_ArbitraryH result = nullptr;
    extra.u.unflatten_func_params.buf_sizeLu = static_cast<A_u_long>(flat.size());
    extra.u.unflatten_func_params.flat_dataPV = flat.data();
    extra.u.unflatten_func_params.arbPH = &result;
    arbitraryCall(*fx.type, &fx, extra, "Unflatten");
    return made(result, "Unflatten");
}

// `t` is passed on unchanged; ArbitraryValues::valueAt computes it as the fraction of the time
// between the two keyframes.
PF_ArbitraryH Host::arbInterpolate(EffectInstance& fx, int paramIndex, PF_ArbitraryH left, PF_ArbitraryH right,
                                   double t)
{
    PF_ArbParamsExtra extra = arbExtra(*fx.type, paramIndex, PF_Arbitrary_INTERP_FUNC);
    PF_ArbitraryH result = nullptr;
    extra.u.interp_func_params.left_arbH = left;
    extra.u.interp_func_params.right_arbH = right;
    extra.u.interp_func_params.tF = t;
    extra.u.interp_func_params.interpPH = &result;
    arbitraryCall(*fx.type, &fx, extra, "Interpolate");
    return made(result, "Interpolate");
}

PF_ArbCompareResult Host::arbCompare(EffectInstance& fx, int paramIndex, PF_ArbitraryH a, PF_ArbitraryH b)
{
    PF_ArbParamsExtra extra = arbExtra(*fx.type, paramIndex, PF_Arbitrary_COMPARE_FUNC);
    // Starts at -1, so an effect that succeeds without writing through compareP reports -1.
    PF_ArbCompareResult result = -1;
    extra.u.compare_func_params.a_arbH = a;
    extra.u.compare_func_params.b_arbH = b;
    extra.u.compare_func_params.compareP = &result;
    arbitraryCall(*fx.type, &fx, extra, "Compare");
    return result;
}

// Each default is taken out with std::exchange before it is disposed, so the definition no longer
// points at it even if Dispose throws. A type without an entry point frees the block itself;
// otherwise Dispose is sent with no instance. An exception stops the loop and leaves later
// defaults in place.
void Host::disposeDefaultValues(EffectType& type)
{
    for (std::size_t i = 0; i < type.params.size(); ++i) {
        PF_ArbitraryDef& arb = type.params[i].def.u.arb_d;
        if (type.params[i].def.param_type != PF_Param_ARBITRARY_DATA || !arb.dephault)
            continue;
        PF_ArbitraryH value = std::exchange(arb.dephault, nullptr);
        if (!type.entry) {
            disposeBlock(value, "pf handle");
            continue;
        }
        PF_ArbParamsExtra extra = arbExtra(type, static_cast<int>(i), PF_Arbitrary_DISPOSE_FUNC);
        extra.u.dispose_func_params.arbH = value;
        arbitraryCall(type, nullptr, extra, "Dispose");
    }
}

// The handle becomes the static value: ArbitraryValues holds it and releases the static value it
// replaces.
void Host::setArbitraryValue(EffectInstance& fx, int paramIndex, PF_ArbitraryH value)
{
    internals_->arbitrary.setStatic(fx, paramIndex, value);
}

std::size_t Host::arbitraryValuesKept() const
{
    return internals_->arbitrary.kept();
}

} // namespace hostsim
