// The assay rows of an import, each checked as it is read and put aside on disk until
// its engineering's turn: an assay table of millions of rows is more than the import
// may hold, and its rows of one engineering may lie anywhere in it.
#ifndef LODESTAT_CLI_ASSAY_STAGING_H
#define LODESTAT_CLI_ASSAY_STAGING_H

#include "sqlite_db.h"

#include <optional>
#include <string>
#include <vector>

namespace lodestat::cli {

struct SampleRecord {
    std::string code;
    double from = 0, to = 0, length = 0;
};

// An engineering's samples, and each one's line in the assay table.
struct StagedSamples {
    std::vector<SampleRecord> samples;
    // Sample by sample and within one by item, nothing where not analysed: one array,
    // not one per sample.
    std::vector<std::optional<double>> grades;
    std::vector<long> lines;
};

class AssayStaging {
public:
    // In a private file of SQLite's in the system's temporary folder, gone when closed;
    // `cacheKiB` of it held in memory.
    AssayStaging(size_t items, size_t cacheKiB);
    AssayStaging(const AssayStaging&) = delete;
    AssayStaging& operator=(const AssayStaging&) = delete;

    // The row of line `line`: false, and nothing kept, when its engineering has a row
    // of the same sample code already. A row whose values were refused (`usable`
    // false) holds its code all the same, so that a later row of that code is a
    // duplicate still. `grades` has one cell for each item. Samples without a code
    // (codes made later) are never duplicates.
    bool Put(const std::string& eng, const SampleRecord& sample, const std::optional<double>* grades, long line,
             bool usable);
    // Every row put is written through: what follows reads it.
    void Finish();
    // The usable samples of the engineering, in order of depth, rows of one depth in the
    // order of the table.
    StagedSamples Take(const std::string& eng);

private:
    size_t items_;
    Database db_;
    Statement put_, take_;
    std::vector<unsigned char> blob_;
    bool open_ = true; // the transaction of the puts
};

} // namespace lodestat::cli

#endif
