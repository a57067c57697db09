// The one driver of an effect type: turns the host's effect commands into calls on the effect
// object, its element tree and the instance's sequence data. Built once per process; its members
// never change after construction, so render threads read them without a lock.
#pragma once

#include "framework/EcwElements.h"
#include "framework/EcwPlugin.h"
#include "framework/ecw/ParamInfoStorage.h"

#include "ae/InData.h"
#include "ae/OutData.h"
#include "ae/Params.h"
#include "ae/SuitesProvider.h"
#include "log/Logger.h"
#include "utils/Lifetime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace framework {

// Out flags of Global Setup: deep colour aware, use output extent, custom UI, pixel independent,
// send Update Params UI, wide time input.
inline constexpr std::int32_t driverOutFlags = 0x06008442;
inline constexpr std::int32_t driverOutFlags2 = 0x08821408;

// The host SDK's packing of a version into the effect's 32-bit version.
std::uint32_t packVersion(const ae::Version& version);

// Copies the whole source world into the destination with the host's world copy.
void copyWorld(const ae::SuitesProvider& suites, PF_ProgPtr effectRef, PF_EffectWorld* source,
               PF_EffectWorld* destination);

class EcwPluginDriver : public std::enable_shared_from_this<EcwPluginDriver> {
public:
    explicit EcwPluginDriver(std::shared_ptr<EcwPlugin> plugin);
    virtual ~EcwPluginDriver() = default;
    EcwPluginDriver(const EcwPluginDriver&) = delete;
    EcwPluginDriver& operator=(const EcwPluginDriver&) = delete;

    EcwPlugin& plugin() const { return *plugin_; }
    const std::string& pluginName() const { return pluginName_; }
    std::int64_t sessionKey() const { return sessionKey_; }
    const EcwRoot& root() const { return *root_; }
    const std::vector<std::shared_ptr<EcwElement>>& uiElements() const { return uiElements_; }
    const std::shared_ptr<const ecw::EcwParamInfoStorage>& paramInfoStorage() const { return paramInfoStorage_; }

    virtual void about(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime);
    virtual void globalSetup(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime);
    virtual void globalSetdown(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime);
    virtual void paramsSetup(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime);
    void event(const ae::InData& inData, const ae::OutData& outData, ae::Params& params, const ae::Output& output,
               PF_EventExtra* extra, const utils::Lifetime& lifetime);
    virtual void userChangedParam(const ae::InData& inData, const ae::OutData& outData, ae::Params& params,
                                  const ae::Output& output, PF_UserChangedParamExtra* extra,
                                  const utils::Lifetime& lifetime);
    virtual void updateParamsUI(const ae::InData& inData, const ae::OutData& outData, ae::Params& params,
                                const ae::Output& output, const utils::Lifetime& lifetime);
    // `extra` is a stable reference to an ae::aegp::Effect::GenericBlock, made by callGeneric.
    void completelyGeneral(const ae::InData& inData, const ae::OutData& outData, ae::Params& params, void* extra,
                           const utils::Lifetime& lifetime);
    virtual void arbitrary(const ae::InData& inData, const ae::OutData& outData, ae::Params& params,
                           const ae::Output& output, PF_ArbParamsExtra* extra, const utils::Lifetime& lifetime);
    virtual void smartPreRender(const ae::InData& inData, const ae::OutData& outData, const ae::PreRenderExtra& extra,
                                const utils::Lifetime& lifetime);
    virtual void smartRender(const ae::InData& inData, const ae::OutData& outData, const ae::SmartRenderExtra& extra,
                             const utils::Lifetime& lifetime);

    void sequenceSetup(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime);
    void sequenceResetup(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime);
    void sequenceFlatten(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime);
    void getFlattenedData(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime);
    void sequenceSetdown(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime);

protected:
    const logging::Logger& logger() const { return logger_; }

private:
    std::shared_ptr<EcwPlugin> plugin_;
    logging::Logger logger_;
    std::int64_t sessionKey_;
    std::shared_ptr<EcwRoot> root_;
    std::vector<std::shared_ptr<EcwElement>> uiElements_;
    std::shared_ptr<const ecw::EcwParamInfoStorage> paramInfoStorage_;
    std::string pluginName_;
};

} // namespace framework
