// The sequence-data handle of an effect instance as the host hands it over: the bytes of a project's (or
// a damaged project's) handle, not only the text after them. The first byte picks the command the raw
// handle meets first (Sequence Resetup, Setdown, Flatten or Get Flattened), the rest is the handle. The
// face-tracker effect's driver takes the commands through the plug-in's own dispatch on the simulated
// host; every effect shares that sequence-data code.
//
// Whatever the bytes: Resetup leaves a live record, whose flat forms (Flatten and Get Flattened) agree
// and read back to the same text; Flatten and Get Flattened refuse bytes that are no live record and
// leave them to the host; Setdown disposes of any handle; the host gets every handle back.
#include "FuzzSupport.h"

#include "framework/AegpGlobals.h"
#include "framework/EcwPluginDriver.h"
#include "framework/Main.h"
#include "hostsim/Host.h"
#include "log/Facade.h"
#include "mienwatch/MienWatchPlugin.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

class Discarding final : public logging::Writer {
public:
    void write(logging::Severity, std::string_view, std::string_view, const std::exception_ptr&) override {}
};

framework::EcwPluginDriver& driver()
{
    static const std::shared_ptr<framework::EcwPluginDriver> instance =
        std::make_shared<framework::EcwPluginDriver>(std::make_shared<mienwatch::MienWatchPlugin>());
    return *instance;
}

PF_Err effectMain(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output, void* extra)
{
    try {
        return framework::main(driver(), cmd, in, out, params, output, extra);
    } catch (...) {
        fuzz::fail("no failure leaves the effect's dispatch", __FILE__, __LINE__);
    }
}

// One host per input: nothing of an earlier input (handles, log, shown messages) stays.
class Session {
public:
    Session()
    {
        framework::setAegpPicaBasicP(host.basicSuite());
        framework::aegpPluginIdAtomic = host.pluginId;
        type = &host.registerEffect("MienWatch", &effectMain);
        host.setUpType(*type);
        hostsim::Comp& comp = host.project().addComp("Comp", 64, 36, {1, 30});
        layer = &host.project().addLayer(comp, "Clip");
    }
    ~Session() { framework::setAegpPicaBasicP(nullptr); }

    hostsim::EffectInstance& instanceWith(std::string_view bytes)
    {
        hostsim::EffectInstance& fx = host.addInstance(*layer, *type);
        fx.sequenceData = host.newHandle(bytes.size());
        if (!bytes.empty()) {
            std::memcpy(*fx.sequenceData, bytes.data(), bytes.size());
        }
        return fx;
    }

    std::string bytesOf(PF_Handle handle)
    {
        const A_HandleSize size = host.suites().handle.host_get_handle_size(handle);
        return std::string(static_cast<const char*>(*handle), size);
    }

    // A command that succeeded without a message for the user; the message shows in the finding.
    void succeeded(PF_Err err)
    {
        if (!host.lastReturnMessage().empty()) {
            std::fprintf(stderr, "message: %s\n", host.lastReturnMessage().c_str());
        }
        FUZZ_CHECK(err == PF_Err_NONE && host.lastReturnMessage().empty());
    }

    // Get Flattened Sequence Data of a live instance: its flat bytes, the text and one NUL.
    std::string flattenedCopy(hostsim::EffectInstance& fx)
    {
        const PF_Handle live = fx.sequenceData;
        succeeded(host.run(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, &fx));
        FUZZ_CHECK(fx.sequenceData == live);
        const std::string flat = host.lastFlattenedSequenceData();
        FUZZ_CHECK(!flat.empty() && flat.back() == '\0' && flat.find('\0') == flat.size() - 1);
        return flat;
    }

    // A command that must refuse the instance's flat bytes: an error for the user, the handle untouched.
    void refusedOnFlatBytes(PF_Cmd cmd, hostsim::EffectInstance& fx, std::string_view bytes)
    {
        const PF_Handle flat = fx.sequenceData;
        FUZZ_CHECK(host.run(cmd, &fx) == PF_Err_NONE);
        FUZZ_CHECK(!host.lastReturnMessage().empty());
        FUZZ_CHECK(fx.sequenceData == flat);
        FUZZ_CHECK(bytesOf(flat) == bytes);
    }

    void setdown(hostsim::EffectInstance& fx)
    {
        succeeded(host.run(PF_Cmd_SEQUENCE_SETDOWN, &fx));
        FUZZ_CHECK(fx.sequenceData == nullptr);
    }

    // Resetup from whatever the handle holds, then both flat forms agree and read back unchanged.
    void resetupAndRoundTrip(hostsim::EffectInstance& fx)
    {
        FUZZ_CHECK(host.run(PF_Cmd_SEQUENCE_RESETUP, &fx) == PF_Err_NONE);
        FUZZ_CHECK(fx.sequenceData != nullptr);
        const std::string copied = flattenedCopy(fx);
        succeeded(host.run(PF_Cmd_SEQUENCE_FLATTEN, &fx));
        FUZZ_CHECK(fx.sequenceData != nullptr && bytesOf(fx.sequenceData) == copied);
        succeeded(host.run(PF_Cmd_SEQUENCE_RESETUP, &fx));
        FUZZ_CHECK(flattenedCopy(fx) == copied);
    }

    // Every handle back, no host object used after its release, no failure inside the host.
    void close()
    {
        host.closeProject();
        FUZZ_CHECK(host.ledger().outstanding() == 0);
        FUZZ_CHECK(host.ledger().faults().empty());
        FUZZ_CHECK(host.log().hostFailures().empty());
    }

private:
    hostsim::Host host;
    hostsim::EffectType* type = nullptr;
    hostsim::Layer* layer = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    logging::setWriters({std::make_shared<Discarding>()});
    framework::setAeVersion(framework::AEVersion{23, 6, 0, false});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string bytes = fuzz::textOf(data + 1, size - 1);
    Session session;
    hostsim::EffectInstance& fx = session.instanceWith(bytes);
    switch (data[0] % 4) {
    case 0:
        session.resetupAndRoundTrip(fx);
        break;
    case 1:
        break;
    case 2:
        session.refusedOnFlatBytes(PF_Cmd_SEQUENCE_FLATTEN, fx, bytes);
        break;
    default:
        session.refusedOnFlatBytes(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, fx, bytes);
        break;
    }
    session.setdown(fx);
    session.close();
    return 0;
}
