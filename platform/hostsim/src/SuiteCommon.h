// Helpers shared by the suite implementations: the active host, argument texts for the call log,
// and recording stubs for the functions the host does not offer.
#pragma once

#include "hostsim/CallLog.h"
#include "hostsim/Host.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

namespace hostsim::detail {

inline Host& host()
{
    return Host::current();
}

inline std::string toText(const char* s)
{
    return s ? "\"" + std::string(s) + "\"" : "null";
}
inline std::string toText(char* s)
{
    return toText(static_cast<const char*>(s));
}
inline std::string toText(const A_char* s)
{
    return toText(reinterpret_cast<const char*>(s));
}
std::string toText(const A_UTF16Char* s);
inline std::string toText(const std::string& s)
{
    return "\"" + s + "\"";
}
// Floating-point values in their shortest round-trip form.
template <class T>
requires std::is_floating_point_v<T> std::string toText(T v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
inline std::string toText(const A_Time& t)
{
    return std::to_string(t.value) + "/" + std::to_string(t.scale);
}
inline std::string toText(const DRAWBOT_ColorRGBA& c)
{
    return "rgba(" + toText(c.red) + ", " + toText(c.green) + ", " + toText(c.blue) + ", " + toText(c.alpha) + ")";
}
inline std::string toText(const DRAWBOT_PointF32& p)
{
    return "(" + toText(p.x) + ", " + toText(p.y) + ")";
}
inline std::string toText(const DRAWBOT_RectF32& r)
{
    return "rect(" + toText(r.left) + ", " + toText(r.top) + ", " + toText(r.width) + ", " + toText(r.height) + ")";
}
inline std::string toText(const PF_Rect* r)
{
    return r ? "rect(" + std::to_string(r->left) + ", " + std::to_string(r->top) + ", " + std::to_string(r->right) +
            ", " + std::to_string(r->bottom) + ")"
             : "null";
}
inline std::string toText(const A_FloatPoint& p)
{
    return "(" + toText(p.x) + ", " + toText(p.y) + ")";
}
template <class T>
std::string toText(T v)
{
    if constexpr (std::is_same_v<T, bool>)
        return v ? "true" : "false";
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return std::to_string(static_cast<long long>(v));
    else if constexpr (std::is_pointer_v<T>) {
        if (!v)
            return "null";
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", reinterpret_cast<const void*>(v));
        return buf;
    } else
        return "?";
}

// Records a call with its arguments and answers any failure injected into it.
template <class... Args>
CallLog::Outcome record(const char* name, const Args&... args)
{
    return host().log().record(name, std::vector<std::string>{toText(args)...});
}

// Answers a call that hands one value back through `out`: the injected failure code; `missing` when the
// plug-in passed no out-pointer; a null value when the injection asks for one; else what `make` gives.
// `make` runs only on success, so a failed or nulled call creates nothing the ledger would count.
template <class T, class Make>
std::int32_t answer(const CallLog::Outcome& o, T* out, Make&& make, std::int32_t missing = A_Err_PARAMETER)
{
    if (o.code)
        return o.code;
    if (!out)
        return missing;
    *out = o.nullOut ? T{} : T(make());
    return 0;
}

// Records a call of a function the host does not offer and tells the developer on stderr.
void unimplemented(const char* name);

template <class R>
R unimplementedResult()
{
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return nullptr;
    else
        return static_cast<R>(kSPUnimplementedError);
}

} // namespace hostsim::detail

// Fills every slot of a suite table with a recording stub; the implemented slots are set afterwards.
#define HOSTSIM_STUB_SLOT(ret, name, params)                                                                           \
    table.name = [] params -> ret {                                                                                    \
        hostsim::detail::unimplemented(#name);                                                                         \
        return hostsim::detail::unimplementedResult<ret>();                                                            \
    };
#define HOSTSIM_FILL_STUBS(table_, LIST)                                                                               \
    do {                                                                                                               \
        auto& table = (table_);                                                                                        \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wunused-parameter\"")                        \
            LIST(HOSTSIM_STUB_SLOT) _Pragma("GCC diagnostic pop")                                                      \
    } while (0)
