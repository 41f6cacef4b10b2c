// The synchronisation's checkpoints, one date text per subject: faktury_meta_hwm (the metadata
// is complete up to it) and faktury_export_hwm (the metadata and the XML are complete up to it).
// The subject is written as normalize_meta_subject_type gives it.
#pragma once
#include <SQLiteCpp/Database.h>

#include <optional>
#include <string>
#include <string_view>

namespace db {

enum class Checkpoint { metadata, exported };

// Nothing when none was saved for the subject.
std::optional<std::string> read_checkpoint(SQLite::Database& db, Checkpoint which, std::string_view subject);
// Inside the caller's transaction, when it has one.
void write_checkpoint(SQLite::Database& db, Checkpoint which, std::string_view subject, std::string_view date);

}  // namespace db
