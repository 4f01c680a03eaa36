// Text encodings: the platform's texts (labels, field names) are GBK.
#ifndef GRIDKERN_ENCODING_H
#define GRIDKERN_ENCODING_H

#include <optional>
#include <string>

namespace gridkern {

// The GBK text as UTF-8; nothing when it is not valid GBK.
std::optional<std::string> GbkToUtf8(const std::string& gbk);

} // namespace gridkern

#endif
