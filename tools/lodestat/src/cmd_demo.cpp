// lodestat demo: the bundled demo tables through every command.
#include "commands.h"

namespace lodestat::cli {

void AddDemoCommand(CLI::App& app, Context&, Action&)
{
    app.add_subcommand("demo", "Run every command on the bundled demo deposit");
}

} // namespace lodestat::cli
