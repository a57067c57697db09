// Typed access to the host's suites. A provider is built from the host's basic suite and the
// lifetime of the work at hand and makes no host call; each accessor acquires its suite on its first
// read and hands the release to the lifetime, so suites go back newest first when it terminates.
// Reads may come from several threads; the first read of each accessor is serialised by its lock.
#pragma once

#include "hostsdk/HostSDK.h"
#include "utils/Lifetime.h"

#include <memory>

namespace ae {

// The provider's accessors in declaration order: (accessor, suite record type).
#define AE_PROVIDED_SUITES(X)                                                                                          \
    X(pfHandleSuite1, PF_HandleSuite1)                                                                                 \
    X(pfWorldTransformSuite1, PF_WorldTransformSuite1)                                                                 \
    X(pfFillMatteSuite2, PF_FillMatteSuite2)                                                                           \
    X(pfIterate8Suite1, PF_Iterate8Suite1)                                                                             \
    X(pfIterate16Suite1, PF_iterate16Suite1)                                                                           \
    X(pfIterateFloatSuite1, PF_iterateFloatSuite1)                                                                     \
    X(pfEffectCustomUISuite2, PF_EffectCustomUISuite2)                                                                 \
    X(drawbotDrawbotSuite1, DRAWBOT_DrawbotSuite1)                                                                     \
    X(drawbotSupplierSuite1, DRAWBOT_SupplierSuite1)                                                                   \
    X(drawbotSurfaceSuite2, DRAWBOT_SurfaceSuite1Struct)                                                               \
    X(drawbotPathSuite1, DRAWBOT_PathSuite1)                                                                           \
    X(pfParamUtilsSuite3, PF_ParamUtilsSuite3)                                                                         \
    X(pfAppSuite6, PFAppSuite6)                                                                                        \
    X(pfColorCallbacksSuite1, PF_ColorCallbacksSuite1)                                                                 \
    X(pfAdvAppSuite2, PF_AdvAppSuite2)                                                                                 \
    X(pfWorldSuite2, PF_WorldSuite2)                                                                                   \
    X(aegpItemSuite9, AEGP_ItemSuite9)                                                                                 \
    X(aegpCompSuite11, AEGP_CompSuite11)                                                                               \
    X(aegpProjSuite6, AEGP_ProjSuite6)                                                                                 \
    X(aegpEffectSuite4, AEGP_EffectSuite4)                                                                             \
    X(aegpStreamSuite5, AEGP_StreamSuite5)                                                                             \
    X(aegpDynamicStreamSuite4, AEGP_DynamicStreamSuite4)                                                               \
    X(aegpMemorySuite1, AEGP_MemorySuite1)                                                                             \
    X(aegpCollectionSuite2, AEGP_CollectionSuite2)                                                                     \
    X(aegpLayerSuite8, AEGP_LayerSuite8)                                                                               \
    X(aegpRenderSuite5, AEGP_RenderSuite5)                                                                             \
    X(aegpLayerRenderOptionsSuite2, AEGP_LayerRenderOptionsSuite2)                                                     \
    X(aegpKeyframeSuite4, AEGP_KeyframeSuite4)                                                                         \
    X(aegpCameraSuite2, AEGP_CameraSuite2)                                                                             \
    X(aegpWorldSuite3, AEGP_WorldSuite3)                                                                               \
    X(aegpPersistentDataSuite4, AEGP_PersistentDataSuite4)                                                             \
    X(aegpRegisterSuite5, AEGP_RegisterSuite5)                                                                         \
    X(aegpUtilitySuite6, AEGP_UtilitySuite6)                                                                           \
    X(aegpPFInterfaceSuite1, AEGP_PFInterfaceSuite1)                                                                   \
    X(aegpCommandSuite1, AEGP_CommandSuite1)

namespace detail {

// What every accessor reads: the basic suite, the lifetime, one lock that serialises the registrations
// of a provider's builders with that (lock-free) lifetime, and the suites' lazy holders.
struct SuiteSource;

} // namespace detail

class SuitesProvider {
public:
    // `basicSuite` must stay valid while the provider's suites are read and until the lifetime ends.
    SuitesProvider(const SPBasicSuite& basicSuite, const utils::Lifetime& lifetime);
    ~SuitesProvider();
    SuitesProvider(const SuitesProvider&) = delete;
    SuitesProvider& operator=(const SuitesProvider&) = delete;

#define AE_SUITE_ACCESSOR(accessor, Suite) const Suite& accessor() const;
    AE_PROVIDED_SUITES(AE_SUITE_ACCESSOR)
#undef AE_SUITE_ACCESSOR

private:
    // The basic suite, the lifetime and one lazy holder per suite, out of line with the accessors: a
    // holder per suite here was instantiated in every source that includes this header.
    std::unique_ptr<detail::SuiteSource> source_;
};

} // namespace ae
