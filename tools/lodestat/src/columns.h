// The column names each imported table accepts, matched without regard to case or
// surrounding blanks. One list, so `--help`, the README and the import agree.
#ifndef LODESTAT_CLI_COLUMNS_H
#define LODESTAT_CLI_COLUMNS_H

#include <optional>
#include <string>
#include <vector>

namespace lodestat::cli {

enum class Role {
    LineCode, LineName, StartX, StartY, StartZ, EndX, EndY, EndZ,
    Engineering, EngType, X, Y, Z, Azimuth, Inclination, Depth, MaxDepth,
    Sample, From, To, Length,
};

struct ColumnRule {
    Role role;
    const char* label; // how messages name the role
    bool required;
    std::vector<std::string> names; // accepted names, upper case
};

enum class TableKind { Lines, Collars, Surveys, Assays };

const char* TableName(TableKind kind); // "lines", "collars", ...
const std::vector<ColumnRule>& ColumnRules(TableKind kind);
// Layer names looked for in a file holding several tables.
const std::vector<std::string>& LayerNames(TableKind kind);

// The header's index for each role of `kind`; throws DataError naming the file for a
// missing required column or for two columns that name one role.
struct ColumnMap {
    std::vector<std::optional<size_t>> index; // by Role
    std::optional<size_t> operator[](Role role) const { return index[static_cast<size_t>(role)]; }
    bool Has(Role role) const { return (*this)[role].has_value(); }
    bool IsRoleColumn(size_t column) const;
};
ColumnMap MatchColumns(TableKind kind, const std::vector<std::string>& header,
                       const std::string& file);

// Text for --help and the README: one line per table with its roles and names.
std::string DescribeColumns();

std::string UpperCase(std::string text);

} // namespace lodestat::cli

#endif
