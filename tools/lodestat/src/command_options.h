// Options several commands share: which engineerings, the ore body's attitude, JSON.
#ifndef LODESTAT_CLI_COMMAND_OPTIONS_H
#define LODESTAT_CLI_COMMAND_OPTIONS_H

#include <CLI/CLI.hpp>

#include <string>

namespace lodestat::cli {

// --line CODE or --eng CODE; neither means the whole store.
struct Selection {
    std::string line, eng;
};
inline void AddSelection(CLI::App* sub, Selection& selection)
{
    auto* line = sub->add_option("--line", selection.line, "Only the engineerings of this exploration line");
    auto* eng = sub->add_option("--eng", selection.eng, "Only this engineering");
    line->excludes(eng);
}

// --dip-direction and --dip of the ore body, degrees; given together or not at all.
struct Attitude {
    double dipDirection = 0, dip = 0;
    CLI::Option* given = nullptr;
    bool Given() const { return given->count() > 0; }
};
inline void AddAttitude(CLI::App* sub, Attitude& attitude)
{
    auto* direction = sub->add_option("--dip-direction", attitude.dipDirection,
                                      "Dip direction of the ore body, degrees clockwise from north");
    auto* dip = sub->add_option("--dip", attitude.dip, "Dip of the ore body, degrees from the horizontal");
    direction->needs(dip);
    dip->needs(direction);
    attitude.given = dip;
}

inline void AddJson(CLI::App* sub, bool& json)
{
    sub->add_flag("--json", json, "Print JSON (an array of objects) instead of CSV");
}

} // namespace lodestat::cli

#endif
