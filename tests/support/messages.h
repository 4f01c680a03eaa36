// Captures the message boxes a routine shows, for the life of the object.
#ifndef LODESTAT_TESTS_MESSAGES_H
#define LODESTAT_TESTS_MESSAGES_H

#include <mutex>
#include <string>
#include <vector>

namespace lodestat::test {

class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // Texts as the library passed them (GBK bytes), in the order shown.
    std::vector<std::string> texts() const;
    // Every box was shown with MB_OK.
    bool allOk() const;

private:
    static int handler(const char* text, unsigned type, void* context);
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    bool allOk_ = true;
};

// Converts UTF-8 source text to the GBK bytes the library's messages are made of.
std::string Gbk(const std::string& utf8);

} // namespace lodestat::test

#endif
