// The view of one effect instance inside one host command: the command's in-data and a suites
// provider built from the command's basic suite and lifetime. Never kept beyond its command.
#pragma once

#include "ae/InData.h"
#include "ae/SuitesProvider.h"

#include "utils/Lifetime.h"

namespace framework::effect {

class PFEffect {
public:
    PFEffect(const ae::InData& inData, const utils::Lifetime& lifetime)
        : inData_(inData), suites_(inData.picaBasicP(), lifetime)
    {}

    const ae::InData& inData() const { return inData_; }
    const ae::SuitesProvider& suites() const { return suites_; }

private:
    ae::InData inData_;
    ae::SuitesProvider suites_;
};

} // namespace framework::effect
