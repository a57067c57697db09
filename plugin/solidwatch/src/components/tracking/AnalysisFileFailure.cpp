// Recognising an unusable analysis file.
#include "AnalysisFileFailure.h"

#include "corvane/wn/Errors.h"

namespace solidwatch::components::tracking {

// Rethrows the stored exception only to test its type: the precalc loading, open-file and
// missing-data exceptions count, and anything else, other core errors included, does not.
bool isAnalysisFileFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const corvane::wn::PrecalcLoadingException&) {
        return true;
    } catch (const corvane::wn::PrecalcOpenFileException&) {
        return true;
    } catch (const corvane::wn::PrecalcMissingDataException&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace solidwatch::components::tracking
