// The command line of lodestat: its commands, their options and the exit codes
// (0 success, 1 a data or calculation error, 2 a usage error).
#ifndef LODESTAT_CLI_CLI_H
#define LODESTAT_CLI_CLI_H

#include <ostream>
#include <string>
#include <vector>

namespace lodestat::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitData = 1;
inline constexpr int kExitUsage = 2;

// Runs one command line (`args` without the program name), printing results to
// `out` and the one line of an error to `err`; answers the exit code.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace lodestat::cli

#endif
