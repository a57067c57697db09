// Text form shared by the float vectors and the matrix.
#include "math/Vec.h"

#include "utils/FloatText.h"

namespace math::detail {

std::string vectorText(const char* name, const float* a, std::size_t n)
{
    std::string text = name;
    text += "(a=[";
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += utils::floatToText(a[i]);
    }
    text += "])";
    return text;
}

} // namespace math::detail
