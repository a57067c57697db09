// Host error codes as exceptions. Every code a host call returns goes at once through the checker of
// its family: zero passes, anything else raises the family's exception, whose message is the code in
// decimal, ": " and the code's text from the family's own table ("null" when the table lacks it).
#pragma once

#include "utils/Exceptions.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace ae {

using ErrorTable = std::unordered_map<std::int32_t, std::string>;

// The texts of effect-API (PF), general-plug-in (A_Err) and suite-broker (SP) codes.
const ErrorTable& pfErrors();
const ErrorTable& aegpErrors();
const ErrorTable& spErrors();

// Base of the three host errors; never raised itself.
class HostException : public utils::Exception {
public:
    std::int32_t code() const { return code_; }

protected:
    HostException(std::int32_t code, const ErrorTable& table);

private:
    std::int32_t code_;
};

// A failed effect-API call.
class AfterEffectsPFException : public HostException {
public:
    explicit AfterEffectsPFException(std::int32_t code) : HostException(code, pfErrors()) {}
};

// A failed general-plug-in call.
class AfterEffectsAEGPException : public HostException {
public:
    explicit AfterEffectsAEGPException(std::int32_t code) : HostException(code, aegpErrors()) {}
};

// A failed suite-broker or Drawbot call.
class AfterEffectsSPException : public HostException {
public:
    explicit AfterEffectsSPException(std::int32_t code) : HostException(code, spErrors()) {}
};

inline void checkPFErr(std::int32_t code)
{
    if (code != 0) {
        throw AfterEffectsPFException(code);
    }
}

inline void checkAErr(std::int32_t code)
{
    if (code != 0) {
        throw AfterEffectsAEGPException(code);
    }
}

inline void checkSPErr(std::int32_t code)
{
    if (code != 0) {
        throw AfterEffectsSPException(code);
    }
}

} // namespace ae
