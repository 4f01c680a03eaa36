// From the tables geologists keep to the records of the store: every value checked
// and every engineering desurveyed, before anything is written.
#ifndef LODESTAT_CLI_IMPORT_TABLES_H
#define LODESTAT_CLI_IMPORT_TABLES_H

#include "assay_staging.h"
#include "import_report.h"
#include "table.h"

#include <functional>
#include <map>
#include <memory>

#include <lodestat/records.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lodestat::cli {

struct LineRecord {
    std::string code, name;
    Point3D start{}, end{};
};

struct SurveyRecord {
    double depth = 0, azimuth = 0, inclination = 0; // inclination as the store holds it
    Point3D position{};
    bool measured = true; // a station of the survey, not a point of the path between or below them
};

// A sample's two ends along its engineering's path.
struct SampleEnds {
    Point3D from{}, to{};
};

struct EngineeringRecord {
    std::string code, line;
    int type = 1;
    Point3D collar{};
    std::vector<SurveyRecord> surveys; // the stations and the points of the path between and below them
    std::vector<SampleRecord> samples; // in order of depth
    std::vector<SampleEnds> ends;      // their ends' positions
    // The samples' grades, sample by sample and within one by item, nothing where not
    // analysed: in one array, not one per sample, for the millions of a large import.
    std::vector<std::optional<double>> grades;
    // The samples are the store's, their grades kept: only their positions are new.
    bool samplesFromStore = false;
};

// What the store holds of an engineering that the import brings a collar for.
struct StoredEngineering {
    int type = 1;
    Point3D collar{};
    std::vector<SurveyRecord> stations; // measured stations only, inclination as stored
    std::vector<SampleRecord> samples;  // without grades
};
using StoredEngineerings = std::map<std::string, StoredEngineering>;

enum class DipConvention { PositiveDown, NegativeDown };

struct ImportTables {
    std::optional<Table> lines, collars, surveys;
    std::optional<TableFile> assays; // read a block of rows at a time
    size_t assayBlockRows = 16384;
    size_t scratchCacheKiB = 32768; // of the staged assay rows, held in memory
    std::function<void(size_t rows)> assayRowsChecked; // told after each block
    // Of each severity, the diagnostics the plan keeps (Diagnostics::Keep); all are counted.
    size_t keptDiagnostics = SIZE_MAX;
    int defaultType = 1;                 // for a collar table without a type column
    std::set<std::string> skipColumns;   // assay columns that are not analysed items (upper case)
    ValueRules values;
    ColumnOverrides columns;
    DipConvention dips = DipConvention::PositiveDown;
    std::string line; // the line of collars without one (--line)
    // The store's records of these engineerings (those it holds).
    std::function<StoredEngineerings(const std::set<std::string>& codes)> stored;
};

// A table whose header is not the first row (a title above it, as on many sheets):
// the first of its top rows that names the required columns becomes the header.
void LocateHeader(Table& table, TableKind kind, const ImportTables& options);

// An import checked row by row, and what each engineering's own checks and its
// desurveying need: the lines, collars and surveys held, the assay rows staged on disk.
class ImportPlan {
public:
    std::vector<LineRecord> lines;
    std::vector<std::string> items; // analysed items, in column order
    Diagnostics diagnostics;        // nothing is to be written while it holds an error

    ImportPlan();
    ImportPlan(ImportPlan&&) noexcept;
    ImportPlan& operator=(ImportPlan&&) noexcept;
    ~ImportPlan();

    // Engineerings the collar table gives (with those whose rows were refused).
    size_t Engineerings() const;
    // Each engineering's own checks (its samples in order of depth, its path) and its
    // record, handed to `take` in the order of the collar table; engineerings are
    // desurveyed a batch at a time on every core. What the checks find goes into
    // `diagnostics`; once it holds an error the rest is checked, not handed on.
    void EachEngineering(const std::function<void(const EngineeringRecord&)>& take);

private:
    friend ImportPlan PlanImport(ImportTables tables, const std::set<std::string>& knownLines);
    struct Held;
    std::unique_ptr<Held> held_;
};

// The store's line codes, so that collars may name lines imported before. Data errors
// of the tables are in the plan's diagnostics, all of them, not thrown. The rows of the
// lines, collars and surveys are let go once read into records; the assay table is
// read a block at a time.
ImportPlan PlanImport(ImportTables tables, const std::set<std::string>& knownLines);

// Widths of the record fields the values must fit (bytes, without the terminator).
inline constexpr size_t kMaxAssayCode = LODESTAT_ASSAY_CODE_SIZE - 1;
inline constexpr size_t kMaxLineName = LODESTAT_LINE_NAME_SIZE - 1;
// The mining rate finds a line's area files by names of at most this many bytes.
inline constexpr size_t kMiningRateLineName = 20;

} // namespace lodestat::cli

#endif
