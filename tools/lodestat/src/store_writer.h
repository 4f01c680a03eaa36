// Writes an import into a store, all of it or nothing: one transaction, and a store
// file that did not exist before is removed again when the import fails.
#ifndef LODESTAT_CLI_STORE_WRITER_H
#define LODESTAT_CLI_STORE_WRITER_H

#include "import_tables.h"

#include <functional>
#include <optional>
#include <string>

namespace lodestat::cli {

struct ImportCounts {
    size_t lines = 0, engineerings = 0, surveyPoints = 0, samples = 0, items = 0;
};

// An engineering already in the store is replaced with everything it had (survey
// points, samples, grades); lines are replaced by code; items are matched by name,
// regardless of case. `progress` is told each engineering written. The engineerings'
// own checks run as they are written: nothing when they find an error (it is in the
// plan's diagnostics), and the store as it was.
std::optional<ImportCounts> WriteImport(const std::string& path, ImportPlan& plan,
                                        const std::function<void(size_t done, size_t total)>& progress = {});

// What the store at `path` holds of the engineerings `codes` (none when there is no
// store yet): their measured stations (every point, in a store that does not mark
// them) and their samples.
StoredEngineerings ReadStoredEngineerings(const std::string& path, const std::set<std::string>& codes);

} // namespace lodestat::cli

#endif
