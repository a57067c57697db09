// Acquiring a suite from the host's broker and giving it back when the lifetime ends.
#include "ae/SuitesProvider.h"

#include "ae/AllocatedLazy.h"
#include "ae/HostErrors.h"
#include "ae/Suites.h"

#include <memory>
#include <mutex>

namespace ae {

namespace detail {

struct SuiteSource {
    SuiteSource(const SPBasicSuite& basicSuite, const utils::Lifetime& work);

    const SPBasicSuite* basic;
    utils::Lifetime lifetime;
    std::mutex registration;
#define AE_SUITE_FIELD(accessor, Suite) AllocatedLazy<const Suite*> accessor;
    AE_PROVIDED_SUITES(AE_SUITE_FIELD)
#undef AE_SUITE_FIELD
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

#define AE_SUITE_BUILDER(accessor, Suite) , accessor(suiteLazy<Suite>(this))
SuiteSource::SuiteSource(const SPBasicSuite& basicSuite, const utils::Lifetime& work)
    : basic(&basicSuite), lifetime(work) AE_PROVIDED_SUITES(AE_SUITE_BUILDER)
{
}
#undef AE_SUITE_BUILDER

} // namespace detail

SuitesProvider::SuitesProvider(const SPBasicSuite& basicSuite, const utils::Lifetime& lifetime)
    : source_(std::make_unique<detail::SuiteSource>(basicSuite, lifetime))
{
    suites();
}

SuitesProvider::~SuitesProvider() = default;

#define AE_SUITE_ACCESSOR(accessor, Suite)                                                                             \
    const Suite& SuitesProvider::accessor() const                                                                      \
    {                                                                                                                  \
        return *source_->accessor.getValue();                                                                          \
    }
AE_PROVIDED_SUITES(AE_SUITE_ACCESSOR)
#undef AE_SUITE_ACCESSOR

} // namespace ae
