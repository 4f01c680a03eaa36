// lodestat samples: direction, thicknesses and grades of every sample selected.
#include "bank.h"
#include "command_options.h"
#include "commands.h"
#include "output.h"

#include <lodestat/lodestat.h>

#include <cmath>
#include <memory>

namespace lodestat::cli {

namespace {

struct SamplesOptions {
    std::string store;
    Selection selection;
    Attitude attitude;
    bool json = false;
};

Value Written(double value) { return std::isnan(value) ? Value{} : Value{value}; }

void RunSamples(const SamplesOptions& options, Context& context)
{
    Bank bank(options.store);
    const StoreIndex& index = bank.Index();
    std::vector<int32_t> itemIds;
    std::vector<std::string> columns = {"line", "engineering", "type", "sample", "from", "to", "length",
                                        "azimuth", "inclination"};
    if (options.attitude.Given())
        columns.insert(columns.end(), {"vertical_thickness", "true_thickness", "horizontal_thickness"});
    for (const StoreItem& item : index.Items()) {
        itemIds.push_back(item.id);
        columns.push_back(item.name);
    }
    Report report(columns);

    for (const StoreEngineering& eng : index.Select(options.selection.line, options.selection.eng)) {
        CodeList codes = bank.SampleCodes(eng);
        for (size_t i = 0; i < codes.Count(); ++i) {
            std::string code = codes.At(i);
            std::vector<double> grades;
            CMineAssay sample = bank.Sample(eng, code, itemIds, grades);
            // The library leaves both unwritten when the engineering has no survey points.
            double azimuth = NAN, inclination = NAN;
            _GetSamAzimuth(bank.Get(), eng.line.c_str(), eng.code.c_str(), code.c_str(), &azimuth, &inclination);
            // Packed record fields are copied out before use: they are not aligned.
            double from = sample.depthFrom, to = sample.depthTo, length = sample.sampleLength;
            std::vector<Value> row = {eng.line, eng.code, static_cast<long long>(eng.type), code, from, to, length,
                                      Written(azimuth), Written(inclination)};
            if (options.attitude.Given()) {
                double vertical = NAN, real = NAN, horizontal = NAN;
                if (!std::isnan(azimuth) && !std::isnan(inclination))
                    _GetSampleRealThick(bank.Get(), eng.line.c_str(), eng.code.c_str(), code.c_str(), azimuth,
                                        inclination, options.attitude.dipDirection, options.attitude.dip,
                                        &vertical, &real, &horizontal);
                row.insert(row.end(), {Written(vertical), Written(real), Written(horizontal)});
            }
            for (double grade : grades)
                row.push_back(Written(grade));
            report.Add(std::move(row));
        }
    }
    report.Write(context.out, options.json);
}

} // namespace

void AddSamplesCommand(CLI::App& app, Context& context, Action& action)
{
    auto options = std::make_shared<SamplesOptions>();
    CLI::App* sub = app.add_subcommand(
        "samples", "Per sample: azimuth and inclination of the engineering there, the ore body's vertical, "
                   "true and horizontal thickness (with --dip-direction and --dip), and the grades");
    sub->add_option("store", options->store, "The store (SQLite file)")->required();
    AddSelection(sub, options->selection);
    AddAttitude(sub, options->attitude);
    AddJson(sub, options->json);
    sub->footer("Inclinations are printed from the horizontal, positive downwards, for every type. An "
                "engineering without survey points has no direction, and its thickness columns stay empty.");
    sub->callback([options, &context, &action] { action = [options, &context] { RunSamples(*options, context); }; });
}

} // namespace lodestat::cli
