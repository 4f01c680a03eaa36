// A thin owner of an SQLite connection and its statements; every value goes in
// through a bound parameter.
#ifndef LODESTAT_CLI_SQLITE_DB_H
#define LODESTAT_CLI_SQLITE_DB_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lodestat::cli {

class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, const std::string& text);
    Statement& Bind(int index, double value);
    Statement& Bind(int index, long long value);
    Statement& Bind(int index, std::optional<double> value); // NULL when empty
    Statement& BindBlob(int index, const void* data, size_t bytes);
    bool Step();  // true while a row is there; DataError on failure
    void Run();   // one step of a statement without rows, then ready for new bindings
    void Reset();
    std::string Text(int column) const;
    double Real(int column) const;
    long long Integer(int column) const;
    bool IsNull(int column) const;
    // The bytes of a blob column, valid until the next step.
    const void* Blob(int column, size_t& bytes) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
public:
    // Read-only unless `writable`; a writable database is created when missing. Either
    // way an unfinished write that a killed or failed import left is rolled back first
    // where the file may be written (a clear DataError naming its journal where it may
    // not), and a file that is not a whole number of pages is refused as damaged.
    // An empty `path` opens a scratch database of SQLite's own, in a file of the system's
    // temporary folder that is gone when it is closed.
    Database(const std::string& path, bool writable);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Exec(const char* sql);
    Statement Prepare(const char* sql) { return Statement(db_, sql); }
    bool HasTable(const std::string& name);
    bool HasColumn(const std::string& table, const std::string& column);
    long long LastRowId() const;
    // Rows the last statement inserted, changed or removed.
    long long Changes() const;
    // What SQLite's integrity check finds wrong with the store, one line each (the
    // reason it stopped, where damage stops it); empty when nothing is.
    std::vector<std::string> IntegrityProblems();

private:
    void Settle();

    sqlite3* db_ = nullptr;
    std::string path_;
    bool scratch_ = false;
};

// Removes a store file and whatever SQLite keeps beside it (journal, write-ahead log
// and its index), so that a store given up leaves nothing behind, and no stale journal
// waits for a later store of the same name.
void RemoveStoreFiles(const std::string& path);

} // namespace lodestat::cli

#endif
