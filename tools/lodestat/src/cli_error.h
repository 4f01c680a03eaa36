// The two ways a command fails: bad data or a failed calculation (exit code 1), and
// a command line that asks for something impossible (exit code 2). Both carry one
// line of text for standard error.
#ifndef LODESTAT_CLI_CLI_ERROR_H
#define LODESTAT_CLI_CLI_ERROR_H

#include <stdexcept>
#include <string>

namespace lodestat::cli {

class DataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a value came from, for messages: "collars.csv:12".
struct Where {
    std::string file;
    long line = 0;
};

// "FILE:LINE: column COL: value "V": reason"
[[noreturn]] void ThrowAt(const Where& where, const std::string& column, const std::string& value,
                          const std::string& reason);
// "FILE:LINE: reason"
[[noreturn]] void ThrowAt(const Where& where, const std::string& reason);

} // namespace lodestat::cli

#endif
