// The host's side of arbitrary-data parameters: New, Copy, Dispose, Flatten and Unflatten sent to the
// effect as command 22.
#include "HostInternals.h"

#include <stdexcept>

namespace hostsim {
namespace {

PF_ArbParamsExtra arbExtra(EffectInstance& fx, int paramIndex, A_long which)
{
    PF_ArbParamsExtra extra{};
    extra.which_function = which;
    extra.id = static_cast<A_short>(fx.type->params[paramIndex].def.u.arb_d.id);
    extra.u.new_func_params.refconPV = fx.type->params[paramIndex].def.u.arb_d.refconPV;
    return extra;
}

void checkArb(PF_Err err, const char* what)
{
    if (err)
        throw std::runtime_error(std::string("arbitrary-data ") + what + " failed with " + std::to_string(err));
}

} // namespace

PF_ArbitraryH Host::arbNew(EffectInstance& fx, int paramIndex)
{
    PF_ArbParamsExtra extra = arbExtra(fx, paramIndex, PF_Arbitrary_NEW_FUNC);
    PF_ArbitraryH result = nullptr;
    extra.u.new_func_params.arbPH = &result;
    checkArb(run(PF_Cmd_ARBITRARY_CALLBACK, &fx, nullptr, nullptr, &extra), "New");
    return result;
}

PF_ArbitraryH Host::arbCopy(EffectInstance& fx, int paramIndex, PF_ArbitraryH source)
{
    PF_ArbParamsExtra extra = arbExtra(fx, paramIndex, PF_Arbitrary_COPY_FUNC);
    PF_ArbitraryH result = nullptr;
    extra.u.copy_func_params.src_arbH = source;
    extra.u.copy_func_params.dst_arbPH = &result;
    checkArb(run(PF_Cmd_ARBITRARY_CALLBACK, &fx, nullptr, nullptr, &extra), "Copy");
    return result;
}

void Host::arbDispose(EffectInstance& fx, int paramIndex, PF_ArbitraryH value)
{
    PF_ArbParamsExtra extra = arbExtra(fx, paramIndex, PF_Arbitrary_DISPOSE_FUNC);
    extra.u.dispose_func_params.arbH = value;
    checkArb(run(PF_Cmd_ARBITRARY_CALLBACK, &fx, nullptr, nullptr, &extra), "Dispose");
}

std::string Host::arbFlatten(EffectInstance& fx, int paramIndex, PF_ArbitraryH value)
{
    PF_ArbParamsExtra size = arbExtra(fx, paramIndex, PF_Arbitrary_FLAT_SIZE_FUNC);
    A_u_long bytes = 0;
    size.u.flat_size_func_params.arbH = value;
    size.u.flat_size_func_params.flat_data_sizePLu = &bytes;
    checkArb(run(PF_Cmd_ARBITRARY_CALLBACK, &fx, nullptr, nullptr, &size), "Flat Size");
    std::string buffer(bytes, '\0');
    PF_ArbParamsExtra flatten = arbExtra(fx, paramIndex, PF_Arbitrary_FLATTEN_FUNC);
    flatten.u.flatten_func_params.arbH = value;
    flatten.u.flatten_func_params.buf_sizeLu = bytes;
    flatten.u.flatten_func_params.flat_dataPV = buffer.data();
    checkArb(run(PF_Cmd_ARBITRARY_CALLBACK, &fx, nullptr, nullptr, &flatten), "Flatten");
    return buffer;
}

PF_ArbitraryH Host::arbUnflatten(EffectInstance& fx, int paramIndex, const std::string& flat)
{
    PF_ArbParamsExtra extra = arbExtra(fx, paramIndex, PF_Arbitrary_UNFLATTEN_FUNC);
    PF_ArbitraryH result = nullptr;
    extra.u.unflatten_func_params.buf_sizeLu = static_cast<A_u_long>(flat.size());
    extra.u.unflatten_func_params.flat_dataPV = flat.data();
    extra.u.unflatten_func_params.arbPH = &result;
    checkArb(run(PF_Cmd_ARBITRARY_CALLBACK, &fx, nullptr, nullptr, &extra), "Unflatten");
    return result;
}

} // namespace hostsim
