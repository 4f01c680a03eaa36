#include "support/messages.h"

#include <afx/afx.h>
#include <iconv.h>

#include <stdexcept>

namespace lodestat::test {

MessageCapture::MessageCapture() { AfxSetMessageHandler(&MessageCapture::handler, this); }
MessageCapture::~MessageCapture() { AfxSetMessageHandler(nullptr, nullptr); }

int MessageCapture::handler(const char* text, unsigned type, void* context)
{
    auto* self = static_cast<MessageCapture*>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->texts_.emplace_back(text);
    if (type != MB_OK)
        self->allOk_ = false;
    return 1;
}

std::vector<std::string> MessageCapture::texts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

bool MessageCapture::allOk() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return allOk_;
}

std::string Gbk(const std::string& utf8)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert to GBK");
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1))
        throw std::runtime_error("text has no GBK form");
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace lodestat::test
