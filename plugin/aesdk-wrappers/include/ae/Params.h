// The parameters of one effect command by host index: read from the array the host passed
// (`DirectParams`), or checked out from the host on first read and checked in when the lifetime ends
// (`CallbackParams`, for Smart Render, which gets no array).
#pragma once

#include "ae/InData.h"

#include "hostsdk/Effect.h"
#include "utils/Lifetime.h"

#include <cstdint>
#include <unordered_map>

namespace ae {

class Params {
public:
    virtual ~Params() = default;
    // The parameter at the host's index; never null.
    virtual PF_ParamDef& get(std::int32_t index) = 0;
};

// Over the host's parameter array, as passed with the command; owns nothing.
class DirectParams final : public Params {
public:
    explicit DirectParams(PF_ParamDef** params) : params_(params) {}
    // A missing array or a null entry fails with a null-reference error; the index is the caller's.
    PF_ParamDef& get(std::int32_t index) override;

private:
    PF_ParamDef** params_;
};

// Checks each parameter out on its first read and keeps it for the rest of the command.
class CallbackParams final : public Params {
public:
    CallbackParams(const InData& inData, const utils::Lifetime& lifetime);
    // A failed checkout caches nothing, so the next read of the index tries again.
    PF_ParamDef& get(std::int32_t index) override;

private:
    InData inData_;
    utils::Lifetime lifetime_;
    std::unordered_map<std::int32_t, PF_ParamDef*> cache_;
};

// Checks one parameter out at the in-data's current time into zeroed memory of the lifetime; the
// check-in, then the freeing of the memory, run when the lifetime terminates.
PF_ParamDef& paramFromCallback(const InData& inData, std::int32_t index, const utils::Lifetime& lifetime);

// The command's output world, as the host passed it (may be null).
class Output {
public:
    explicit Output(PF_LayerDef* output) : output_(output) {}
    PF_LayerDef* world() const { return output_; }

private:
    PF_LayerDef* output_;
};

// The extra record of Smart PreRender; its users read and write the record directly.
class PreRenderExtra {
public:
    explicit PreRenderExtra(PF_PreRenderExtra* extra) : extra_(extra) {}
    PF_PreRenderExtra* record() const { return extra_; }

private:
    PF_PreRenderExtra* extra_;
};

// The extra record of Smart Render.
class SmartRenderExtra {
public:
    explicit SmartRenderExtra(PF_SmartRenderExtra* extra) : extra_(extra) {}
    PF_SmartRenderExtra* record() const { return extra_; }
    // The record's callback table; a record without one fails with a null-reference error.
    PF_SmartRenderCallbacks& cb() const;

private:
    PF_SmartRenderExtra* extra_;
};

} // namespace ae
