// The 38 rows of the suite table.
#include "ae/Suites.h"

#include "hostsdk/HostSDK.h"

namespace ae {

// Returns a pointer to the table's own entry, or nullptr for a type that was never added. The
// caller decides whether that is an error; acquireOnLifetime throws.
const SuiteEntry* SuiteTable::find(std::type_index record) const
{
    const auto entry = entries_.find(record);
    return entry != entries_.end() ? &entry->second : nullptr;
}

// Stores the name and version under the record type and also appends the type to order_, which
// keeps the sequence in which rows were added.
void SuiteTable::add(std::type_index record, std::string name, std::int32_t version)
{
    entries_.emplace(record, SuiteEntry{std::move(name), version});
    order_.push_back(record);
}

// Built once by an immediately invoked lambda inside a function-local static, so the rows are
// added exactly once and the table is read-only afterwards. Each row pairs a C++ record type with
// the name and version number that SuitesProvider passes to the host's AcquireSuite and
// ReleaseSuite. The version passed is the number written here and need not match the number in the
// type name; for example, AEGP_UtilitySuite6 is requested as version 13.
const SuiteTable& suites()
{
    static const SuiteTable table = [] {
        SuiteTable t;
        t.add(typeid(DRAWBOT_SupplierSuite1), "DRAWBOT Supplier Suite", 1);
        t.add(typeid(PFAppSuite6), "PF AE App Suite", 1);
        t.add(typeid(PF_WorldTransformSuite1), "PF World Transform Suite", 1);
        t.add(typeid(PF_HandleSuite1), "PF Handle Suite", 2);
        t.add(typeid(PF_EffectCustomUISuite2), "PF Effect Custom UI Suite", 2);
        t.add(typeid(DRAWBOT_DrawbotSuite1), "DRAWBOT Draw Suite", 1);
        t.add(typeid(DRAWBOT_SurfaceSuite1Struct), "DRAWBOT Surface Suite", 2);
        t.add(typeid(DRAWBOT_PathSuite1), "DRAWBOT Path Suite", 1);
        // The name and version must be ones the host accepts. A refusal surfaces through
        // checkSPErr in acquire, and a success that hands out no suite throws
        // NullReferenceException.
        t.add(typeid(AEGP_UtilitySuite6), "AEGP Utility Suite", 13);
        t.add(typeid(AEGP_PFInterfaceSuite1), "AEGP PF Interface Suite", 1);
        t.add(typeid(AEGP_MemorySuite1), "AEGP Memory Suite", 1);
        t.add(typeid(AEGP_StreamSuite5), "AEGP Stream Suite", 10);
        t.add(typeid(AEGP_DynamicStreamSuite4), "AEGP Dynamic Stream Suite", 5);
        t.add(typeid(AEGP_EffectSuite4), "AEGP Effect Suite", 4);
        t.add(typeid(AEGP_LayerSuite8), "AEGP Layer Suite", 14);
        t.add(typeid(AEGP_ItemSuite9), "AEGP Item Suite", 14);
        t.add(typeid(AEGP_CompSuite11), "AEGP Comp Suite", 25);
        t.add(typeid(AEGP_KeyframeSuite4), "AEGP Keyframe Suite", 4);
        t.add(typeid(AEGP_RegisterSuite5), "AEGP Register Suite", 6);
        t.add(typeid(AEGP_CollectionSuite2), "AEGP Collection Suite", 2);
        t.add(typeid(AEGP_WorldSuite3), "AEGP World Suite", 3);
        t.add(typeid(AEGP_LayerRenderOptionsSuite2), "AEGP Layer Render Options Suite", 2);
        t.add(typeid(AEGP_RenderSuite5), "AEGP Render Suite", 8);
        t.add(typeid(PF_ParamUtilsSuite3), "PF Param Utils Suite", 3);
        t.add(typeid(PF_PathDataSuite1), "PF Path Data Suite", 1);
        t.add(typeid(PF_PathQuerySuite1), "PF Path Query Suite", 1);
        t.add(typeid(PF_MaskSuite1), "AEGP Mask Suite", 1);
        t.add(typeid(PF_FillMatteSuite2), "PF Fill Matte Suite", 2);
        t.add(typeid(AEGP_ProjSuite6), "AEGP Proj Suite", 9);
        t.add(typeid(AEGP_CameraSuite2), "AEGP Camera Suite", 2);
        t.add(typeid(AEGP_PersistentDataSuite4), "AEGP Persistent Data Suite", 4);
        t.add(typeid(PF_ColorCallbacksSuite1), "PF Color Suite", 1);
        t.add(typeid(PF_AdvAppSuite2), "PF AE Adv App Suite", 2);
        t.add(typeid(AEGP_CommandSuite1), "AEGP Command Suite", 1);
        t.add(typeid(PF_WorldSuite2), "PF World Suite", 2);
        t.add(typeid(PF_Iterate8Suite1), "PF Iterate8 Suite", 1);
        t.add(typeid(PF_iterate16Suite1), "PF iterate16 Suite", 1);
        t.add(typeid(PF_iterateFloatSuite1), "PF iterateFloat Suite", 1);
        return t;
    }();
    return table;
}

} // namespace ae
