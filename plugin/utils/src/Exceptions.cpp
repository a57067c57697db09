// Shared failures of the plug-in.
#include "utils/Exceptions.h"

#include <new>

namespace utils {

bool isOrdinaryFailure(const std::exception_ptr& failure) noexcept
{
    if (!failure) {
        return false;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const NotImplementedError&) {
        return false;
    } catch (const std::exception&) {
        return true;
    } catch (...) {
        return false;
    }
}

void invalidEnum()
{
    throw IllegalStateException("Invalid enum.");
}

} // namespace utils
