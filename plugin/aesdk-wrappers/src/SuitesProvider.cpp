// Acquiring a suite from the host's broker and giving it back when the lifetime ends.
#include "ae/SuitesProvider.h"

#include "ae/HostErrors.h"
#include "ae/Suites.h"

#include <mutex>

namespace ae {

namespace detail {

struct SuiteSource {
    const SPBasicSuite* basic;
    utils::Lifetime lifetime;
    std::mutex registration;
};

namespace {

const void* acquire(const SPBasicSuite& basic, const SuiteEntry& entry)
{
    if (!basic.AcquireSuite) {
        throw utils::NullReferenceException("The host's basic suite has no AcquireSuite.");
    }
    const void* suite = nullptr;
    checkSPErr(basic.AcquireSuite(entry.name.c_str(), entry.version, &suite));
    if (!suite) {
        throw utils::NullReferenceException("The host handed out no \"" + entry.name + "\".");
    }
    return suite;
}

void release(const SPBasicSuite& basic, const SuiteEntry& entry)
{
    if (!basic.ReleaseSuite) {
        throw utils::NullReferenceException("The host's basic suite has no ReleaseSuite.");
    }
    checkSPErr(basic.ReleaseSuite(entry.name.c_str(), entry.version));
}

// Acquires the suite of `record` from the table row and registers its release on the lifetime.
utils::Allocated<const void*> acquireOnLifetime(SuiteSource& source, std::type_index record)
{
    const SuiteEntry* entry = suites().find(record);
    if (!entry) {
        throw utils::IllegalStateException("Can't find appropriate suite.");
    }
    const SPBasicSuite* basic = source.basic;
    const void* suite = acquire(*basic, *entry);
    // Different accessors may build at once; the lifetime itself takes no lock. On a lifetime that
    // has ended, the registration releases the suite at once and fails.
    std::lock_guard lock(source.registration);
    return source.lifetime.allocate([suite] { return suite; },
                                    [basic, entry](const void*) { release(*basic, *entry); });
}

template <class Suite>
AllocatedLazy<const Suite*> suiteLazy(SuiteSource* source)
{
    return AllocatedLazy<const Suite*>([source] {
        return acquireOnLifetime(*source, typeid(Suite)).map([](const void* address) {
            return static_cast<const Suite*>(address);
        });
    });
}

} // namespace

} // namespace detail

#define AE_SUITE_BUILDER(accessor, Suite) , accessor##_(detail::suiteLazy<Suite>(source_.get()))
SuitesProvider::SuitesProvider(const SPBasicSuite& basicSuite, const utils::Lifetime& lifetime)
    : source_(new detail::SuiteSource{&basicSuite, lifetime, {}}) AE_PROVIDED_SUITES(AE_SUITE_BUILDER)
{
    suites();
}

#undef AE_SUITE_BUILDER

SuitesProvider::~SuitesProvider() = default;

} // namespace ae
