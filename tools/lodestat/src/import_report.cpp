#include "import_report.h"

#include <algorithm>

namespace lodestat::cli {

namespace {

// A message is one line: control characters of a cell (a quoted CSV value may hold
// line breaks) are shown escaped.
std::string OneLine(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string line;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\t')
            line += "\\t";
        else if (u < 0x20 || u == 0x7f)
            line += std::string("\\x") + kHex[u >> 4] + kHex[u & 0xf];
        else
            line += c;
    }
    return line;
}

} // namespace

std::string Diagnostic::Text() const
{
    std::string text;
    if (!file.empty())
        text += file + (line > 0 ? ":" + std::to_string(line) : "") + ": ";
    if (!column.empty())
        text += "column " + column + ": value \"" + value + "\": ";
    return OneLine(text + message);
}

const char* Diagnostic::SeverityName(Severity severity)
{
    switch (severity) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Note: break;
    }
    return "note";
}

RowError::RowError(Diagnostic diagnostic) : DataError(diagnostic.Text()), diagnostic_(std::move(diagnostic)) {}

void FailAt(const Where& where, const std::string& column, const std::string& value, const std::string& reason)
{
    throw RowError({Diagnostic::Severity::Error, where.file, where.line, column, value, reason});
}

void FailAt(const Where& where, const std::string& reason)
{
    throw RowError({Diagnostic::Severity::Error, where.file, where.line, "", "", reason});
}

void Diagnostics::Add(Diagnostic diagnostic)
{
    size_t s = Index(diagnostic.severity);
    ++counts_[s];
    if (kept_[s] == most_)
        return;
    ++kept_[s];
    all_.push_back(std::move(diagnostic));
}

void Diagnostics::AddError(const std::exception& error)
{
    if (const auto* row = dynamic_cast<const RowError*>(&error))
        Add(row->diagnostic());
    else
        Add({Diagnostic::Severity::Error, "", 0, "", "", error.what()});
}

void Diagnostics::Warn(const Where& where, const std::string& column, const std::string& value,
                       const std::string& message)
{
    Add({Diagnostic::Severity::Warning, where.file, where.line, column, value, message});
}

void Diagnostics::Note(const std::string& file, const std::string& message)
{
    Add({Diagnostic::Severity::Note, file, 0, "", "", message});
}

void Diagnostics::Append(const Diagnostics& other)
{
    for (const Diagnostic& d : other.all_)
        Add(d);
    for (size_t s = 0; s < 3; ++s)
        counts_[s] += other.counts_[s] - other.kept_[s];
}

void PrintDiagnostics(std::ostream& err, const Diagnostics& diagnostics, Diagnostic::Severity severity)
{
    const char* name = Diagnostic::SeverityName(severity);
    size_t printed = 0, total = diagnostics.Count(severity);
    for (const Diagnostic& d : diagnostics.All()) {
        if (d.severity != severity)
            continue;
        if (printed == kPrintedDiagnostics)
            break;
        err << "lodestat: " << name << ": " << d.Text() << "\n";
        ++printed;
    }
    // Those beyond are counted, and kept only where every one is.
    if (printed < total)
        err << "lodestat: " << name << ": ... and " << total - printed << " more (lodestat check lists them all)\n";
}

} // namespace lodestat::cli
