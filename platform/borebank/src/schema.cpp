// The store's tables, the same text on every platform: the SQLite loader writes it
// into an empty file, and hosts that write stores themselves ask for it.
#include "borebank/borebank.h"
#include "sqlite_store.h"

namespace borebank {

const char* const kSqliteSchema = R"SQL(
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

} // namespace borebank

extern "C" const char* BorebankSchemaSql(void)
{
    return borebank::kSqliteSchema;
}
