// Helpers shared by the suite implementations: the active host, argument texts for the call log,
// the guard that keeps every C++ exception inside the host, and recording stubs.
#pragma once

#include "hostsim/CallLog.h"
#include "hostsim/Host.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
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
// A time passed by address: its value, or "null".
inline std::string toText(const A_Time* t)
{
    return t ? toText(*t) : "null";
}
inline std::string toText(const DRAWBOT_ColorRGBA* c)
{
    return c
        ? "rgba(" + toText(c->red) + ", " + toText(c->green) + ", " + toText(c->blue) + ", " + toText(c->alpha) + ")"
        : "null";
}
inline std::string toText(const DRAWBOT_PointF32* p)
{
    return p ? "(" + toText(p->x) + ", " + toText(p->y) + ")" : "null";
}
inline std::string toText(const DRAWBOT_RectF32* r)
{
    return r
        ? "rect(" + toText(r->left) + ", " + toText(r->top) + ", " + toText(r->width) + ", " + toText(r->height) + ")"
        : "null";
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
// An 8-bit pixel passed by address: "pixel(a, r, g, b)", or "null".
inline std::string toText(PF_Pixel* p)
{
    return p ? "pixel(" + std::to_string(p->alpha) + ", " + std::to_string(p->red) + ", " + std::to_string(p->green) +
            ", " + std::to_string(p->blue) + ")"
             : "null";
}
// The four words of a parameter state as they were when the call came in: "state(1, 2, 3, 4)".
inline std::string toText(const PF_State* s)
{
    return s ? "state(" + std::to_string((*s)[0]) + ", " + std::to_string((*s)[1]) + ", " + std::to_string((*s)[2]) +
            ", " + std::to_string((*s)[3]) + ")"
             : "null";
}
inline std::string toText(PF_State* s)
{
    return toText(static_cast<const PF_State*>(s));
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
// plug-in passed no out-pointer; a null value when the injection asks for one; else what `make` gives,
// noted in the call log. `make` runs only on success, so a failed or nulled call creates nothing the
// ledger would count.
template <class T, class Make>
std::int32_t answer(const CallLog::Outcome& o, T* out, Make&& make, std::int32_t missing = A_Err_PARAMETER)
{
    if (o.code)
        return o.code;
    if (!out)
        return missing;
    *out = o.nullOut ? T{} : T(make());
    if constexpr (std::is_pointer_v<T>)
        host().log().noteResult(o, toText(*out));
    return 0;
}

// answer() for a call about the object a handle names: the bad-parameter error when it names none.
template <class Object, class T, class Make>
std::int32_t answerAbout(const CallLog::Outcome& o, Object* object, T* out, Make&& make,
                         std::int32_t missing = A_Err_PARAMETER)
{
    if (!o.code && !object)
        return missing;
    return answer(o, out, std::forward<Make>(make), missing);
}

// Tells the developer (stderr) and the host's call log that a host function failed inside the host.
void noteHostFailure(const char* what) noexcept;

// The codes a guarded function of a family answers when the host fails inside it. Functions that
// return no error code answer a null pointer, zero or nothing.
template <std::int32_t Failure, std::int32_t OutOfMemory>
struct Codes {
    template <class R>
    static R answer(bool outOfMemory) noexcept
    {
        if constexpr (std::is_same_v<R, std::int32_t>)
            return outOfMemory ? OutOfMemory : Failure;
        else if constexpr (!std::is_void_v<R>)
            return R{};
    }
};
using AegpCodes = Codes<A_Err_GENERIC, A_Err_ALLOC>;
using PfCodes = Codes<PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_OUT_OF_MEMORY>;
using SpCodes = Codes<kSPBadParameterError, kSPOutOfMemoryError>;

template <class Family, class Function, class Signature>
struct Guarded;
template <class Family, class Function, class C, class R, class... A>
struct Guarded<Family, Function, R (C::*)(A...) const> {
    static R call(A... args) noexcept
    {
        try {
            return Function{}(args...);
        } catch (const std::bad_alloc&) {
            noteHostFailure("out of memory");
            return Family::template answer<R>(true);
        } catch (const std::exception& e) {
            noteHostFailure(e.what());
        } catch (...) {
            noteHostFailure("an exception of unknown type");
        }
        return Family::template answer<R>(false);
    }
};

// The C function behind a host function written as a capture-free lambda: nothing it throws leaves
// it; a failure answers the family's code.
template <class Family, class Lambda>
auto guard(Lambda)
{
    return &Guarded<Family, Lambda, decltype(&Lambda::operator())>::call;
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

template <class F>
struct ReturnOf;
template <class R, class... A>
struct ReturnOf<R (*)(A...)> {
    using type = R;
};

} // namespace hostsim::detail

// Fills a suite slot the host does not implement with a recording stub that fails loudly.
#define HOSTSIM_STUB(table, slot)                                                                                      \
    (table).slot = [](auto...) {                                                                                       \
        using R = typename ::hostsim::detail::ReturnOf<decltype((table).slot)>::type;                                  \
        ::hostsim::detail::unimplemented(#slot);                                                                       \
        return ::hostsim::detail::unimplementedResult<R>();                                                            \
    }
