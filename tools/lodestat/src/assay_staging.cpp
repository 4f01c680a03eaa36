#include "assay_staging.h"

#include "cli_error.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace lodestat::cli {

namespace {

// A grade cell in the blob: a byte saying whether it holds a value, then the value.
constexpr size_t kCellBytes = 1 + sizeof(double);

Database& Configured(Database& db, size_t cacheKiB)
{
    // Scratch: nothing to recover after a crash, and a page cache of its own size
    // whatever the size of the table.
    const std::string sql = "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -" +
                            std::to_string(cacheKiB) +
                            "; CREATE TABLE staged (eng TEXT NOT NULL, code TEXT, line INTEGER NOT NULL, usable "
                            "INTEGER NOT NULL, depth_from REAL, depth_to REAL, sample_length REAL, grades BLOB, "
                            "UNIQUE (eng, code)); BEGIN";
    db.Exec(sql.c_str());
    return db;
}

} // namespace

AssayStaging::AssayStaging(size_t items, size_t cacheKiB)
    : items_(items), db_("", true),
      put_((Configured(db_, cacheKiB), db_.Prepare("INSERT OR IGNORE INTO staged VALUES (?, ?, ?, ?, ?, ?, ?, ?)"))),
      take_(db_.Prepare("SELECT code, depth_from, depth_to, sample_length, line, grades FROM staged "
                        "WHERE eng = ? AND usable")),
      blob_(items * kCellBytes)
{
}

bool AssayStaging::Put(const std::string& eng, const SampleRecord& sample, const std::optional<double>* grades,
                       long line, bool usable)
{
    put_.Bind(1, eng);
    if (!sample.code.empty())
        put_.Bind(2, sample.code);
    put_.Bind(3, static_cast<long long>(line)).Bind(4, static_cast<long long>(usable));
    if (usable) {
        put_.Bind(5, sample.from).Bind(6, sample.to).Bind(7, sample.length);
        for (size_t i = 0; i < items_; ++i) {
            unsigned char* cell = blob_.data() + i * kCellBytes;
            cell[0] = grades[i].has_value();
            double value = grades[i].value_or(0);
            std::memcpy(cell + 1, &value, sizeof value);
        }
        put_.BindBlob(8, blob_.data(), blob_.size());
    }
    put_.Run();
    return db_.Changes() > 0;
}

void AssayStaging::Finish()
{
    if (open_)
        db_.Exec("COMMIT");
    open_ = false;
}

StagedSamples AssayStaging::Take(const std::string& eng)
{
    Finish();
    StagedSamples found;
    take_.Bind(1, eng);
    while (take_.Step()) {
        found.samples.push_back({take_.Text(0), take_.Real(1), take_.Real(2), take_.Real(3)});
        found.lines.push_back(static_cast<long>(take_.Integer(4)));
        size_t bytes = 0;
        const unsigned char* cells = static_cast<const unsigned char*>(take_.Blob(5, bytes));
        for (size_t i = 0; i < items_; ++i) {
            if (!cells || bytes < (i + 1) * kCellBytes || !cells[i * kCellBytes]) {
                found.grades.emplace_back();
                continue;
            }
            double value = 0;
            std::memcpy(&value, cells + i * kCellBytes + 1, sizeof value);
            found.grades.emplace_back(value);
        }
    }
    take_.Reset();

    // The index gives them by code: in order of depth, then of the table.
    std::vector<size_t> order(found.samples.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const SampleRecord &x = found.samples[a], &y = found.samples[b];
        return x.from != y.from ? x.from < y.from : found.lines[a] < found.lines[b];
    });
    StagedSamples sorted;
    sorted.samples.reserve(order.size());
    sorted.lines.reserve(order.size());
    sorted.grades.reserve(found.grades.size());
    for (size_t i : order) {
        sorted.samples.push_back(std::move(found.samples[i]));
        sorted.lines.push_back(found.lines[i]);
        auto first = found.grades.begin() + static_cast<std::ptrdiff_t>(i * items_);
        sorted.grades.insert(sorted.grades.end(), first, first + static_cast<std::ptrdiff_t>(items_));
    }
    return sorted;
}

} // namespace lodestat::cli
