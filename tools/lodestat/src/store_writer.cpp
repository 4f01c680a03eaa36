#include "store_writer.h"

#include <borebank/borebank.h>

#include "cli_error.h"
#include "sqlite_db.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace lodestat::cli {

namespace {

// An engineering's own checks found an error while the engineerings before it were
// written: the transaction is rolled back.
struct Withdrawn {};

std::vector<long long> ItemIds(Database& db, const std::vector<std::string>& names)
{
    Statement find = db.Prepare("SELECT item_id FROM assay_item WHERE name = ? COLLATE NOCASE");
    Statement add = db.Prepare("INSERT INTO assay_item (name) VALUES (?)");
    std::vector<long long> ids;
    for (const std::string& name : names) {
        find.Bind(1, name);
        if (find.Step()) {
            ids.push_back(find.Integer(0));
        } else {
            add.Bind(1, name);
            add.Run();
            ids.push_back(db.LastRowId());
        }
        find.Reset();
    }
    return ids;
}

void WriteLines(Database& db, const std::vector<LineRecord>& lines)
{
    Statement put = db.Prepare(
        "INSERT OR REPLACE INTO exploration_line (line_code, line_name, start_x, start_y, start_z, "
        "end_x, end_y, end_z) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (const LineRecord& line : lines) {
        put.Bind(1, line.code).Bind(2, line.name);
        put.Bind(3, line.start.x).Bind(4, line.start.y).Bind(5, line.start.z);
        put.Bind(6, line.end.x).Bind(7, line.end.y).Bind(8, line.end.z);
        put.Run();
    }
}

// Rows of one table written many to a statement: on a large import one statement
// per row costs more than the row itself.
class BatchedInsert {
public:
    // `row` is one row's "(?, ?, ...)", with one ? per bound column.
    BatchedInsert(Database& db, std::string head, std::string row, int columns)
        : db_(db), head_(std::move(head)), row_(std::move(row)), columns_(columns)
    {
    }

    // Writes rows 0 to count - 1; bind(statement, row, first) binds that row's columns
    // from parameter `first` on.
    template <class Bind>
    void Write(size_t count, Bind bind)
    {
        for (size_t first = 0; first < count; first += kRowsPerInsert) {
            size_t rows = std::min(count - first, kRowsPerInsert);
            Statement& put = For(rows);
            for (size_t r = 0; r < rows; ++r)
                bind(put, first + r, static_cast<int>(r) * columns_ + 1);
            put.Run();
        }
    }

private:
    static constexpr size_t kRowsPerInsert = 64;

    Statement& For(size_t rows)
    {
        std::unique_ptr<Statement>& put = statements_[rows];
        if (!put) {
            std::string sql = head_;
            for (size_t r = 0; r < rows; ++r)
                sql.append(r ? ", " : "").append(row_);
            put.reset(new Statement(db_.Prepare(sql.c_str())));
        }
        return *put;
    }

    Database& db_;
    std::string head_, row_;
    int columns_;
    std::map<size_t, std::unique_ptr<Statement>> statements_; // by number of rows
};

class EngineeringWriter {
public:
    // `fresh`: the store held no engineering and nothing along one: nothing to replace.
    EngineeringWriter(Database& db, std::vector<long long> itemIds, bool fresh)
        : itemIds_(std::move(itemIds)), fresh_(fresh),
          removeSurveys_(db.Prepare("DELETE FROM survey_point WHERE eng_code = ?")),
          movePoints_(db.Prepare("UPDATE assay_sample SET from_x = ?, from_y = ?, from_z = ?, to_x = ?, to_y = ?, "
                                 "to_z = ? WHERE eng_code = ? AND assay_code = ?")),
          removeSamples_(db.Prepare("DELETE FROM assay_sample WHERE eng_code = ?")),
          removeGrades_(db.Prepare("DELETE FROM assay_grade WHERE eng_code = ?")),
          putEngineering_(db.Prepare("INSERT OR REPLACE INTO engineering (eng_code, line_code, eng_type, "
                                     "collar_x, collar_y, collar_z) VALUES (?, ?, ?, ?, ?, ?)")),
          putSurveys_(db, "INSERT INTO survey_point (eng_code, seq, depth, azimuth, inclination, x, y, z, measured) "
                      "VALUES ", "(?, ?, ?, ?, ?, ?, ?, ?, ?)", 9),
          putSamples_(db,
                      "INSERT INTO assay_sample (eng_code, assay_code, seq, direction_by_points, depth_from, "
                      "depth_to, from_x, from_y, from_z, to_x, to_y, to_z, sample_length) VALUES ",
                      "(?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?)", 12),
          putGrades_(db, "INSERT INTO assay_grade (eng_code, assay_code, item_id, grade) VALUES ", "(?, ?, ?, ?)",
                     4)
    {
    }

    void Write(const EngineeringRecord& eng, ImportCounts& counts)
    {
        if (!fresh_)
            for (Statement* remove : {&removeSurveys_, &removeSamples_, &removeGrades_}) {
                if (eng.samplesFromStore && remove != &removeSurveys_)
                    continue;
                remove->Bind(1, eng.code);
                remove->Run();
            }
        putEngineering_.Bind(1, eng.code).Bind(2, eng.line).Bind(3, static_cast<long long>(eng.type));
        putEngineering_.Bind(4, eng.collar.x).Bind(5, eng.collar.y).Bind(6, eng.collar.z);
        putEngineering_.Run();
        putSurveys_.Write(eng.surveys.size(), [&eng](Statement& put, size_t i, int at) {
            const SurveyRecord& p = eng.surveys[i];
            put.Bind(at, eng.code).Bind(at + 1, static_cast<long long>(i)).Bind(at + 2, p.depth);
            put.Bind(at + 3, p.azimuth).Bind(at + 4, p.inclination);
            put.Bind(at + 5, p.position.x).Bind(at + 6, p.position.y).Bind(at + 7, p.position.z);
            put.Bind(at + 8, static_cast<long long>(p.measured));
        });
        if (eng.samplesFromStore) {
            for (size_t i = 0; i < eng.samples.size(); ++i) {
                const SampleEnds& e = eng.ends[i];
                movePoints_.Bind(1, e.from.x).Bind(2, e.from.y).Bind(3, e.from.z);
                movePoints_.Bind(4, e.to.x).Bind(5, e.to.y).Bind(6, e.to.z);
                movePoints_.Bind(7, eng.code).Bind(8, eng.samples[i].code);
                movePoints_.Run();
            }
            counts.surveyPoints += eng.surveys.size();
            ++counts.engineerings;
            return;
        }
        putSamples_.Write(eng.samples.size(), [&eng](Statement& put, size_t i, int at) {
            const SampleRecord& s = eng.samples[i];
            const SampleEnds& e = eng.ends[i];
            put.Bind(at, eng.code).Bind(at + 1, s.code).Bind(at + 2, static_cast<long long>(i));
            put.Bind(at + 3, s.from).Bind(at + 4, s.to);
            put.Bind(at + 5, e.from.x).Bind(at + 6, e.from.y).Bind(at + 7, e.from.z);
            put.Bind(at + 8, e.to.x).Bind(at + 9, e.to.y).Bind(at + 10, e.to.z);
            put.Bind(at + 11, s.length);
        });
        // Every sample has a grade cell for every item, empty ones written as NULL.
        const size_t items = itemIds_.size();
        if (items > 0)
            putGrades_.Write(eng.samples.size() * items, [&](Statement& put, size_t g, int at) {
                const SampleRecord& s = eng.samples[g / items];
                put.Bind(at, eng.code).Bind(at + 1, s.code).Bind(at + 2, itemIds_[g % items]);
                put.Bind(at + 3, eng.grades[g]);
            });
        counts.surveyPoints += eng.surveys.size();
        counts.samples += eng.samples.size();
        ++counts.engineerings;
    }

private:
    std::vector<long long> itemIds_;
    bool fresh_;
    Statement removeSurveys_, movePoints_, removeSamples_, removeGrades_;
    Statement putEngineering_;
    BatchedInsert putSurveys_, putSamples_, putGrades_;
};

ImportCounts WriteAll(Database& db, ImportPlan& plan, const std::function<void(size_t, size_t)>& progress)
{
    ImportCounts counts;
    // A new file gets the store's own tables; an existing store keeps its own.
    Statement tables = db.Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    if (tables.Step() && tables.Integer(0) == 0)
        db.Exec(BorebankSchemaSql());
    // A store written by another host may not mark its measured stations: all its points are.
    if (!db.HasColumn("survey_point", "measured"))
        db.Exec("ALTER TABLE survey_point ADD COLUMN measured INTEGER NOT NULL DEFAULT 1");
    Statement held = db.Prepare("SELECT EXISTS (SELECT 1 FROM engineering) OR EXISTS (SELECT 1 FROM survey_point) "
                                "OR EXISTS (SELECT 1 FROM assay_sample) OR EXISTS (SELECT 1 FROM assay_grade)");
    bool fresh = held.Step() && held.Integer(0) == 0;
    held.Reset();
    EngineeringWriter writer(db, ItemIds(db, plan.items), fresh);
    WriteLines(db, plan.lines);
    counts.lines = plan.lines.size();
    counts.items = plan.items.size();
    const size_t total = plan.Engineerings();
    plan.EachEngineering([&](const EngineeringRecord& eng) {
        writer.Write(eng, counts);
        if (progress)
            progress(counts.engineerings, total);
    });
    return counts;
}

} // namespace

StoredEngineerings ReadStoredEngineerings(const std::string& path, const std::set<std::string>& codes)
{
    StoredEngineerings stored;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored) || std::filesystem::file_size(path, ignored) == 0)
        return stored;
    Database db(path, false);
    if (!db.HasTable("engineering") || !db.HasTable("survey_point") || !db.HasTable("assay_sample"))
        return stored;
    Statement eng = db.Prepare("SELECT eng_type, collar_x, collar_y, collar_z FROM engineering WHERE eng_code = ?");
    std::string measured = db.HasColumn("survey_point", "measured") ? " AND measured <> 0" : "";
    Statement points = db.Prepare(("SELECT depth, azimuth, inclination, x, y, z FROM survey_point WHERE eng_code = ?" +
                                   measured + " ORDER BY seq").c_str());
    Statement samples = db.Prepare("SELECT assay_code, depth_from, depth_to, sample_length FROM assay_sample "
                                   "WHERE eng_code = ? ORDER BY seq");
    for (const std::string& code : codes) {
        eng.Bind(1, code);
        if (!eng.Step()) {
            eng.Reset();
            continue;
        }
        StoredEngineering& held = stored[code];
        held.type = static_cast<int>(eng.Integer(0));
        held.collar = {eng.Real(1), eng.Real(2), eng.Real(3)};
        eng.Reset();
        points.Bind(1, code);
        while (points.Step())
            held.stations.push_back({points.Real(0), points.Real(1), points.Real(2),
                                     {points.Real(3), points.Real(4), points.Real(5)}, true});
        points.Reset();
        samples.Bind(1, code);
        while (samples.Step()) {
            SampleRecord s;
            s.code = samples.Text(0);
            s.from = samples.Real(1);
            s.to = samples.Real(2);
            s.length = samples.Real(3);
            held.samples.push_back(std::move(s));
        }
        samples.Reset();
    }
    return stored;
}

std::optional<ImportCounts> WriteImport(const std::string& path, ImportPlan& plan,
                                        const std::function<void(size_t, size_t)>& progress)
{
    std::error_code ignored;
    bool existed = std::filesystem::exists(path, ignored);
    bool holdsData = existed && std::filesystem::file_size(path, ignored) > 0;
    ImportCounts counts;
    try {
        Database db(path, true);
        if (holdsData && !db.HasTable("exploration_line"))
            throw DataError(path + ": not a Lodestat store (it has no exploration_line table)");
        db.Exec("BEGIN IMMEDIATE");
        try {
            counts = WriteAll(db, plan, progress);
            if (plan.diagnostics.Count(Diagnostic::Severity::Error) > 0)
                throw Withdrawn();
            db.Exec("COMMIT");
        } catch (...) {
            try {
                db.Exec("ROLLBACK");
            } catch (const DataError&) {
                // the failed statement may have ended the transaction already
            }
            throw;
        }
    } catch (const Withdrawn&) {
        if (!existed)
            RemoveStoreFiles(path);
        return std::nullopt;
    } catch (...) {
        if (!existed)
            RemoveStoreFiles(path);
        throw;
    }
    return counts;
}

} // namespace lodestat::cli
