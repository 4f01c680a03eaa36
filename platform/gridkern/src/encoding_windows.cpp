// Text encodings through the Windows code-page tables (no iconv on this platform).
#include "encoding.h"

#include <windows.h>

namespace gridkern {

std::optional<std::string> GbkToUtf8(const std::string& gbk)
{
    if (gbk.empty())
        return std::string();
    const int length = static_cast<int>(gbk.size());
    int wide = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(), length, nullptr, 0);
    if (wide <= 0)
        return std::nullopt;
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(), length, text.data(), wide);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::nullopt;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, out.data(), bytes, nullptr, nullptr);
    return out;
}

} // namespace gridkern
