#include "encoding.h"

#include <cerrno>
#include <iconv.h>

namespace gridkern {

std::optional<std::string> GbkToUtf8(const std::string& gbk)
{
    // A conversion descriptor holds state, so each call takes its own.
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out(gbk.size() * 2 + 4, '\0'); // a GBK character never more than doubles
    char* in = const_cast<char*>(gbk.data());
    std::size_t inLeft = gbk.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    std::size_t done = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace gridkern
