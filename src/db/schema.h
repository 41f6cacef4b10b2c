// The tables of the program's database: the set-up steps run at start (create or migrate,
// in order) and the tables that a full clearing of the local data empties.
#pragma once
#include <SQLiteCpp/Database.h>

#include <string>
#include <string_view>
#include <vector>

namespace db {

// Downloaded invoices.
void init_faktury_table();
void init_selected_suppliers_table();
void init_dostawcy_table();
void init_odbiorcy_table();
// faktury_meta with faktury_meta_hwm, legacy subject codes and the Subject3 reclassification.
void init_faktury_meta_table();
void init_selected_odbiorcy_table();

struct TableInit {
  std::string_view table;  // the main table the step creates
  void (*init)();
};

// The set-up steps in the order start-up runs them; every store appends its own.
const std::vector<TableInit>& init_steps();

// Runs every step of init_steps(); an error stops and reaches the caller.
void init_app_data();

// The tables a full clearing empties, dependent tables first.
const std::vector<std::string_view>& cleared_tables();

// Empties every table of cleared_tables() in one transaction.
void clear_database_tables();

// Adds the column when the table lacks it (older layouts).
void add_column_if_missing(SQLite::Database& db, std::string_view table, std::string_view column,
                           std::string_view definition);

}  // namespace db
