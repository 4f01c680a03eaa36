#include "cli_error.h"

namespace lodestat::cli {

void ThrowAt(const Where& where, const std::string& column, const std::string& value,
             const std::string& reason)
{
    throw DataError(where.file + ":" + std::to_string(where.line) + ": column " + column +
                    ": value \"" + value + "\": " + reason);
}

void ThrowAt(const Where& where, const std::string& reason)
{
    throw DataError(where.file + ":" + std::to_string(where.line) + ": " + reason);
}

} // namespace lodestat::cli
