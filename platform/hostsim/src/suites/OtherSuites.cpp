// Suites the host offers without implementing any of their functions: every call is a recording stub.
#include "../HostInternals.h"
#include "../SuiteCommon.h"

namespace hostsim {

void installOtherSuites(HostSuites& s)
{
    HOSTSIM_FILL_STUBS(s.advApp, PF_ADV_APP_SUITE2_FUNCTIONS);
    HOSTSIM_FILL_STUBS(s.pathData, PF_PATH_DATA_SUITE1_FUNCTIONS);
    HOSTSIM_FILL_STUBS(s.pathQuery, PF_PATH_QUERY_SUITE1_FUNCTIONS);
    HOSTSIM_FILL_STUBS(s.mask, PF_MASK_SUITE1_FUNCTIONS);
}

} // namespace hostsim
