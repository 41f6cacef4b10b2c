// Keeps database work and the exit encryption apart: every open connection is counted, and
// once the exit has begun no new connection is handed out, so nothing can create a fresh
// database file or change the file while it is being encrypted.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace db {

class DbAccessGuard {
 public:
  // Counts a new connection; throws DbError once the exit has begun.
  void acquire();
  void release();

  // From now on acquire() refuses; then runs the step given to on_begin_exit.
  void begin_exit();
  // The step begin_exit runs (closing the connections kept for reuse); set once.
  void on_begin_exit(std::function<void()> step);
  bool exiting() const;
  // Waits until no connection is open, at most `limit`; true when none is.
  bool wait_until_idle(std::chrono::milliseconds limit);
  // Lets connections be opened again (a process that goes on after an exit step: tests).
  void reset();

 private:
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  int open_ = 0;
  std::atomic<bool> exiting_{false};  // read without the lock by those that keep connections
  std::function<void()> on_begin_exit_;
};

// The guard of every connection the program opens.
extern DbAccessGuard DB_ACCESS;

// Holds one count of a guard for its lifetime.
class DbLease {
 public:
  explicit DbLease(DbAccessGuard& guard) : guard_(&guard) { guard_->acquire(); }
  ~DbLease() {
    if (guard_) guard_->release();
  }
  DbLease(DbLease&& other) noexcept : guard_(other.guard_) { other.guard_ = nullptr; }
  DbLease(const DbLease&) = delete;
  DbLease& operator=(const DbLease&) = delete;
  DbLease& operator=(DbLease&&) = delete;

 private:
  DbAccessGuard* guard_;
};

}  // namespace db
