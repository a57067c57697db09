// Construction of the simulated host: the suite tables it offers and the shared helpers.
#include "HostInternals.h"
#include "SuiteCommon.h"
#include "Text.h"

#include <atomic>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace hostsim {
namespace {

// The most recently constructed host. current() reads it from any thread.
std::atomic<Host*> activeHost{nullptr};

} // namespace

Host::Host() : internals_(std::make_unique<HostInternals>(*this))
{
    // The installers fill suites_ before offerSuites registers pointers to its members with the
    // broker.
    installHandleSuites(suites_);
    installProjectSuites(suites_);
    installStreamSuites(suites_);
    installEffectSuites(suites_);
    installRenderSuites(suites_);
    installUtilitySuites(suites_);
    installDrawbotSuites(suites_);
    installAppSuites(suites_);
    installPixelSuites(suites_);
    offerSuites();
    answerHostScripts(*this);
    // The newest host becomes current, even if an earlier one is still alive.
    activeHost.store(this);
}

Host::~Host()
{
    Host* self = this;
    // Clears the pointer only if it still names this host. Destroying an older host therefore
    // leaves a newer current host in place.
    activeHost.compare_exchange_strong(self, nullptr);
}

Host& Host::current()
{
    Host* host = activeHost.load();
    if (!host)
        throw std::logic_error("no simulated host is alive");
    return *host;
}

void Host::offerSuites()
{
    auto& b = broker_;
    // Each entry pairs a suite name and version with a table inside suites_. suites_ is a member
    // of the Host, so these pointers stay valid for the host's lifetime.
    b.offer("PF Handle Suite", 2, &suites_.handle);
    b.offer("PF World Transform Suite", 1, &suites_.worldTransform);
    b.offer("PF Fill Matte Suite", 2, &suites_.fillMatte);
    b.offer("PF Iterate8 Suite", 1, &suites_.iterate8);
    b.offer("PF iterate16 Suite", 1, &suites_.iterate16);
    b.offer("PF iterateFloat Suite", 1, &suites_.iterateFloat);
    b.offer("PF Effect Custom UI Suite", 2, &suites_.customUI);
    b.offer("DRAWBOT Draw Suite", 1, &suites_.drawbot);
    b.offer("DRAWBOT Supplier Suite", 1, &suites_.supplier);
    b.offer("DRAWBOT Surface Suite", 2, &suites_.surface);
    b.offer("DRAWBOT Path Suite", 1, &suites_.path);
    b.offer("PF Param Utils Suite", 3, &suites_.paramUtils);
    b.offer("PF AE App Suite", 1, &suites_.app);
    b.offer("PF Color Suite", 1, &suites_.colorCallbacks);
    b.offer("PF AE Adv App Suite", 2, &suites_.advApp);
    b.offer("PF World Suite", 2, &suites_.pfWorld);
    b.offer("PF Path Data Suite", 1, &suites_.pathData);
    b.offer("PF Path Query Suite", 1, &suites_.pathQuery);
    b.offer("AEGP Mask Suite", 1, &suites_.mask);
    b.offer("AEGP Item Suite", 14, &suites_.item);
    b.offer("AEGP Comp Suite", 25, &suites_.comp);
    b.offer("AEGP Proj Suite", 9, &suites_.proj);
    b.offer("AEGP Effect Suite", 4, &suites_.effect);
    b.offer("AEGP Stream Suite", 10, &suites_.stream);
    b.offer("AEGP Dynamic Stream Suite", 5, &suites_.dynamicStream);
    b.offer("AEGP Memory Suite", 1, &suites_.memory);
    b.offer("AEGP Collection Suite", 2, &suites_.collection);
    b.offer("AEGP Layer Suite", 14, &suites_.layer);
    b.offer("AEGP Render Suite", 8, &suites_.render);
    b.offer("AEGP Layer Render Options Suite", 2, &suites_.layerRenderOptions);
    b.offer("AEGP Keyframe Suite", 4, &suites_.keyframe);
    b.offer("AEGP Camera Suite", 2, &suites_.camera);
    b.offer("AEGP World Suite", 3, &suites_.world);
    b.offer("AEGP Persistent Data Suite", 4, &suites_.persistentData);
    b.offer("AEGP Register Suite", 6, &suites_.registerSuite);
    b.offer("AEGP Utility Suite", 13, &suites_.utility);
    b.offer("AEGP PF Interface Suite", 1, &suites_.pfInterface);
    b.offer("AEGP Command Suite", 1, &suites_.command);
}

PF_OutData Host::lastOutData() const
{
    // The last-call results are guarded by lastMutex_, a lock separate from internals_->mutex.
    std::lock_guard lock(lastMutex_);
    return lastOut_;
}

std::string Host::lastReturnMessage() const
{
    std::lock_guard lock(lastMutex_);
    const char* text = reinterpret_cast<const char*>(lastOut_.return_msg);
    // strnlen bounds the read to the return_msg buffer. A message with no terminator yields the
    // whole buffer rather than reading past it.
    return std::string(text, strnlen(text, sizeof lastOut_.return_msg));
}

std::vector<std::string> Host::shownMessages() const
{
    std::lock_guard lock(lastMutex_);
    return shownMessages_;
}

std::string Host::lastFlattenedSequenceData() const
{
    std::lock_guard lock(lastMutex_);
    return lastFlattened_;
}

std::vector<std::string> Host::debugLogNow()
{
    // Returns a copy taken under internals_->mutex, not lastMutex_.
    std::lock_guard lock(internals_->mutex);
    return debugLog;
}

namespace detail {

std::string toText(const A_UTF16Char* s)
{
    // A non-null string comes back quoted with a u prefix, e.g. "abc" becomes u"abc". A null
    // pointer gives the bare word null.
    return s ? "u\"" + fromUtf16(s) + "\"" : "null";
}

void unimplemented(const char* name)
{
    // The stderr line is written first, so it is there even when the host's log can't be reached
    // below.
    std::fprintf(stderr, "hostsim: the plug-in called %s, which this host does not offer\n", name);
    try {
        host().log().recordUnimplemented(name);
    } catch (...) {
        // No live host to tell: stderr has it.
    }
}

void noteHostFailure(const char* what) noexcept
{
    std::fprintf(stderr, "hostsim: a host function failed inside the host: %s\n", what);
    // The function is noexcept, so any exception thrown while logging must be caught here; one
    // that escaped would end the process.
    try {
        host().log().noteHostFailure(what);
    } catch (...) {
        // No live host (or no memory) to tell: stderr has it.
    }
}

} // namespace detail

Stream::Kind streamKindOf(PF_ParamType type)
{
    switch (type) {
    case PF_Param_POINT:
        return Stream::Kind::TwoD;
    case PF_Param_POINT_3D:
        return Stream::Kind::ThreeD;
    case PF_Param_COLOR:
        return Stream::Kind::Color;
    case PF_Param_ARBITRARY_DATA:
        return Stream::Kind::Arbitrary;
    case PF_Param_GROUP_START:
    case PF_Param_GROUP_END:
    case PF_Param_BUTTON:
    case PF_Param_NO_DATA:
        return Stream::Kind::NoData;
    // Angles, sliders, popups, checkboxes and layer choices all fall through to a one-dimensional
    // stream.
    default:
        return Stream::Kind::OneD;
    }
}

void fillParam(PF_ParamDef& def, const AEGP_StreamVal2& v)
{
    // Converts to 16.16 fixed point, e.g. 1.5 × 65536 = 98304.
    auto fixed = [](double x) { return static_cast<PF_Fixed>(std::lround(x * 65536.0)); };
    // Clamps to [0, 1] before scaling, e.g. 0.5 gives lround(127.5) = 128 and 1.2 gives 255.
    auto chan = [](double x) { return static_cast<A_u_char>(std::lround(std::clamp(x, 0.0, 1.0) * 255.0)); };
    switch (def.param_type) {
    case PF_Param_FLOAT_SLIDER:
        def.u.fs_d.value = v.one_d;
        break;
    case PF_Param_ANGLE:
        def.u.ad.value = fixed(v.one_d);
        break;
    case PF_Param_CHECKBOX:
        def.u.bd.value = v.one_d != 0.0;
        break;
    case PF_Param_POPUP:
        // The cast truncates toward zero, e.g. 2.9 selects popup entry 2.
        def.u.pd.value = static_cast<A_long>(v.one_d);
        break;
    case PF_Param_POINT:
        def.u.td.x_value = fixed(v.two_d.x);
        def.u.td.y_value = fixed(v.two_d.y);
        break;
    case PF_Param_POINT_3D:
        // 3D points are stored as doubles, unlike 2D points, which are stored in fixed point.
        def.u.point3d_d.x_value = v.three_d.x;
        def.u.point3d_d.y_value = v.three_d.y;
        def.u.point3d_d.z_value = v.three_d.z;
        break;
    case PF_Param_COLOR:
        // Channels are filled in alpha, red, green, blue order, each taken from the matching float
        // channel.
        def.u.cd.value = {chan(v.color.alphaF), chan(v.color.redF), chan(v.color.greenF), chan(v.color.blueF)};
        break;
    case PF_Param_ARBITRARY_DATA:
        def.u.arb_d.value = v.arbH;
        break;
    case PF_Param_LAYER:
        // A layer parameter's choice is kept in dephault: -1 for its own layer, 0 for none,
        // otherwise a layer id.
        def.u.ld.dephault = static_cast<A_long>(v.one_d);
        break;
    // Any other type, such as a group or button, leaves the record untouched.
    default:
        break;
    }
}

AEGP_StreamVal2 paramValue(const PF_ParamDef& def)
{
    // Value-initialised, so a type not handled below reads back as all zeros.
    AEGP_StreamVal2 v{};
    switch (def.param_type) {
    case PF_Param_FLOAT_SLIDER:
        v.one_d = def.u.fs_d.value;
        break;
    case PF_Param_ANGLE:
        // The inverse of the fixed-point conversion, e.g. 98304 / 65536 = 1.5. Colors don't
        // round-trip exactly: 0.5 stored as 128 reads back as about 0.502.
        v.one_d = def.u.ad.value / 65536.0;
        break;
    case PF_Param_CHECKBOX:
        v.one_d = def.u.bd.value ? 1.0 : 0.0;
        break;
    case PF_Param_POPUP:
        v.one_d = def.u.pd.value;
        break;
    case PF_Param_POINT:
        v.two_d = {def.u.td.x_value / 65536.0, def.u.td.y_value / 65536.0};
        break;
    case PF_Param_POINT_3D:
        v.three_d = {def.u.point3d_d.x_value, def.u.point3d_d.y_value, def.u.point3d_d.z_value};
        break;
    case PF_Param_COLOR:
        v.color = {def.u.cd.value.alpha / 255.0, def.u.cd.value.red / 255.0, def.u.cd.value.green / 255.0,
                   def.u.cd.value.blue / 255.0};
        break;
    case PF_Param_ARBITRARY_DATA:
        // The handle itself is copied, so the stream value and the record then name the same
        // handle.
        v.arbH = def.u.arb_d.value;
        break;
    case PF_Param_LAYER:
        v.one_d = def.u.ld.dephault;
        break; // the chosen layer's id, -1 for its own
    default:
        break;
    }
    return v;
}

} // namespace hostsim
