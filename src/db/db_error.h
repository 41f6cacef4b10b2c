// The error of the database stores: a failed query, a locked or damaged file, a missing key
// or a database already closed for the exit. Carries the message the user sees.
#pragma once
#include <stdexcept>

namespace db {

struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace db
