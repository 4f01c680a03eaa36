// lodestat import: tables of exploration lines, collars, surveys and assays into a store.
// lodestat check: every check of the import and SQLite's integrity check of the store,
// and nothing written.
#include "cli_error.h"
#include "columns.h"
#include "command_reports.h"
#include "commands.h"
#include "import_tables.h"
#include "output.h"
#include "progress.h"
#include "sqlite_db.h"
#include "store_reader.h"
#include "store_writer.h"

#include <filesystem>
#include <map>
#include <memory>
#include <utility>

namespace lodestat::cli {

namespace {

// The command line's import: the tables, and how the answer is shown.
struct ImportCommand {
    ImportOptions tables;
    bool dryRun = false;
    bool json = false;
};

std::optional<Table> Load(const std::string& own, const std::string& shared, TableKind kind,
                          const ImportTables& tables, const TableEncoding& encoding)
{
    std::optional<Table> table;
    if (!own.empty())
        table = ReadTable(own, kind, encoding);
    else if (!shared.empty())
        table = ReadNamedTable(shared, kind, encoding);
    if (table)
        LocateHeader(*table, kind, tables);
    return table;
}

// The assay table, read a block at a time: what it tells as a whole learnt first.
std::optional<TableFile> LoadFile(const std::string& own, const std::string& shared, TableKind kind,
                                  const ImportTables& tables, const TableEncoding& encoding)
{
    std::optional<TableFile> file;
    if (!own.empty())
        file = TableFile::Read(own, kind, encoding, false);
    else if (!shared.empty())
        file = TableFile::Read(shared, kind, encoding, true);
    if (file)
        LocateHeader(file->top, kind, tables);
    return file;
}

template <class T>
size_t Rows(const std::optional<T>& table)
{
    return table ? table->Rows() : 0;
}

bool NamesTables(const ImportOptions& options)
{
    return !options.tables.empty() || !options.lines.empty() || !options.collars.empty() ||
           !options.surveys.empty() || !options.assays.empty();
}

ImportTables TablesOf(const ImportOptions& options, Diagnostics& diagnostics)
{
    if (!NamesTables(options))
        throw UsageError("needs --tables or at least one of --lines, --collars, --surveys, --assays");
    if (!options.encoding.empty() && !KnownEncoding(options.encoding))
        throw UsageError("--encoding " + options.encoding + ": not an encoding this system can read (GBK, GB18030, "
                         "ISO-8859-1, ...)");
    ImportTables tables;
    tables.defaultType = options.defaultType;
    for (const std::string& column : options.skip)
        tables.skipColumns.insert(UpperCase(column));
    tables.values.decimalComma = options.decimalComma;
    static const std::map<std::string, ValueRules::BelowDetection> kBelow = {
        {"refuse", ValueRules::BelowDetection::Refuse},
        {"half", ValueRules::BelowDetection::Half},
        {"zero", ValueRules::BelowDetection::Zero},
        {"limit", ValueRules::BelowDetection::Limit}};
    tables.values.belowDetection = kBelow.at(options.belowDetection);
    for (const std::string& text : options.notAnalysed)
        tables.values.notAnalysed.insert(UpperCase(text));
    tables.dips = options.dips == "negative-down" ? DipConvention::NegativeDown : DipConvention::PositiveDown;
    tables.line = options.line;
    for (const std::string& column : options.columns)
        AddColumnOverride(tables.columns, column);
    std::string store = options.store;
    tables.stored = [store](const std::set<std::string>& codes) { return ReadStoredEngineerings(store, codes); };

    TableEncoding encoding{options.encoding};
    auto noted = [&](const Table& table) {
        if (!table.encoding.empty())
            diagnostics.Note(table.file, "not UTF-8: read as " + table.encoding +
                                             (options.encoding.empty() ? " (--encoding names another)" : ""));
    };
    auto guarded = [&](auto load) {
        try {
            load();
        } catch (const UsageError&) {
            throw;
        } catch (const DataError& error) {
            diagnostics.AddError(error);
        }
    };
    auto load = [&](std::optional<Table>& into, const std::string& own, TableKind kind) {
        guarded([&] {
            into = Load(own, options.tables, kind, tables, encoding);
            if (into)
                noted(*into);
        });
    };
    load(tables.lines, options.lines, TableKind::Lines);
    load(tables.collars, options.collars, TableKind::Collars);
    load(tables.surveys, options.surveys, TableKind::Surveys);
    guarded([&] {
        tables.assays = LoadFile(options.assays, options.tables, TableKind::Assays, tables, encoding);
        if (tables.assays)
            noted(tables.assays->top);
    });
    return tables;
}

// The one line of a single error, or every error's line and then how many there were.
[[noreturn]] void Refuse(const Diagnostics& diagnostics, std::ostream& err)
{
    size_t errors = diagnostics.Count(Diagnostic::Severity::Error);
    if (errors == 1)
        for (const Diagnostic& d : diagnostics.All())
            if (d.severity == Diagnostic::Severity::Error)
                throw DataError(d.Text());
    PrintDiagnostics(err, diagnostics, Diagnostic::Severity::Error);
    throw DataError(std::to_string(errors) + " errors in the tables; nothing was written");
}

void RunCheck(const ImportCommand& command, Context& context)
{
    size_t errors = 0;
    CheckTables(command.tables, errors).Write(context.out, command.json);
    if (errors)
        throw DataError(std::to_string(errors) + (errors == 1 ? " error" : " errors") + " in the tables");
}

void RunImport(const ImportCommand& command, Context& context)
{
    if (command.dryRun)
        return RunCheck(command, context);
    ImportResult result = Import(command.tables, context.err, context.terminal);
    result.summary.Write(context.out, command.json);
    context.out.flush();
    PrintDiagnostics(context.err, result.diagnostics, Diagnostic::Severity::Note);
    PrintDiagnostics(context.err, result.diagnostics, Diagnostic::Severity::Warning);
}

// The column names, the conventions and what is an error, for --help.
std::string ImportHelpFooter()
{
    return "Accepted column names (any case; blanks, dashes and a unit in brackets do not matter;\n"
           "without a sample column codes are made, without a line column --line gives it):\n" +
           DescribeColumns() +
           "Every other assay column holding numbers is an analysed item named by its column;\n"
           "an empty cell is 'not analysed'. Inclinations are degrees from the horizontal,\n"
           "positive downwards (--dip-convention negative-down for tables that write them\n"
           "negative); for engineering types 3 and 4 they are degrees from the vertical, as the\n"
           "store keeps them. Without x, y, z in the survey table, positions are computed from\n"
           "the collar by minimum curvature, and the store gets points along the path that keep\n"
           "straight interpolation within 1 cm of it. Every error of every table is reported and\n"
           "nothing is written then; warnings (suspicious but legal values) follow the summary.\n"
           "The assay table is read twice (it must not change meanwhile); its checked rows wait\n"
           "in a scratch file in the temporary folder (SQLITE_TMPDIR or TMPDIR), about 85 bytes\n"
           "a row.";
}

void AddTableOptions(CLI::App* sub, ImportCommand& command)
{
    ImportOptions& options = command.tables;
    sub->add_option("--tables", options.tables,
                    "One file holding the tables as layers or sheets named lines, collars, surveys, assays");
    sub->add_option("--lines", options.lines, "Table of exploration lines");
    sub->add_option("--collars", options.collars, "Table of engineerings (collars)");
    sub->add_option("--surveys", options.surveys, "Table of down-hole surveys");
    sub->add_option("--assays", options.assays, "Table of assay intervals");
    sub->add_option("--type", options.defaultType, "Engineering type where the collar table has no type column")
        ->check(CLI::Range(-32768, 32767))
        ->capture_default_str();
    sub->add_option("--skip", options.skip, "An assay column that is not an analysed item (repeatable)");
    sub->add_option("--encoding", options.encoding,
                    "Encoding of text tables that are not UTF-8 (GBK is recognised without it)");
    sub->add_option("--dip-convention", options.dips,
                    "Dips in the tables: positive-down (90 straight down) or negative-down (-90 straight down)")
        ->check(CLI::IsMember({"positive-down", "negative-down"}))
        ->capture_default_str();
    sub->add_flag("--decimal-comma", options.decimalComma, "Numbers written with a decimal comma (12,5)");
    sub->add_option("--below-detection", options.belowDetection,
                    "A grade such as <0.01: refuse, half (of the limit), zero or limit")
        ->check(CLI::IsMember({"refuse", "half", "zero", "limit"}))
        ->capture_default_str();
    sub->add_option("--not-analysed", options.notAnalysed,
                    "A grade text meaning not analysed, such as ND, NS or - (repeatable)");
    sub->add_option("--line", options.line,
                    "Line of collars without a line column or value; made from the collars when neither "
                    "the store nor the lines table has it");
    sub->add_option("--column", options.columns,
                    "TABLE.FIELD=NAME: the column NAME gives FIELD of TABLE, FIELD being a role below with "
                    "underscores (repeatable), e.g. collars.engineering=Bohrloch, assays.from=Von");
    sub->add_flag("--json", command.json, "Print the summary or report as JSON instead of CSV");
    sub->footer(ImportHelpFooter());
}

// SQLite's integrity check of an existing store, every finding an error naming the
// store; a store that does not open at all (cut short, not a store, a journal it may
// not roll back) is one error saying why. True when the store is sound, so that the
// tables' checks may read what it holds.
bool CheckStore(const std::string& store, Diagnostics& diagnostics)
{
    std::error_code ignored;
    if (store.empty() || !std::filesystem::exists(store, ignored))
        return false; // the import would create it
    try {
        const std::vector<std::string> problems = Database(store, false).IntegrityProblems();
        for (const std::string& problem : problems)
            diagnostics.Add({Diagnostic::Severity::Error, store, 0, "", "", "the store is damaged: " + problem});
        return problems.empty();
    } catch (const DataError& error) {
        diagnostics.AddError(error);
        return false;
    }
}

} // namespace

Report CheckTables(const ImportOptions& options, size_t& errors)
{
    Diagnostics diagnostics;
    // With a store and no tables, the store's own check alone.
    const bool sound = CheckStore(options.store, diagnostics);
    if (NamesTables(options) || options.store.empty()) {
        ImportTables tables = TablesOf(options, diagnostics);
        if (!sound)
            tables.stored = nullptr; // a damaged store's records are not read (nor a missing one's)
        ImportPlan plan =
            PlanImport(std::move(tables), sound ? StoreLineCodes(options.store) : std::set<std::string>{});
        plan.EachEngineering([](const EngineeringRecord&) {});
        diagnostics.Append(plan.diagnostics);
    }
    Report report({"severity", "file", "line", "column", "value", "message"});
    for (const Diagnostic& d : diagnostics.All())
        report.Add({std::string(Diagnostic::SeverityName(d.severity)), d.file,
                    d.line > 0 ? Count(static_cast<size_t>(d.line)) : Value{}, d.column, d.value, d.message});
    errors = diagnostics.Count(Diagnostic::Severity::Error);
    return report;
}

ImportResult Import(const ImportOptions& options, std::ostream& err, bool terminal)
{
    ImportResult result;
    // Only these are printed; `lodestat check` keeps and lists every one.
    result.diagnostics.Keep(kPrintedDiagnostics);
    ImportTables tables = TablesOf(options, result.diagnostics);
    tables.keptDiagnostics = kPrintedDiagnostics;
    size_t rows = Rows(tables.lines) + Rows(tables.collars) + Rows(tables.surveys) + Rows(tables.assays);
    ImportPlan plan;
    {
        Progress checking(err, Progress::IsLong(rows, terminal), "checking", Rows(tables.assays));
        tables.assayRowsChecked = [&checking](size_t done) { checking.Update(done); };
        plan = PlanImport(std::move(tables), StoreLineCodes(options.store));
    }
    std::optional<ImportCounts> counts;
    if (result.diagnostics.Count(Diagnostic::Severity::Error) + plan.diagnostics.Count(Diagnostic::Severity::Error) == 0) {
        Progress progress(err, Progress::IsLong(rows, terminal), "importing", plan.Engineerings());
        counts = WriteImport(options.store, plan, [&progress](size_t done, size_t) { progress.Update(done); });
    } else {
        // Nothing is written, but the refusal names every error, as `lodestat check`
        // does: the engineerings' own (overlapping samples, a hole without a path) too.
        plan.EachEngineering([](const EngineeringRecord&) {});
    } // the bar's line ends before the summary
    result.diagnostics.Append(plan.diagnostics);
    if (!counts)
        Refuse(result.diagnostics, err);

    result.summary.Add({options.store, Count(counts->lines), Count(counts->engineerings), Count(counts->surveyPoints),
                        Count(counts->samples), Count(counts->items),
                        Count(result.diagnostics.Count(Diagnostic::Severity::Warning))});
    return result;
}

void AddImportCommand(CLI::App& app, Context& context, Action& action)
{
    auto options = std::make_shared<ImportCommand>();
    CLI::App* sub = app.add_subcommand("import", "Import exploration tables (CSV, XLSX, GeoPackage, ...) "
                                                 "into a store, all or nothing");
    sub->add_option("store", options->tables.store, "The store (SQLite file); created when missing")->required();
    AddTableOptions(sub, *options);
    sub->add_flag("--dry-run", options->dryRun, "Check the tables as `lodestat check` does; write nothing");
    sub->callback([options, &context, &action] { action = [options, &context] { RunImport(*options, context); }; });

    auto checked = std::make_shared<ImportCommand>();
    CLI::App* check = app.add_subcommand("check", "Check exploration tables as the import would, and the store with "
                                                  "SQLite's integrity check, and print every error, warning and note; "
                                                  "the store is only read");
    check->add_option("store", checked->tables.store,
                      "The store the tables would go into (its lines count as known); alone, only the store is checked");
    AddTableOptions(check, *checked);
    check->callback([checked, &context, &action] { action = [checked, &context] { RunCheck(*checked, context); }; });
}

} // namespace lodestat::cli
