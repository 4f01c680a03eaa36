// What a command prints: a table of named columns written as CSV (RFC 4180 quoting)
// or as JSON (an array of objects; empty numbers become null).
#ifndef LODESTAT_CLI_OUTPUT_H
#define LODESTAT_CLI_OUTPUT_H

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace lodestat::cli {

// Text, a number (NaN is written as an empty field / null), a count, or nothing.
using Value = std::variant<std::monostate, std::string, double, long long>;
inline Value Count(size_t n) { return static_cast<long long>(n); }

class Report {
public:
    explicit Report(std::vector<std::string> columns) : columns_(std::move(columns)) {}
    void Add(std::vector<Value> row) { rows_.push_back(std::move(row)); }
    const std::vector<std::string>& Columns() const { return columns_; }
    const std::vector<std::vector<Value>>& Rows() const { return rows_; }

    void WriteCsv(std::ostream& out) const;
    // One CSV line (with its newline): the header's, or a row's, as WriteCsv writes them.
    std::string CsvHeader() const { return CsvLine(columns_); }
    static std::string CsvLine(const std::vector<std::string>& fields);
    static std::string CsvLine(const std::vector<Value>& row);
    void WriteJson(std::ostream& out) const;
    void Write(std::ostream& out, bool json) const { json ? WriteJson(out) : WriteCsv(out); }

private:
    std::vector<std::string> columns_;
    std::vector<std::vector<Value>> rows_;
};

// A value that may be missing (an output the library left unwritten).
inline Value Maybe(const std::optional<double>& value)
{
    if (value)
        return *value;
    return std::monostate{};
}

} // namespace lodestat::cli

#endif
