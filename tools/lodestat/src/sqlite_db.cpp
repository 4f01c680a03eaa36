#include "sqlite_db.h"

#include "cli_error.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace lodestat::cli {

namespace {

// A database opened without a name: SQLite's private file, gone when it is closed.
const char* const kScratchName = "scratch database in the temporary folder (SQLITE_TMPDIR or TMPDIR chooses it)";

// The store as messages name it: SQLite's own name of its file (the full path).
std::string StoreName(sqlite3* db)
{
    const char* file = sqlite3_db_filename(db, "main");
    return file != nullptr && *file != '\0' ? file : kScratchName;
}

// SQLite's reason, except where its words would mislead: a journal it may not roll back
// reads "attempt to write a readonly database" even for a command that only reads.
std::string Reason(sqlite3* db)
{
    if (sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK)
        return "an unfinished write left its journal " + StoreName(db) +
               "-journal beside the store, and the store cannot be written here to roll it back: "
               "run a command once where it can be written, or restore a copy";
    return sqlite3_errmsg(db);
}

} // namespace

Statement::Statement(sqlite3* db, const char* sql) : db_(db)
{
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK)
        throw DataError(StoreName(db_) + ": " + Reason(db_));
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, const std::string& text)
{
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::Bind(int index, double value)
{
    sqlite3_bind_double(stmt_, index, value);
    return *this;
}

Statement& Statement::Bind(int index, long long value)
{
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::Bind(int index, std::optional<double> value)
{
    if (value)
        sqlite3_bind_double(stmt_, index, *value);
    else
        sqlite3_bind_null(stmt_, index);
    return *this;
}

Statement& Statement::BindBlob(int index, const void* data, size_t bytes)
{
    sqlite3_bind_blob64(stmt_, index, data, bytes, SQLITE_TRANSIENT);
    return *this;
}

bool Statement::Step()
{
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw DataError(StoreName(db_) + ": " + Reason(db_));
}

void Statement::Run()
{
    Step();
    Reset();
}

void Statement::Reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string Statement::Text(int column) const
{
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

double Statement::Real(int column) const { return sqlite3_column_double(stmt_, column); }
long long Statement::Integer(int column) const { return sqlite3_column_int64(stmt_, column); }
bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

const void* Statement::Blob(int column, size_t& bytes) const
{
    const void* data = sqlite3_column_blob(stmt_, column);
    bytes = static_cast<size_t>(sqlite3_column_bytes(stmt_, column));
    return data;
}

Database::Database(const std::string& path, bool writable) : path_(path.empty() ? kScratchName : path), scratch_(path.empty())
{
    // Read-write even to read: SQLite rolls back an interrupted write only through a
    // connection that may write; query_only then keeps a reading command from writing.
    // SQLite falls back to reading alone when the file is write-protected.
    // A connection is used by one thread alone: SQLite's mutex on every call would be
    // spent for nothing.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (writable ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DataError(path_ + ": cannot open the store: " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
    try {
        if (!writable)
            Exec("PRAGMA query_only = ON");
        Settle();
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

// The first read rolls back what an interrupted write left; the size is then asked
// under the same read lock, so no writer is half way through it.
void Database::Settle()
{
    std::error_code failed;
    if (scratch_ || std::filesystem::file_size(path_, failed) == 0 || failed)
        return;
    Exec("BEGIN");
    try {
        Statement pages(db_, "SELECT page_size FROM pragma_page_size, (SELECT count(*) FROM sqlite_master)");
        long long pageSize = pages.Step() ? pages.Integer(0) : 0;
        std::uintmax_t size = std::filesystem::file_size(path_, failed);
        if (!failed && pageSize > 0 && size % static_cast<std::uintmax_t>(pageSize) != 0)
            throw DataError(path_ + ": not a store, or a damaged one: the file is " + std::to_string(size) +
                            " bytes, not a whole number of its " + std::to_string(pageSize) +
                            "-byte pages (was it cut short?)");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    Exec("COMMIT");
}

Database::~Database() { sqlite3_close(db_); }

void Database::Exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = sqlite3_extended_errcode(db_) == SQLITE_READONLY_ROLLBACK || !error
                                  ? Reason(db_)
                                  : error;
        sqlite3_free(error);
        throw DataError(path_ + ": " + message);
    }
}

bool Database::HasTable(const std::string& name)
{
    Statement query(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    query.Bind(1, name);
    return query.Step();
}

bool Database::HasColumn(const std::string& table, const std::string& column)
{
    Statement query(db_, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    query.Bind(1, table).Bind(2, column);
    return query.Step();
}

long long Database::LastRowId() const { return sqlite3_last_insert_rowid(db_); }
long long Database::Changes() const { return sqlite3_changes64(db_); }

std::vector<std::string> Database::IntegrityProblems()
{
    std::vector<std::string> problems;
    Statement check(db_, "PRAGMA integrity_check");
    try {
        while (check.Step())
            if (check.Text(0) != "ok")
                problems.push_back(check.Text(0));
    } catch (const DataError& e) {
        // Damage that stops the check half way is a finding too.
        problems.push_back(e.what());
    }
    return problems;
}

void RemoveStoreFiles(const std::string& path)
{
    // The store first, by a call that needs no storage: without memory for the names
    // beside it, no partial store stays behind at least.
    std::remove(path.c_str());
    std::error_code ignored;
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        std::filesystem::remove(path + suffix, ignored);
}

} // namespace lodestat::cli
