#include "db/access_guard.h"

#include "db/db_error.h"

namespace db {

DbAccessGuard DB_ACCESS;

void DbAccessGuard::acquire() {
  std::lock_guard lock(mutex_);
  if (exiting_) throw DbError("Program kończy pracę: baza danych jest już zamknięta.");
  ++open_;
}

void DbAccessGuard::release() {
  std::lock_guard lock(mutex_);
  if (--open_ == 0) idle_.notify_all();
}

void DbAccessGuard::begin_exit() {
  std::lock_guard lock(mutex_);
  exiting_ = true;
}

bool DbAccessGuard::exiting() const {
  std::lock_guard lock(mutex_);
  return exiting_;
}

bool DbAccessGuard::wait_until_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return open_ == 0; });
}

void DbAccessGuard::reset() {
  std::lock_guard lock(mutex_);
  exiting_ = false;
}

}  // namespace db
