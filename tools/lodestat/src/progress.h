// A progress bar on standard error, for long imports only, and only when standard
// error is a terminal (never in a pipe, a log or a test).
#ifndef LODESTAT_CLI_PROGRESS_H
#define LODESTAT_CLI_PROGRESS_H

#include <cstddef>
#include <ostream>
#include <string>

namespace lodestat::cli {

class Progress {
public:
    // Shown only when `show`; see IsLong for when an import deserves one.
    Progress(std::ostream& err, bool show, std::string label, size_t total);
    ~Progress(); // ends the bar's line
    void Update(size_t done);

    // A bar is worth it from this many table rows on, and only on a terminal.
    static bool IsLong(size_t rows, bool terminal) { return terminal && rows >= 2000; }
    static bool StderrIsTerminal();

private:
    std::ostream& err_;
    bool shown_;
    std::string label_;
    size_t total_;
    int lastPercent_ = -1;
};

} // namespace lodestat::cli

#endif
