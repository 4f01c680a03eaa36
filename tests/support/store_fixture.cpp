#include "support/store_fixture.h"

#include <sqlite3.h>

#include <atomic>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace lodestat::test {

const char* const kStoreSchema = R"SQL(
CREATE TABLE exploration_line (
  line_code TEXT PRIMARY KEY,
  line_name TEXT NOT NULL,
  start_x REAL NOT NULL, start_y REAL NOT NULL, start_z REAL NOT NULL DEFAULT 0,
  end_x   REAL NOT NULL, end_y   REAL NOT NULL, end_z   REAL NOT NULL DEFAULT 0);
CREATE TABLE engineering (
  eng_code  TEXT PRIMARY KEY,
  line_code TEXT NOT NULL,
  eng_type  INTEGER NOT NULL,
  collar_x REAL, collar_y REAL, collar_z REAL);
CREATE TABLE survey_point (
  eng_code TEXT NOT NULL, seq INTEGER NOT NULL,
  depth REAL NOT NULL, azimuth REAL NOT NULL, inclination REAL NOT NULL,
  x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL,
  PRIMARY KEY (eng_code, seq));
CREATE TABLE assay_sample (
  eng_code TEXT NOT NULL, assay_code TEXT NOT NULL, seq INTEGER NOT NULL,
  direction_by_points INTEGER NOT NULL DEFAULT 0,
  depth_from REAL NOT NULL, depth_to REAL NOT NULL,
  from_x REAL NOT NULL DEFAULT 0, from_y REAL NOT NULL DEFAULT 0, from_z REAL NOT NULL DEFAULT 0,
  to_x   REAL NOT NULL DEFAULT 0, to_y   REAL NOT NULL DEFAULT 0, to_z   REAL NOT NULL DEFAULT 0,
  sample_length REAL NOT NULL,
  PRIMARY KEY (eng_code, assay_code), UNIQUE (eng_code, seq));
CREATE TABLE assay_item (
  item_id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, unit TEXT);
CREATE TABLE assay_grade (
  eng_code TEXT NOT NULL, assay_code TEXT NOT NULL, item_id INTEGER NOT NULL,
  grade REAL,
  PRIMARY KEY (eng_code, assay_code, item_id));
)SQL";

TempDir::TempDir()
{
    static std::atomic<unsigned> serial{0};
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto name = "lodestat-test-" + std::to_string(getpid()) + "-" +
                    std::to_string(serial++) + "-" + std::to_string(random() % 100000);
        path_ = base / name;
        if (std::filesystem::create_directory(path_))
            break;
    }
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ExecSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path + ": " + message);
    }
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        sqlite3_close(db);
        throw std::runtime_error("SQL failed in " + path + ": " + message);
    }
    sqlite3_close(db);
}

void WriteStore(const std::string& path, const std::string& sql)
{
    ExecSql(path, std::string(kStoreSchema) + sql);
}

TempStore::TempStore(const std::string& sql) : path_((dir_ / "store.sqlite").string())
{
    WriteStore(path_, sql);
    bank_ = BorebankOpen(path_.c_str());
    if (bank_ == nullptr)
        error_ = BorebankLastError();
}

TempStore::~TempStore() { BorebankClose(bank_); }

} // namespace lodestat::test
