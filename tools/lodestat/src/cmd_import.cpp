// lodestat import: tables of exploration lines, collars, surveys and assays into a store.
#include "cli_error.h"
#include "columns.h"
#include "commands.h"
#include "import_tables.h"
#include "output.h"
#include "progress.h"
#include "store_reader.h"
#include "store_writer.h"

#include <memory>

namespace lodestat::cli {

namespace {

struct ImportOptions {
    std::string store;
    std::string tables, lines, collars, surveys, assays;
    int defaultType = 1;
    std::vector<std::string> skip;
    bool json = false;
};

std::optional<Table> Load(const std::string& own, const std::string& shared, TableKind kind)
{
    if (!own.empty())
        return ReadTable(own, kind);
    if (!shared.empty())
        return ReadNamedTable(shared, kind);
    return std::nullopt;
}

size_t Rows(const std::optional<Table>& table) { return table ? table->rows.size() : 0; }

void RunImport(const ImportOptions& options, Context& context)
{
    if (options.tables.empty() && options.lines.empty() && options.collars.empty() &&
        options.surveys.empty() && options.assays.empty())
        throw UsageError("import needs --tables or at least one of --lines, --collars, --surveys, --assays");
    ImportTables tables;
    tables.lines = Load(options.lines, options.tables, TableKind::Lines);
    tables.collars = Load(options.collars, options.tables, TableKind::Collars);
    tables.surveys = Load(options.surveys, options.tables, TableKind::Surveys);
    tables.assays = Load(options.assays, options.tables, TableKind::Assays);
    tables.defaultType = options.defaultType;
    for (const std::string& column : options.skip)
        tables.skipColumns.insert(UpperCase(column));

    ImportModel model = BuildImport(tables, StoreLineCodes(options.store));
    size_t rows = Rows(tables.lines) + Rows(tables.collars) + Rows(tables.surveys) + Rows(tables.assays);
    ImportCounts counts;
    {
        Progress progress(context.err, Progress::IsLong(rows, context.terminal), "importing",
                          model.engineerings.size());
        counts = WriteImport(options.store, model, [&progress](size_t done, size_t) { progress.Update(done); });
    } // the bar's line ends before the summary

    Report report({"store", "lines", "engineerings", "survey_points", "samples", "items"});
    report.Add({options.store, Count(counts.lines), Count(counts.engineerings), Count(counts.surveyPoints),
                Count(counts.samples), Count(counts.items)});
    report.Write(context.out, options.json);
}

// The column names and the inclination convention, for --help.
std::string ImportHelpFooter()
{
    return "Accepted column names (any case):\n" + DescribeColumns() +
           "Every other assay column holding numbers is an analysed item named by its column;\n"
           "an empty cell is 'not analysed'. Inclinations are degrees from the horizontal,\n"
           "positive downwards; for engineering types 3 and 4 they are degrees from the vertical,\n"
           "as the store keeps them. Without x, y, z in the survey table, positions are computed\n"
           "from the collar by minimum curvature.";
}

} // namespace

void AddImportCommand(CLI::App& app, Context& context, Action& action)
{
    auto options = std::make_shared<ImportOptions>();
    CLI::App* sub = app.add_subcommand("import", "Import exploration tables (CSV, XLSX, GeoPackage, ...) "
                                                 "into a store, all or nothing");
    sub->add_option("store", options->store, "The store (SQLite file); created when missing")->required();
    sub->add_option("--tables", options->tables,
                    "One file holding the tables as layers or sheets named lines, collars, surveys, assays");
    sub->add_option("--lines", options->lines, "Table of exploration lines");
    sub->add_option("--collars", options->collars, "Table of engineerings (collars)");
    sub->add_option("--surveys", options->surveys, "Table of down-hole surveys");
    sub->add_option("--assays", options->assays, "Table of assay intervals");
    sub->add_option("--type", options->defaultType,
                    "Engineering type where the collar table has no type column")
        ->capture_default_str();
    sub->add_option("--skip", options->skip, "An assay column that is not an analysed item (repeatable)");
    sub->add_flag("--json", options->json, "Print the summary as JSON instead of CSV");
    sub->footer(ImportHelpFooter());
    sub->callback([options, &context, &action] { action = [options, &context] { RunImport(*options, context); }; });
}

} // namespace lodestat::cli
