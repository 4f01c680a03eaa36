/*
 * Checks the tables of an import and turns them into records, an engineering at a time. PlanImport
 * reads lines, collars, surveys and assays in that order, because the codes of each are checked
 * against those read before it, and keeps the rows in ImportPlan::Held. EachEngineering then works
 * out each hole's path, fits its samples to it and hands the records to a callback. A refused row
 * is thrown as a DataError and recorded while its table is read on; one thrown outside the row
 * loop ends that table only. LocateHeader has to run before PlanImport where the headings are not
 * the table's first row, since the columns are matched by them.
 */
#include "import_tables.h"

#include "desurvey.h"
#include "numbers.h"
#include "parallel.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace lodestat::cli {

namespace {

// One table with its column map, and the checked reading of its cells. A row's first
// error is thrown (RowError); the caller records it and goes on with the next row.
class Reader {
public:
    // Matching the columns can throw a DataError, so building a Reader is itself the check of a
    // table's headings; PlanImport uses it for that alone when the collars could not be read. The
    // table and the value rules are held by reference and must outlive the Reader.
    Reader(const Table& table, TableKind kind, const ImportTables& options, const std::set<Role>& optional = {})
        : table_(table), values_(options.values),
          columns_(MatchColumns(kind, table.header, table.file, options.columns, optional)) {}

    size_t Rows() const { return table_.Rows(); }
    bool Has(Role role) const { return columns_.Has(role); }
    const ColumnMap& Columns() const { return columns_; }
    Where At(size_t row) const { return table_.At(row); }
    // Only for a role whose column the table has, since the column index is dereferenced without a
    // check. The same goes for Fail and Warn below; callers ask Has first or have just read a
    // value from that column.
    const std::string& Header(Role role) const { return table_.header[*columns_[role]]; }

    std::string Text(size_t row, Role role, bool required = true) const
    {
        // A missing column gives "" even when the value is required: which columns a table must
        // have is settled by the match in the constructor, and `required` speaks only of empty
        // cells in a column that is there.
        if (!columns_.Has(role))
            return "";
        std::string text = CellText(table_, row, *columns_[role]);
        if (text.empty() && required)
            FailAt(At(row), Header(role), "", "a value is required");
        return text;
    }

    std::optional<double> Number(size_t row, Role role) const
    {
        if (!columns_.Has(role))
            return std::nullopt;
        return CellNumber(table_, row, *columns_[role], values_);
    }

    double Required(size_t row, Role role) const
    {
        // For columns known to be present, as the message takes its heading from Header.
        // ReadSurveys, for one, reads x, y and z this way only after it has counted all three
        // columns.
        std::optional<double> value = Number(row, role);
        if (!value)
            FailAt(At(row), Header(role), "", "a number is required");
        return *value;
    }

    [[noreturn]] void Fail(size_t row, Role role, const std::string& reason) const
    {
        size_t c = *columns_[role];
        FailAt(At(row), table_.header[c], CellText(table_, row, c), reason);
    }

    void Warn(Diagnostics& out, size_t row, Role role, const std::string& message) const
    {
        size_t c = *columns_[role];
        out.Warn(At(row), table_.header[c], CellText(table_, row, c), message);
    }

private:
    const Table& table_;
    const ValueRules& values_;
    ColumnMap columns_;
};

// Each row read by `read`; a row's error recorded and the rest read on.
template <class ReadRow>
void EachRow(const Reader& reader, Diagnostics& out, ReadRow read)
{
    // Only a DataError is taken as the row's own. Any other exception leaves the loop, which
    // StagingFailed relies on to stop the reading at once.
    for (size_t row = 0; row < reader.Rows(); ++row) {
        try {
            read(row);
        } catch (const DataError& error) {
            out.AddError(error);
        }
    }
}

// Columns a table may lack: the line where --line gives it.
std::set<Role> OptionalRoles(TableKind kind, const ImportTables& options)
{
    if (kind == TableKind::Collars && !options.line.empty())
        return {Role::LineCode};
    return {};
}

// Types 3 and 4 keep their inclination as the angle from the vertical, 0 to 180; the other types
// keep it from the horizontal, -90 to 90, positive downwards. The type must therefore be known
// before an inclination is checked, converted or stored.
bool StoresFromVertical(int type) { return type == 3 || type == 4; }

double FromVertical(double inclination, int type)
{
    // 0 is straight down. A stored 60 of an ordinary type gives 30, and -10 gives 100, which is
    // above the horizontal. Since 90 - x undoes itself, the same expression leads back from the
    // vertical to the store's convention.
    return StoresFromVertical(type) ? inclination : 90 - inclination;
}

// The inclination as the store keeps it, from the table's convention.
double StoredInclination(double value, int type, DipConvention dips)
{
    // With dips negative downwards, -60 in the table is stored as 60. Angles from the vertical
    // have no such sign and pass unchanged under either convention.
    return !StoresFromVertical(type) && dips == DipConvention::NegativeDown ? -value : value;
}

void CheckInclination(const Reader& reader, size_t row, Role role, double value, int type)
{
    bool inRange = StoresFromVertical(type) ? (value >= 0 && value <= 180) : (value >= -90 && value <= 90);
    if (!inRange)
        reader.Fail(row, role,
                    StoresFromVertical(type)
                        ? "inclination of a type 3 or 4 engineering is measured from the vertical, 0 to 180"
                        : "inclination is measured from the horizontal, -90 to 90");
}

// A hole longer than the earth is deep is no measurement, and its path could not be
// worked out in finite numbers.
constexpr double kDeepest = 1e7;

void CheckWithinEarth(const Reader& reader, size_t row, Role role, double value)
{
    // Written as a negated <= so that a NaN, which fails every comparison, is refused too.
    if (!(std::abs(value) <= kDeepest))
        reader.Fail(row, role, "more than 10,000 km along a hole: not a depth or length");
}

// Depths and grades that tools write for "no value".
bool IsSentinel(double value)
{
    // Compared exactly: -9999 matches, -9999.5 does not. A match only brings a warning and the
    // value is still used, because any of these numbers could also be a real measurement.
    static const double kSentinels[] = {-99, -999, -9999, -99999, 9999, 99999, 90000, 999999, -1e30, 1e30};
    return std::find(std::begin(kSentinels), std::end(kSentinels), value) != std::end(kSentinels);
}

void WarnIfSentinel(const Reader& reader, Diagnostics& out, size_t row, Role role, std::optional<double> value)
{
    if (value && IsSentinel(*value))
        reader.Warn(out, row, role, "looks like a placeholder for a missing value, not a measurement");
}

// "樣12" has 5 bytes: the records keep the store's UTF-8 bytes.
std::string TooLong(const char* what, const std::string& text, size_t most)
{
    return std::string(what) + " has " + std::to_string(text.size()) + " bytes in UTF-8, the encoding the records "
           "keep; the record holds " + std::to_string(most);
}

// A refused row leaves its line out of the result, and PlanImport takes the known line codes from
// that result, so collars on a refused line are reported as lying on an unknown one unless the
// caller already knew the code.
std::vector<LineRecord> ReadLines(const Table& table, const ImportTables& options, Diagnostics& out)
{
    Reader reader(table, TableKind::Lines, options);
    std::vector<LineRecord> lines;
    std::set<std::string> seen;
    EachRow(reader, out, [&](size_t row) {
        LineRecord line;
        line.code = reader.Text(row, Role::LineCode);
        // The code is noted before the row's other checks, so a second row with the same code is a
        // duplicate even when the first was refused for another reason.
        if (!seen.insert(line.code).second)
            reader.Fail(row, Role::LineCode, "duplicate line code");
        line.name = reader.Text(row, Role::LineName, false);
        if (line.name.empty())
            line.name = line.code;
        // The name may have come from the code, and without a name column there is no heading or
        // cell to report for it; the message then points at the code column.
        Role nameRole = reader.Has(Role::LineName) ? Role::LineName : Role::LineCode;
        if (line.name.size() > kMaxLineName)
            reader.Fail(row, nameRole, "line name longer than " + std::to_string(kMaxLineName) + " bytes: " +
                                           TooLong("it", line.name, kMaxLineName));
        // Only a warning: the record can hold the name, and the line is imported.
        if (line.name.size() > kMiningRateLineName)
            reader.Warn(out, row, nameRole,
                        "the mining rate finds a line's area files by names of at most " +
                            std::to_string(kMiningRateLineName) + " bytes: " + TooLong("this one", line.name, kMiningRateLineName));
        line.start = {reader.Required(row, Role::StartX), reader.Required(row, Role::StartY),
                      reader.Number(row, Role::StartZ).value_or(0)};
        line.end = {reader.Required(row, Role::EndX), reader.Required(row, Role::EndY),
                    reader.Number(row, Role::EndZ).value_or(0)};
        // Only the plan counts: two ends that differ in z alone give the line no direction. The
        // error names no column because four cells are involved.
        if (line.start.x == line.end.x && line.start.y == line.end.y)
            FailAt(reader.At(row), "line " + line.code + ": its two ends coincide in plan");
        lines.push_back(std::move(line));
    });
    return lines;
}

struct CollarRow {
    EngineeringRecord eng;
    // As the tables give them, nullopt where they say nothing; the inclination is already in the
    // store's convention. Azimuth and inclination stand in for a survey when a hole has none, and
    // maxDepth carries the path down past the last station.
    std::optional<double> azimuth, inclination, maxDepth;
    Where where;
    bool broken = false; // a value of the row was refused: known, but not imported
};

// A collar refused for one of its values is still returned, marked broken, so that its surveys and
// assays find their engineering and are not all reported as unknown. A row without a code, or with
// one seen before, is not returned.
std::vector<CollarRow> ReadCollars(const Table& table, const ImportTables& options,
                                   const std::set<std::string>& lines, Diagnostics& out)
{
    Reader reader(table, TableKind::Collars, options, OptionalRoles(TableKind::Collars, options));
    std::vector<CollarRow> collars;
    std::set<std::string> seen;
    EachRow(reader, out, [&](size_t row) {
        CollarRow collar;
        collar.where = reader.At(row);
        EngineeringRecord& eng = collar.eng;
        eng.code = reader.Text(row, Role::Engineering);
        if (!seen.insert(eng.code).second)
            reader.Fail(row, Role::Engineering, "duplicate engineering code");
        try {
            // With --line given the cell may be empty and that line is used. It is not looked up
            // here, because PlanImport may yet make it from these very collars; a code written in
            // the table must already be known.
            eng.line = reader.Text(row, Role::LineCode, options.line.empty());
            if (eng.line.empty())
                eng.line = options.line;
            else if (!lines.count(eng.line))
                reader.Fail(row, Role::LineCode, "unknown exploration line");
            eng.type = options.defaultType;
            if (std::optional<double> type = reader.Number(row, Role::EngType)) {
                // The range is tested before the cast, since converting a double that does not fit
                // an int is undefined. 1.5 fails the floor test, as does a NaN, which is unequal
                // to itself.
                if (*type != std::floor(*type) || *type < -32768 || *type > 32767)
                    reader.Fail(row, Role::EngType, "engineering type must be a whole number");
                eng.type = static_cast<int>(*type);
            }
            eng.collar = {reader.Required(row, Role::X), reader.Required(row, Role::Y),
                          reader.Required(row, Role::Z)};
            collar.azimuth = reader.Number(row, Role::Azimuth);
            collar.inclination = reader.Number(row, Role::Inclination);
            if (collar.inclination) {
                // The value is checked as the table wrote it and only then turned to the store's
                // sign; the type read above decides both steps.
                CheckInclination(reader, row, Role::Inclination, *collar.inclination, eng.type);
                collar.inclination = StoredInclination(*collar.inclination, eng.type, options.dips);
            }
            collar.maxDepth = reader.Number(row, Role::MaxDepth);
            if (collar.maxDepth && *collar.maxDepth <= 0)
                reader.Fail(row, Role::MaxDepth, "depth must be greater than 0");
            if (collar.maxDepth)
                CheckWithinEarth(reader, row, Role::MaxDepth, *collar.maxDepth);
            WarnIfSentinel(reader, out, row, Role::MaxDepth, collar.maxDepth);
        } catch (const DataError&) {
            // Marked and kept before the rethrow, which passes the same error on to EachRow to be
            // recorded. Code that builds records or takes positions from collars has to skip
            // broken ones, as their later fields were never read.
            collar.broken = true;
            collars.push_back(std::move(collar));
            throw;
        }
        collars.push_back(std::move(collar));
    });
    return collars;
}

struct SurveyRows {
    std::vector<SurveyRecord> points;
    std::vector<long> lines; // of each point in the survey table
    bool surveyedPositions = false; // the table gives x, y, z
};

// `types` maps each collar's code to its type, broken collars included. The result has an entry
// only for engineerings with at least one accepted row, so the points of an entry are never empty;
// Desurvey counts on that when it looks at the first one.
std::map<std::string, SurveyRows> ReadSurveys(const Table& table, const ImportTables& options,
                                              const std::map<std::string, int>& types, Diagnostics& out)
{
    Reader reader(table, TableKind::Surveys, options);
    // Has gives 0 or 1, so the sum is the number of position columns. One or two cannot make a
    // position; the throw comes before any row is read and refuses the whole table.
    int positionColumns = reader.Has(Role::X) + reader.Has(Role::Y) + reader.Has(Role::Z);
    if (positionColumns != 0 && positionColumns != 3)
        throw DataError(table.file + ": survey positions need all three of the x, y and z columns");
    std::map<std::string, SurveyRows> surveys;
    EachRow(reader, out, [&](size_t row) {
        std::string code = reader.Text(row, Role::Engineering);
        auto type = types.find(code);
        if (type == types.end())
            reader.Fail(row, Role::Engineering, "unknown engineering (not in the collar table)");
        SurveyRecord point;
        point.depth = reader.Required(row, Role::Depth);
        if (point.depth < 0)
            reader.Fail(row, Role::Depth, "depth must not be negative");
        CheckWithinEarth(reader, row, Role::Depth, point.depth);
        WarnIfSentinel(reader, out, row, Role::Depth, point.depth);
        point.azimuth = reader.Required(row, Role::Azimuth);
        double inclination = reader.Required(row, Role::Inclination);
        CheckInclination(reader, row, Role::Inclination, inclination, type->second);
        point.inclination = StoredInclination(inclination, type->second, options.dips);
        if (positionColumns == 3)
            point.position = {reader.Required(row, Role::X), reader.Required(row, Role::Y),
                              reader.Required(row, Role::Z)};
        // Touched only once the row has passed all its checks, as the lookup creates the entry.
        SurveyRows& rows = surveys[code];
        rows.surveyedPositions = positionColumns == 3;
        rows.points.push_back(point);
        rows.lines.push_back(reader.At(row).line);
    });

    // Rows in any order, sorted by depth; one depth twice is an error.
    for (auto& entry : surveys) {
        const std::string& code = entry.first;
        SurveyRows& rows = entry.second;
        std::vector<size_t> order(rows.points.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return rows.points[a].depth < rows.points[b].depth; });
        SurveyRows sorted;
        sorted.surveyedPositions = rows.surveyedPositions;
        for (size_t i : order) {
            if (!sorted.points.empty() && rows.points[i].depth == sorted.points.back().depth) {
                // Added directly, not thrown, because no row loop surrounds this one and the
                // remaining stations still have to be checked.
                out.AddError(RowError({Diagnostic::Severity::Error, table.file, rows.lines[i],
                                       reader.Header(Role::Depth), FormatNumber(rows.points[i].depth),
                                       "survey depths of an engineering must increase: engineering " + code +
                                           " has a station at this depth on line " +
                                           std::to_string(sorted.lines.back()) + " too"}));
                continue;
            }
            sorted.points.push_back(rows.points[i]);
            sorted.lines.push_back(rows.lines[i]);
        }
        rows = std::move(sorted);
    }
    return surveys;
}

// The assay columns that are analysed items: every column that is not one of the
// known ones, not skipped, and holds at least one number (or text written like one).
std::vector<size_t> ItemColumns(const TableFile& file, const ColumnMap& columns, const ImportTables& options)
{
    // The indices come out in column order. The item names and the grades of each row are filled
    // in the same order, so position i means the same item in all three. Names to skip are looked
    // up in upper case and must be held that way.
    const std::vector<std::string>& header = file.top.header;
    std::vector<size_t> items;
    for (size_t c = 0; c < header.size(); ++c)
        if (!columns.IsRoleColumn(c) && !options.skipColumns.count(UpperCase(header[c])) && file.HoldsNumbers(c))
            items.push_back(c);
    return items;
}

// A code for a sample of an assay table without sample codes: the engineering's code
// and the interval's place in it, or the place alone where that would not fit.
std::string MadeCode(const std::string& eng, size_t order)
{
    std::string number = std::to_string(order);
    std::string code = eng + "-" + number;
    return code.size() <= kMaxAssayCode ? code : number;
}

// The assay rows checked and staged, and what each engineering's checks need of them.
struct StagedAssays {
    // Null until StageAssays has passed its column checks, and when there is no assay table;
    // EachEngineering tests for that before it takes samples.
    std::unique_ptr<AssayStaging> rows;
    std::set<std::string> engineerings; // with a usable row
    bool madeCodes = false;
    std::string file, fromColumn; // as messages name them
};

// A row's depths, length and grades, after its engineering and code passed their checks.
void ReadSampleValues(const Reader& reader, const Table& table, size_t row, const std::vector<size_t>& itemColumns,
                      const ImportTables& options, SampleRecord& sample, std::vector<std::optional<double>>& grades,
                      Diagnostics& out)
{
    // Throws at the first bad value, with the sample and grades filled only that far and any
    // warnings already in `out`. The caller stages the row even so, as not usable.
    sample.from = reader.Required(row, Role::From);
    sample.to = reader.Required(row, Role::To);
    if (sample.from < 0)
        reader.Fail(row, Role::From, "depth must not be negative");
    // Equal depths are refused too, so a sample always has some length. As FROM is at least 0 and
    // less than TO, checking TO against the deepest depth covers both.
    if (sample.from >= sample.to)
        reader.Fail(row, Role::To, "TO must be greater than FROM (" + FormatNumber(sample.from) + ")");
    CheckWithinEarth(reader, row, Role::To, sample.to);
    WarnIfSentinel(reader, out, row, Role::To, sample.to);
    std::optional<double> length = reader.Number(row, Role::Length);
    sample.length = length.value_or(sample.to - sample.from);
    if (sample.length <= 0)
        reader.Fail(row, Role::Length, "sample length must be greater than 0");
    if (length)
        CheckWithinEarth(reader, row, Role::Length, *length);
    // The tolerance is 1e-6, growing with lengths above 1, to let rounding through. From 10 to 12
    // with a length of 1.9 differs by 0.1, far above 0.0000019, and is warned of; 1.9 is still the
    // length used.
    if (length && std::abs(*length - (sample.to - sample.from)) > 1e-6 * std::max(1.0, *length))
        reader.Warn(out, row, Role::Length,
                    "differs from TO - FROM (" + FormatNumber(sample.to - sample.from) + "); the length given is used");
    for (size_t c : itemColumns) {
        std::optional<double> grade = CellNumber(table, row, c, options.values, true);
        if (grade && IsSentinel(*grade))
            out.Warn(reader.At(row), table.header[c], CellText(table, row, c),
                     "looks like a placeholder for a missing value, not a grade");
        // An empty grade is pushed as nullopt, not left out, so that the position in the list
        // stays the item's position.
        grades.push_back(grade);
    }
}

// The scratch file failing (a full temporary folder) is no error of a row: the
// reading stops at the first such failure, which is the table's one error.
struct StagingFailed {
    // Deliberately not derived from DataError: EachRow would otherwise record it against the row
    // and try the next one, failing again for each row left. StageAssays turns it back into a
    // DataError once it is outside the loop.
    DataError error;
};

bool Staged(AssayStaging& rows, const std::string& eng, const SampleRecord& sample,
            const std::vector<std::optional<double>>& grades, long line, bool usable)
{
    try {
        // False means that the engineering already has a sample with this code, which the caller
        // reports as a duplicate.
        return rows.Put(eng, sample, grades.data(), line, usable);
    } catch (const DataError& error) {
        throw StagingFailed{error};
    }
}

// Every row of the assay table checked, a block at a time, and staged on disk.
StagedAssays StageAssays(const TableFile& file, const ImportTables& options, const std::map<std::string, int>& types,
                         std::vector<std::string>& itemNames, Diagnostics& out)
{
    const std::set<Role> optional = OptionalRoles(TableKind::Assays, options);
    // Matched on the top of the table first, so that a wrong heading is one error of the table,
    // thrown before any block is read.
    Reader columns(file.top, TableKind::Assays, options, optional);
    StagedAssays staged;
    staged.file = file.top.file;
    staged.fromColumn = columns.Header(Role::From);
    staged.madeCodes = !columns.Has(Role::Sample);
    if (staged.madeCodes)
        out.Note(staged.file, "no sample column: each sample's code is made of its engineering's code and its "
                              "place in order of depth (ZK01-1, ZK01-2, ...; the number alone where that is "
                              "longer than " + std::to_string(kMaxAssayCode) + " bytes)");
    std::vector<size_t> itemColumns = ItemColumns(file, columns.Columns(), options);
    std::set<std::string> seenItems;
    for (size_t c : itemColumns) {
        // Items that differ only in case count as one, so "Au" and "AU" together refuse the whole
        // table.
        if (!seenItems.insert(UpperCase(file.top.header[c])).second)
            throw DataError(staged.file + ": two columns name the item " + file.top.header[c]);
        itemNames.push_back(file.top.header[c]);
    }

    staged.rows = std::make_unique<AssayStaging>(itemColumns.size(), options.scratchCacheKiB);
    std::vector<std::optional<double>> grades; // of one row
    size_t checked = 0;
    try {
        file.EachBlock(options.assayBlockRows, [&](const Table& table) {
            // A Reader is bound to one table, so each block needs its own. The item columns were
            // found on the top of the file, and their indices are used for each block as they are.
            Reader reader(table, TableKind::Assays, options, optional);
            EachRow(reader, out, [&](size_t row) {
                SampleRecord sample;
                std::string eng = reader.Text(row, Role::Engineering);
                if (!types.count(eng))
                    reader.Fail(row, Role::Engineering, "unknown engineering (not in the collar table)");
                sample.code = reader.Text(row, Role::Sample);
                if (sample.code.size() > kMaxAssayCode)
                    reader.Fail(row, Role::Sample, "sample code longer than " + std::to_string(kMaxAssayCode) +
                                                       " bytes: " + TooLong("it", sample.code, kMaxAssayCode));
                // A repeated code is the row's error before any of its values: the values'
                // own findings wait until the staging has said whether it is one.
                Diagnostics found;
                std::exception_ptr refused;
                // One vector serves all rows; without the clear, a row's grades would be added
                // after those of the row before.
                grades.clear();
                try {
                    ReadSampleValues(reader, table, row, itemColumns, options, sample, grades, found);
                } catch (const DataError&) {
                    // The error is held back so that the row can still be staged, marked not
                    // usable. Its code then counts when a later row repeats it, even though its
                    // own values were refused.
                    refused = std::current_exception();
                }
                if (!Staged(*staged.rows, eng, sample, grades, reader.At(row).line, !refused))
                    reader.Fail(row, Role::Sample, "duplicate sample code in engineering " + eng);
                // Reached only when the code is new: for a duplicate, Fail has thrown and the
                // findings of its values are dropped. Otherwise the warnings go out first and the
                // held error follows through the rethrow.
                out.Append(found);
                if (refused)
                    std::rethrow_exception(refused);
                staged.engineerings.insert(eng);
            });
            // The callback gets the running total of rows read, refused ones included.
            if (options.assayRowsChecked)
                options.assayRowsChecked(checked += table.Rows());
        });
    } catch (const StagingFailed& failed) {
        throw failed.error;
    }
    // Comes after the last row and before EachEngineering takes any samples out again.
    staged.rows->Finish();
    return staged;
}

// The checks of an engineering's samples together: no two overlap, and gaps between
// them are said once. Samples without codes get theirs here, in order of depth.
void CheckSamples(const std::string& eng, const StagedAssays& staged, StagedSamples& assay, Diagnostics& out)
{
    std::vector<SampleRecord>& samples = assay.samples;
    const std::vector<long>& lines = assay.lines;
    // Codes are given before the comparisons because the overlap messages name samples by them.
    // The place counts from 1, so the third sample of ZK01 becomes ZK01-3.
    if (staged.madeCodes)
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i].code = MadeCode(eng, i + 1);
    size_t gaps = 0;
    double gapLength = 0;
    std::string firstGap;
    // Needs the samples in order of FROM. Comparing neighbours is then enough to catch an overlap:
    // if each sample starts at or below the end of the one above, no two can overlap. Touching
    // samples, 0 to 2 and 2 to 3, are neither an overlap nor a gap.
    for (size_t i = 1; i < samples.size(); ++i) {
        const SampleRecord& above = samples[i - 1];
        const SampleRecord& sample = samples[i];
        if (sample.from < above.to)
            out.AddError(RowError({Diagnostic::Severity::Error, staged.file, lines[i], staged.fromColumn,
                                   FormatNumber(sample.from),
                                   "sample " + sample.code + " (" + FormatNumber(sample.from) + " to " +
                                       FormatNumber(sample.to) + ") overlaps sample " + above.code + " (" +
                                       FormatNumber(above.from) + " to " + FormatNumber(above.to) + ", line " +
                                       std::to_string(lines[i - 1]) + ") in engineering " + eng}));
        else if (sample.from > above.to) {
            // Samples 0 to 2, 3 to 4 and 6 to 7 give two gaps of 3 in all, the first from 2 to 3,
            // in a single warning.
            if (gaps++ == 0)
                firstGap = FormatNumber(above.to) + " to " + FormatNumber(sample.from);
            gapLength += sample.from - above.to;
        }
    }
    if (gaps > 0)
        out.Warn({staged.file, lines.front()}, "", "",
                 "engineering " + eng + ": " + std::to_string(gaps) + " gap" + (gaps > 1 ? "s" : "") +
                     " between samples, " + FormatNumber(gapLength) + " in all (the first from " + firstGap + ")");
}

// The stations of an engineering, and its path. A survey that starts below the
// collar gets a first point at the collar in the first station's direction, so that
// every depth from 0 down has a position.
HolePath Desurvey(const CollarRow& collar, const SurveyRows* rows, std::vector<SurveyRecord>& points)
{
    const EngineeringRecord& eng = collar.eng;
    bool surveyedPositions = false;
    // `rows` is null when neither the survey table nor the store has stations; the collar's own
    // direction then serves as one measured station at depth 0. `points` must come in empty and
    // leaves with the stations the path was built on.
    if (rows) {
        points = rows->points;
        surveyedPositions = rows->surveyedPositions;
    } else {
        if (!collar.azimuth || !collar.inclination)
            FailAt(collar.where, "engineering " + eng.code +
                                      " has no survey rows and no azimuth and inclination in the collar table");
        points.push_back({0, *collar.azimuth, *collar.inclination, eng.collar, true});
    }
    // With a first station at 10, a point at 0 is put in with the same azimuth and inclination. It
    // is marked as not measured, so BuildEngineering does not count it as a survey station.
    if (points.front().depth > 0) {
        SurveyRecord top = points.front();
        top.depth = 0;
        top.position = eng.collar;
        top.measured = false;
        points.insert(points.begin(), top);
    }

    std::vector<Station> stations;
    // The path works with angles from the vertical for every type, while `points` keeps the
    // store's convention.
    for (const SurveyRecord& p : points)
        stations.push_back({p.depth, p.azimuth, FromVertical(p.inclination, eng.type)});
    if (surveyedPositions) {
        std::vector<Point3D> positions;
        for (const SurveyRecord& p : points)
            positions.push_back(p.position);
        return HolePath(stations, positions);
    }
    // Without surveyed positions the path is worked out from the collar, and the position of each
    // station is written back so that the records hold it.
    HolePath path(eng.collar, stations);
    for (size_t i = 0; i < points.size(); ++i)
        points[i].position = path.StationPositions()[i];
    return path;
}

// The store's survey points of an engineering: its stations, and the points of the path
// that straight interpolation between them needs, down to the end of the engineering.
std::vector<SurveyRecord> PathRecords(const HolePath& path, const std::vector<SurveyRecord>& stations,
                                      double end, const std::vector<SampleRecord>& samples, int type,
                                      std::vector<size_t>& unmet)
{
    std::vector<Interval> intervals;
    intervals.reserve(samples.size());
    for (const SampleRecord& s : samples)
        intervals.push_back({s.from, s.to});
    std::vector<SurveyRecord> records;
    size_t station = 0;
    // The path must run at least to the last station, or some stations would be missing from the
    // records; the caller makes `end` the greatest of the depths it knows.
    for (const PathPoint& point : path.PathPoints(end, intervals, unmet)) {
        if (point.measured) {
            // Stations come back in order of depth, so a counter pairs them with the records they
            // were made from. The original record is copied, not rebuilt, which keeps its exact
            // angles and its own measured flag, false for a point added at the collar.
            records.push_back(stations[station++]);
            continue;
        }
        // Takes the azimuth of the record above, so the first point of the path has to be a
        // station; Desurvey sees to it that one lies at the collar.
        Station s = StationOf(point.depth, point.direction, records.back().azimuth);
        double inclination = StoresFromVertical(type) ? s.fromVertical : 90 - s.fromVertical;
        records.push_back({point.depth, s.azimuth, inclination, point.position, false});
    }
    return records;
}


// A line through the collars without one: the straight line that best fits them in
// plan (the principal axis of their positions), from the first to the last along it.
std::optional<LineRecord> LineFromCollars(const std::string& code, const std::vector<CollarRow>& collars)
{
    std::vector<Point3D> points;
    // Broken collars are passed over because their position may not have been read. Collars that
    // name another line in the table do not count either.
    for (const CollarRow& c : collars)
        if (!c.broken && c.eng.line == code)
            points.push_back(c.eng.collar);
    if (points.size() < 2)
        return std::nullopt;
    double mx = 0, my = 0;
    for (const Point3D& p : points) {
        mx += p.x;
        my += p.y;
    }
    mx /= static_cast<double>(points.size());
    my /= static_cast<double>(points.size());
    double sxx = 0, syy = 0, sxy = 0;
    for (const Point3D& p : points) {
        sxx += (p.x - mx) * (p.x - mx);
        syy += (p.y - my) * (p.y - my);
        sxy += (p.x - mx) * (p.y - my);
    }
    // Collars at (0,0), (10,10) and (20,20) have their mean at (10,10) and all three sums at 200;
    // atan2(400, 0) is 90 degrees, and half of it gives an axis at 45. The angle stays within -90
    // to 90, so the line runs towards larger x.
    double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    double dx = std::cos(angle), dy = std::sin(angle);
    // Distances along the axis are measured from the mean, which lies between the outermost
    // collars, so 0 is a sound start for both. In the example above they run from -14.14 to 14.14,
    // which puts the ends at (0,0) and (20,20).
    double lo = 0, hi = 0;
    for (const Point3D& p : points) {
        double t = (p.x - mx) * dx + (p.y - my) * dy;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    // Collars all at one spot in plan give no direction, and a line needs two distinct ends.
    if (hi - lo <= 0)
        return std::nullopt;
    LineRecord line;
    line.code = line.name = code;
    line.start = {mx + lo * dx, my + lo * dy, 0};
    line.end = {mx + hi * dx, my + hi * dy, 0};
    return line;
}

// Whether every drill hole of the tables rises out of the ground: dips written
// negative downwards.
bool EverySurfaceHoleRises(const std::vector<CollarRow>& collars, const std::map<std::string, SurveyRows>& surveys)
{
    // Types 3 and 4 are left out, as are broken collars and holes without a dip. Survey dips take
    // precedence over the collar's. A hole rises only if all its dips are below 0, and one hole
    // that does not is enough to clear the tables, so real upward holes among others raise no
    // error.
    size_t holes = 0, rising = 0;
    for (const CollarRow& c : collars) {
        if (c.broken || StoresFromVertical(c.eng.type))
            continue;
        auto rows = surveys.find(c.eng.code);
        std::vector<double> dips;
        if (rows != surveys.end())
            for (const SurveyRecord& p : rows->second.points)
                dips.push_back(p.inclination);
        else if (c.inclination)
            dips.push_back(*c.inclination);
        if (dips.empty())
            continue;
        ++holes;
        if (std::all_of(dips.begin(), dips.end(), [](double d) { return d < 0; }))
            ++rising;
    }
    // Without any hole to judge by the answer is no, so an import of lines or types 3 and 4 alone
    // is not refused.
    return holes > 0 && rising == holes;
}

// Stations read from the store, converted to the engineering's type as imported now.
// Positions that follow minimum curvature from the stored collar are computed again
// from the new one; surveyed positions move with the collar.
SurveyRows FromStore(const StoredEngineering& stored, const EngineeringRecord& eng)
{
    SurveyRows rows;
    std::vector<Station> stations;
    for (SurveyRecord p : stored.stations) {
        // Goes by way of the vertical, since the type may have changed: 60 stored under an
        // ordinary type is 30 from the vertical, and is kept as 30 if the hole is now of type 3.
        double fromVertical = FromVertical(p.inclination, stored.type);
        p.inclination = StoresFromVertical(eng.type) ? fromVertical : 90 - fromVertical;
        stations.push_back({p.depth, p.azimuth, fromVertical});
        rows.points.push_back(p);
    }
    // A path can be compared only when it starts at the collar. Otherwise the positions count as
    // computed, and Desurvey works them out anew.
    if (stored.stations.empty() || stored.stations.front().depth > 0)
        return rows;
    HolePath computed(stored.collar, stations);
    for (size_t i = 0; i < stations.size(); ++i) {
        const Point3D& a = computed.StationPositions()[i];
        const Point3D& b = stored.stations[i].position;
        // The store's positions are compared with the path computed from its own collar. A single
        // station more than 1e-3 off shows that they were not derived from the angles, and all of
        // them are then kept as surveyed.
        if (std::hypot(a.x - b.x, a.y - b.y, a.z - b.z) > 1e-3)
            rows.surveyedPositions = true;
    }
    // A collar moved from x 100 to 105 shifts each position by 5, keeping the shape of the
    // surveyed path.
    if (rows.surveyedPositions)
        for (SurveyRecord& p : rows.points)
            p.position = {p.position.x + eng.collar.x - stored.collar.x, p.position.y + eng.collar.y - stored.collar.y,
                          p.position.z + eng.collar.z - stored.collar.z};
    return rows;
}

} // namespace

void LocateHeader(Table& table, TableKind kind, const ImportTables& options)
{
    std::set<Role> optional = OptionalRoles(kind, options);
    // Tries the match for real and takes the exception as a no, so a row counts as the header
    // exactly when a Reader would accept it.
    auto names = [&](const std::vector<std::string>& header) {
        try {
            MatchColumns(kind, header, table.file, options.columns, optional);
            return true;
        } catch (const DataError&) {
            return false;
        }
    };
    if (names(table.header))
        return;
    for (size_t r = 0; r < std::min(kHeaderSearchRows, table.Rows()); ++r) {
        std::vector<std::string> header;
        for (const Cell& cell : table.Row(r))
            header.push_back(cell.text);
        if (!names(header))
            continue;
        // The line number is read before rows are dropped, because r counts from the old first
        // row. A header at r = 2 drops three rows: the two above it and the header itself. If no
        // row fits, the table stays as it was and the later match reports its first headings.
        table.header = std::move(header);
        table.headerLine = table.Line(r);
        table.DropFirstRows(r + 1);
        return;
    }
}

// What PlanImport leaves for EachEngineering. Surveys and stored engineerings are looked up by
// engineering code, while the collars keep the order of their table, which is also the order the
// records are handed out in.
struct ImportPlan::Held {
    std::vector<CollarRow> collars;
    std::map<std::string, SurveyRows> surveys;
    StagedAssays assays;
    StoredEngineerings stored;
};

// The constructor, moves and destructor are defined here because they need Held to be a complete
// type, and its members use types known only in this source file.
ImportPlan::ImportPlan() : held_(std::make_unique<Held>()) {}
ImportPlan::ImportPlan(ImportPlan&&) noexcept = default;
ImportPlan& ImportPlan::operator=(ImportPlan&&) noexcept = default;
ImportPlan::~ImportPlan() = default;

// Counts the collars kept, broken ones included, so it can exceed the number of records handed
// out.
size_t ImportPlan::Engineerings() const { return held_->collars.size(); }

namespace {

// An engineering's record: its stations from the tables or the store, its path, its
// samples' ends and the points of the path the store needs. Warnings into `found`.
EngineeringRecord BuildEngineering(const CollarRow& collar, StagedSamples& staged, bool fromTable,
                                   const std::map<std::string, SurveyRows>& surveys, const StoredEngineerings& stored,
                                   Diagnostics& found)
{
    EngineeringRecord eng = collar.eng;
    auto rows = surveys.find(eng.code);
    auto held = stored.find(eng.code);
    SurveyRows fromStore;
    const SurveyRows* given = rows == surveys.end() ? nullptr : &rows->second;
    // Stations are taken from the survey table first, then from the store, and failing both from
    // the collar's azimuth and inclination. `given` may point at the local `fromStore`, which
    // therefore has to outlive the call of Desurvey.
    if (!given && held != stored.end() && !held->second.stations.empty()) {
        fromStore = FromStore(held->second, eng);
        given = &fromStore;
    }
    std::vector<SurveyRecord> stations;
    HolePath path = Desurvey(collar, given, stations);
    double end = std::max(collar.maxDepth.value_or(0), stations.back().depth);
    std::vector<SampleRecord> engSamples;
    // Samples from the table replace the store's; they are moved out, as each engineering is built
    // once. Samples from the store come without grades, and the flag tells whoever takes the
    // record so.
    if (fromTable) {
        engSamples = std::move(staged.samples);
        eng.grades = std::move(staged.grades);
    } else if (held != stored.end()) {
        engSamples = held->second.samples;
        eng.samplesFromStore = true;
    }
    eng.ends.reserve(engSamples.size());
    for (const SampleRecord& s : engSamples) {
        eng.ends.push_back({path.At(s.from), path.At(s.to)});
        // The path must reach the deepest sample even where it lies below the collar's depth,
        // which is only warned of. `end` is final after this loop, and PathRecords has to come
        // after it.
        end = std::max(end, s.to);
        if (collar.maxDepth && s.to > *collar.maxDepth)
            found.Warn(collar.where, "", "", "engineering " + eng.code + ": sample " + s.code + " ends at " +
                       FormatNumber(s.to) + ", below the collar's depth " + FormatNumber(*collar.maxDepth));
    }
    eng.samples = std::move(engSamples);
    if (collar.maxDepth && given && stations.back().depth > *collar.maxDepth)
        found.Warn(collar.where, "", "", "engineering " + eng.code + ": a survey station at " +
                   FormatNumber(stations.back().depth) + " lies below the collar's depth " +
                   FormatNumber(*collar.maxDepth));
    size_t measured = std::count_if(stations.begin(), stations.end(), [](const SurveyRecord& p) { return p.measured; });
    // A station made of the collar's azimuth and inclination counts as measured, so a hole longer
    // than 50 with nothing else is warned of as well.
    if (measured == 1 && end > 50)
        found.Warn(collar.where, "", "", "engineering " + eng.code + ": one survey station for " + FormatNumber(end) +
                   " of length; the path goes straight on in its direction");
    std::vector<size_t> unmet;
    eng.surveys = PathRecords(path, stations, end, eng.samples, eng.type, unmet);
    // The indices in `unmet` follow the intervals given to PathRecords, which were made from
    // eng.samples in the same order.
    for (size_t s : unmet)
        found.Warn(collar.where, "", "", "engineering " + eng.code + ": sample " + eng.samples[s].code +
                   " is too long for the hole's curvature: no survey point can give its direction "
                   "within " + FormatNumber(kPathDirectionTolerance) + " degrees");
    return eng;
}

} // namespace

void ImportPlan::EachEngineering(const std::function<void(const EngineeringRecord&)>& take)
{
    // Enough engineerings for every core, few enough that their records are not much.
    constexpr size_t kBatch = 1024;
    Held& held = *held_;
    // An error from the planning stops the handing out from the start, but the checks below still
    // run for every engineering, so that one run reports all there is to find.
    bool failed = diagnostics.Count(Diagnostic::Severity::Error) > 0;
    for (size_t first = 0; first < held.collars.size(); first += kBatch) {
        const size_t count = std::min(kBatch, held.collars.size() - first);
        std::vector<StagedSamples> samples(count);
        std::vector<char> fromTable(count);
        for (size_t i = 0; i < count; ++i) {
            const std::string& code = held.collars[first + i].eng.code;
            fromTable[i] = held.assays.rows && held.assays.engineerings.count(code);
            // Taken one after the other, before the parallel part, so that the staging is never
            // used by two threads at once.
            if (fromTable[i])
                samples[i] = held.assays.rows->Take(code);
        }
        std::vector<std::optional<EngineeringRecord>> built(count);
        std::vector<Diagnostics> found(count);
        // Each call writes only to its own elements of samples, built and found, and reads the
        // rest of the plan; nothing here may add to the shared diagnostics.
        ForEachIndex(count, [&](size_t i) {
            const CollarRow& collar = held.collars[first + i];
            // Done before the broken test, so that overlaps among the samples of a refused collar
            // are reported too.
            if (fromTable[i])
                CheckSamples(collar.eng.code, held.assays, samples[i], found[i]);
            if (collar.broken)
                return;
            try {
                built[i] = BuildEngineering(collar, samples[i], fromTable[i], held.surveys, held.stored, found[i]);
            } catch (const DataError& error) {
                found[i].AddError(error);
            }
        });
        // Back on one thread and in collar order, so the findings and the records come out the
        // same however the work was shared.
        for (size_t i = 0; i < count; ++i) {
            diagnostics.Append(found[i]);
            failed = failed || found[i].Count(Diagnostic::Severity::Error) > 0;
            // From the first error on nothing more is handed out, but earlier records may already
            // have been taken. The caller has to look at the errors in `diagnostics` afterwards
            // before it keeps them.
            if (built[i] && !failed)
                take(*built[i]);
        }
    }
}

ImportPlan PlanImport(ImportTables tables, const std::set<std::string>& knownLines)
{
    ImportPlan plan;
    ImportPlan::Held& held = *plan.held_;
    Diagnostics& out = plan.diagnostics;
    out.Keep(tables.keptDiagnostics);
    // Records what refuses a whole table and lets the planning go on with the next. A result
    // assigned inside keeps its earlier value when the read throws.
    auto guarded = [&out](auto read) {
        try {
            read();
        } catch (const DataError& error) {
            out.AddError(error);
        }
    };
    std::set<std::string> lineCodes = knownLines;
    if (tables.lines)
        guarded([&] {
            plan.lines = ReadLines(*tables.lines, tables, out);
            tables.lines->ReleaseRows();
            for (const LineRecord& line : plan.lines)
                lineCodes.insert(line.code);
        });
    if (!tables.collars) {
        if (tables.surveys || tables.assays)
            out.AddError(DataError("surveys and assays need the collar table of their engineerings (--collars)"));
        return plan;
    }
    std::vector<CollarRow>& collars = held.collars;
    bool collarsRead = false;
    guarded([&] {
        collars = ReadCollars(*tables.collars, tables, lineCodes, out);
        // Set only when the table as a whole could be read; rows refused on the way do not change
        // it. Without it a bad heading in the collar table would make every survey and assay row
        // an unknown engineering.
        collarsRead = true;
        tables.collars->ReleaseRows();
    });
    // The line is made only when neither the caller's known lines nor the lines table has it. This
    // has to wait for the collars, whose positions it is drawn through.
    if (!tables.line.empty() && !lineCodes.count(tables.line) && collarsRead) {
        if (std::optional<LineRecord> line = LineFromCollars(tables.line, collars)) {
            out.Note(tables.collars->file, "line " + tables.line + " made from its collars: the straight line that "
                     "best fits them in plan, from (" + FormatNumber(line->start.x) + ", " + FormatNumber(line->start.y) +
                     ") to (" + FormatNumber(line->end.x) + ", " + FormatNumber(line->end.y) + ")");
            plan.lines.push_back(*line);
        } else {
            out.AddError(DataError(tables.collars->file + ": --line " + tables.line +
                                   ": no such line in the store or the lines table, and fewer than two collars "
                                   "apart to make it from"));
        }
    }
    std::map<std::string, int> types;
    // Broken collars are included, so that rows belonging to them are checked on their own merits.
    for (const CollarRow& c : collars)
        types[c.eng.code] = c.eng.type;

    if (collarsRead) {
        if (tables.surveys)
            guarded([&] { held.surveys = ReadSurveys(*tables.surveys, tables, types, out); });
        // Outside the guarded read, so that the rows are released even when the table was refused.
        if (tables.surveys)
            tables.surveys->ReleaseRows();
        if (tables.assays)
            guarded([&] { held.assays = StageAssays(*tables.assays, tables, types, plan.items, out); });
    } else {
        // Without collars the rows cannot be checked; their columns still can.
        if (tables.surveys)
            guarded([&] { Reader(*tables.surveys, TableKind::Surveys, tables); });
        if (tables.assays)
            guarded([&] { Reader(tables.assays->top, TableKind::Assays, tables, OptionalRoles(TableKind::Assays, tables)); });
    }
    if (EverySurfaceHoleRises(collars, held.surveys))
        out.Add({Diagnostic::Severity::Error, (tables.surveys ? *tables.surveys : *tables.collars).file, 0, "", "",
                 "every drill hole would rise out of the ground: are its dips negative downwards? "
                 "Then give --dip-convention negative-down"});

    std::set<std::string> partial;
    // An engineering lacking either surveys or assays in the tables may have them in the store.
    // With collars and assays but no survey table, for example, every unbroken collar is asked
    // for. Broken ones are not, since they are never built.
    for (const CollarRow& c : collars)
        if (!c.broken && (!held.surveys.count(c.eng.code) || !held.assays.engineerings.count(c.eng.code)))
            partial.insert(c.eng.code);
    // Asked once for all of them, and not at all when the tables are complete.
    if (tables.stored && !partial.empty())
        held.stored = tables.stored(partial);
    return plan;
}

} // namespace lodestat::cli
