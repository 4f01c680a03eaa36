// Scratch folders and small stores for tests: a store is an SQLite file written
// through the store's schema, then opened with BorebankOpen.
#ifndef LODESTAT_TESTS_STORE_FIXTURE_H
#define LODESTAT_TESTS_STORE_FIXTURE_H

#include <borebank/borebank.h>

#include <filesystem>
#include <string>

namespace lodestat::test {

// The store's tables, exactly as a host would write them.
extern const char* const kStoreSchema;

// A fresh folder under the system's temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Creates the SQLite file `path` with the schema and then runs `sql` in it.
// Throws std::runtime_error with SQLite's message when a statement fails.
void WriteStore(const std::string& path, const std::string& sql);

// Runs `sql` in an existing SQLite file (for damaging or extending a store).
void ExecSql(const std::string& path, const std::string& sql);

// A store written with `sql` after the schema and opened; closed with the object.
// bank() is null (and error() says why) when BorebankOpen refused it.
class TempStore {
public:
    explicit TempStore(const std::string& sql);
    ~TempStore();
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;
    CBorebank* bank() const { return bank_; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    TempDir dir_;
    std::string path_;
    std::string error_;
    CBorebank* bank_ = nullptr;
};

} // namespace lodestat::test

#endif
