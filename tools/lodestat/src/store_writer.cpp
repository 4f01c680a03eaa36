#include "store_writer.h"

#include <borebank/borebank.h>

#include "cli_error.h"
#include "sqlite_db.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

namespace lodestat::cli {

namespace {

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

class EngineeringWriter {
public:
    EngineeringWriter(Database& db, std::vector<long long> itemIds)
        : itemIds_(std::move(itemIds)),
          removeSurveys_(db.Prepare("DELETE FROM survey_point WHERE eng_code = ?")),
          removeSamples_(db.Prepare("DELETE FROM assay_sample WHERE eng_code = ?")),
          removeGrades_(db.Prepare("DELETE FROM assay_grade WHERE eng_code = ?")),
          putEngineering_(db.Prepare("INSERT OR REPLACE INTO engineering (eng_code, line_code, eng_type, "
                                     "collar_x, collar_y, collar_z) VALUES (?, ?, ?, ?, ?, ?)")),
          putSurvey_(db.Prepare("INSERT INTO survey_point (eng_code, seq, depth, azimuth, inclination, x, y, z) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")),
          putSample_(db.Prepare("INSERT INTO assay_sample (eng_code, assay_code, seq, direction_by_points, "
                                "depth_from, depth_to, from_x, from_y, from_z, to_x, to_y, to_z, sample_length) "
                                "VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
          putGrades_(PrepareGradeInserts(db, itemIds_.size()))
    {
    }

    void Write(const EngineeringRecord& eng, ImportCounts& counts)
    {
        for (Statement* remove : {&removeSurveys_, &removeSamples_, &removeGrades_}) {
            remove->Bind(1, eng.code);
            remove->Run();
        }
        putEngineering_.Bind(1, eng.code).Bind(2, eng.line).Bind(3, static_cast<long long>(eng.type));
        putEngineering_.Bind(4, eng.collar.x).Bind(5, eng.collar.y).Bind(6, eng.collar.z);
        putEngineering_.Run();
        long long seq = 0;
        for (const SurveyRecord& p : eng.surveys) {
            putSurvey_.Bind(1, eng.code).Bind(2, seq++).Bind(3, p.depth).Bind(4, p.azimuth);
            putSurvey_.Bind(5, p.inclination).Bind(6, p.position.x).Bind(7, p.position.y).Bind(8, p.position.z);
            putSurvey_.Run();
        }
        seq = 0;
        for (const SampleRecord& s : eng.samples) {
            putSample_.Bind(1, eng.code).Bind(2, s.code).Bind(3, seq++).Bind(4, s.from).Bind(5, s.to);
            putSample_.Bind(6, s.fromPoint.x).Bind(7, s.fromPoint.y).Bind(8, s.fromPoint.z);
            putSample_.Bind(9, s.toPoint.x).Bind(10, s.toPoint.y).Bind(11, s.toPoint.z);
            putSample_.Bind(12, s.length);
            putSample_.Run();
            WriteGrades(eng.code, s);
        }
        counts.surveyPoints += eng.surveys.size();
        counts.samples += eng.samples.size();
        ++counts.engineerings;
    }

private:
    // A sample's grades go in a few rows per statement: one statement per grade row
    // cost more than the rows themselves on a large import.
    static constexpr size_t kGradesPerInsert = 64;

    static std::string GradeInsertSql(size_t rows)
    {
        std::string sql = "INSERT INTO assay_grade (eng_code, assay_code, item_id, grade) VALUES ";
        for (size_t r = 0; r < rows; ++r)
            sql += (r ? ", " : "") + std::string("(?1, ?2, ?") + std::to_string(3 + 2 * r) + ", ?" +
                   std::to_string(4 + 2 * r) + ")";
        return sql;
    }

    // Statements for 1 to kGradesPerInsert rows, as many as the item count needs.
    static std::vector<std::unique_ptr<Statement>> PrepareGradeInserts(Database& db, size_t items)
    {
        std::vector<std::unique_ptr<Statement>> inserts(std::min(items, kGradesPerInsert) + 1);
        for (size_t rows : {std::min(items, kGradesPerInsert), items % kGradesPerInsert})
            if (rows > 0 && !inserts[rows])
                inserts[rows].reset(new Statement(db.Prepare(GradeInsertSql(rows).c_str())));
        return inserts;
    }

    void WriteGrades(const std::string& engCode, const SampleRecord& s)
    {
        for (size_t first = 0; first < s.grades.size(); first += kGradesPerInsert) {
            size_t rows = std::min(s.grades.size() - first, kGradesPerInsert);
            Statement& put = *putGrades_[rows];
            put.Bind(1, engCode).Bind(2, s.code);
            for (size_t r = 0; r < rows; ++r)
                put.Bind(static_cast<int>(3 + 2 * r), itemIds_[first + r])
                    .Bind(static_cast<int>(4 + 2 * r), s.grades[first + r]);
            put.Run();
        }
    }

    std::vector<long long> itemIds_;
    Statement removeSurveys_, removeSamples_, removeGrades_;
    Statement putEngineering_, putSurvey_, putSample_;
    std::vector<std::unique_ptr<Statement>> putGrades_; // by number of rows
};

ImportCounts WriteAll(Database& db, const ImportModel& model,
                      const std::function<void(size_t, size_t)>& progress)
{
    ImportCounts counts;
    // A new file gets the store's own tables; an existing store keeps its own.
    Statement tables = db.Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    if (tables.Step() && tables.Integer(0) == 0)
        db.Exec(BorebankSchemaSql());
    EngineeringWriter writer(db, ItemIds(db, model.items));
    WriteLines(db, model.lines);
    counts.lines = model.lines.size();
    counts.items = model.items.size();
    for (const EngineeringRecord& eng : model.engineerings) {
        writer.Write(eng, counts);
        if (progress)
            progress(counts.engineerings, model.engineerings.size());
    }
    return counts;
}

} // namespace

ImportCounts WriteImport(const std::string& path, const ImportModel& model,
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
            counts = WriteAll(db, model, progress);
            db.Exec("COMMIT");
        } catch (...) {
            try {
                db.Exec("ROLLBACK");
            } catch (const DataError&) {
                // the failed statement may have ended the transaction already
            }
            throw;
        }
    } catch (...) {
        if (!existed)
            std::filesystem::remove(path, ignored);
        throw;
    }
    return counts;
}

} // namespace lodestat::cli
