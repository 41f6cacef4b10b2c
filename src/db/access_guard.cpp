/*
 * Counts open connections and refuses new ones once the exit flag is set, both under one mutex, so
 * an acquire() is either counted before the exit begins or refused. Waiting for idle then only has
 * to see the count fall to zero.
 */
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
  std::function<void()> step;
  {
    std::lock_guard lock(mutex_);
    exiting_ = true;
    step = on_begin_exit_;
  }
  // Run with the lock released, so the step may call the guard itself and other threads can still
  // release().
  if (step) step();
}

void DbAccessGuard::on_begin_exit(std::function<void()> step) {
  std::lock_guard lock(mutex_);
  on_begin_exit_ = std::move(step);
}

bool DbAccessGuard::exiting() const { return exiting_.load(); }

bool DbAccessGuard::wait_until_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return open_ == 0; });
}

void DbAccessGuard::reset() {
  std::lock_guard lock(mutex_);
  exiting_ = false;
}

}  // namespace db
