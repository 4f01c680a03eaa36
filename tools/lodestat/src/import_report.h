// What the checks of an import found: errors, which stop it, and warnings and notes,
// which do not. Each names the place it comes from as far as it is known.
#ifndef LODESTAT_CLI_IMPORT_REPORT_H
#define LODESTAT_CLI_IMPORT_REPORT_H

#include "cli_error.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace lodestat::cli {

struct Diagnostic {
    enum class Severity { Error, Warning, Note } severity = Severity::Error;
    std::string file;
    long line = 0; // 0: the whole file, or no file
    std::string column, value, message;

    // "FILE:LINE: column COL: value "V": message", the parts that are known.
    std::string Text() const;
    static const char* SeverityName(Severity severity); // "error", "warning", "note"
};

// A DataError that knows its place, so that a check can go on after it.
class RowError : public DataError {
public:
    explicit RowError(Diagnostic diagnostic);
    const Diagnostic& diagnostic() const { return diagnostic_; }

private:
    Diagnostic diagnostic_;
};

[[noreturn]] void FailAt(const Where& where, const std::string& column, const std::string& value,
                         const std::string& reason);
[[noreturn]] void FailAt(const Where& where, const std::string& reason);

class Diagnostics {
public:
    // Of each severity, the first `most` kept and the rest only counted: an import
    // prints a few, and a table of millions of refused rows would otherwise hold a
    // message for each.
    void Keep(size_t most) { most_ = most; }
    void Add(Diagnostic diagnostic);
    // The error an exception reports (a RowError keeps its place).
    void AddError(const std::exception& error);
    void Warn(const Where& where, const std::string& column, const std::string& value, const std::string& message);
    void Note(const std::string& file, const std::string& message);
    // Those kept of `other`, and the count of those it did not keep.
    void Append(const Diagnostics& other);

    // Those kept, in the order they came.
    const std::vector<Diagnostic>& All() const { return all_; }
    // Every one of the severity, kept or not.
    size_t Count(Diagnostic::Severity severity) const { return counts_[Index(severity)]; }

private:
    static size_t Index(Diagnostic::Severity severity) { return static_cast<size_t>(severity); }

    std::vector<Diagnostic> all_;
    size_t most_ = SIZE_MAX;
    size_t counts_[3] = {}, kept_[3] = {}; // by severity
};

// At most this many of each kind are printed on standard error; `lodestat check` lists all.
inline constexpr size_t kPrintedDiagnostics = 50;

// Every diagnostic of `severity`, one line each ("lodestat: warning: ..."), up to the ceiling.
void PrintDiagnostics(std::ostream& err, const Diagnostics& diagnostics, Diagnostic::Severity severity);

} // namespace lodestat::cli

#endif
