// The Update Params UI pass: every listed element's UI updater fills a fresh UI-properties record,
// which is applied to the element's host parameter.
#pragma once

#include "framework/EcwElements.h"
#include "framework/ecw/ParamInfoStorage.h"

#include "ae/InData.h"
#include "ae/OutData.h"
#include "ae/Params.h"

#include <memory>
#include <string_view>
#include <vector>

namespace framework::ecw {

// One pass over `elements` in order, one PF_UpdateParamUI each; skipped once (and the request
// cleared) when the instance's doNotUpdateUI is set. The first failure ends the pass.
void updateUI(const ae::InData& inData, const ae::OutData& outData, ae::Params& params,
              const std::vector<std::shared_ptr<EcwElement>>& elements,
              const std::shared_ptr<const EcwParamInfoStorage>& storage);

// Sets or clears PF_PUI_DISABLED and leaves every other UI flag as it is.
void setUIFlag(PF_ParamDef& def, bool disabled);
// At most 30 bytes of UTF-8 (cut back to a whole character) and a zero byte.
void setName(PF_ParamDef& def, std::string_view name);
// The item count and items text of the layout, written into the items buffer the definition points to.
void setLayout(PF_ParamDef& def, const PopupLayout& layout);

} // namespace framework::ecw
