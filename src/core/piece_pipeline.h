// A stream of large pieces worked on by a few threads at once, one per stage, each taking the
// pieces in order: while one piece of the database file is written, the next is encrypted and
// the one after it read. A few buffers go round, so memory stays bounded by them.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace core {

// Pieces handed from one thread to the next. After close() a pop() returns false once the
// queue is empty, and the other side stops.
template <class T>
class PieceQueue {
 public:
  void push(T item) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }

  bool pop(T& item) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    return true;
  }

  void close() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  // Drops what is queued and ends the waiting: a stage failed.
  void abort() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      items_.clear();
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
};

// `fill` gives each free piece its next content and returns false at the end of the stream;
// every stage then works on the pieces in the order they were filled, each on a thread of its
// own, and the piece goes back to be filled again. The first exception of any step stops the
// others and is rethrown once every thread has ended.
template <class Piece>
void run_pipeline(std::vector<Piece>& pieces, const std::function<bool(Piece&)>& fill,
                  const std::vector<std::function<void(Piece&)>>& stages) {
  std::vector<PieceQueue<Piece*>> queues(stages.size() + 1);  // [0]: free pieces, [k]: for stage k-1
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto fail = [&] {
    {
      const std::lock_guard<std::mutex> lock(failure_lock);
      if (!failure) failure = std::current_exception();
    }
    for (auto& q : queues) q.abort();
  };
  for (Piece& piece : pieces) queues[0].push(&piece);

  auto run_stage = [&](size_t k) {
    PieceQueue<Piece*>& next = k + 1 < stages.size() ? queues[k + 2] : queues[0];
    try {
      for (Piece* piece = nullptr; queues[k + 1].pop(piece);) {
        stages[k](*piece);
        next.push(piece);
      }
      if (k + 1 < stages.size()) next.close();
    } catch (...) {
      fail();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(stages.size());
  for (size_t k = 0; k < stages.size(); ++k) threads.emplace_back(run_stage, k);
  try {
    for (Piece* piece = nullptr; queues[0].pop(piece);) {
      if (!fill(*piece)) break;
      queues[1].push(piece);
    }
    queues[1].close();
  } catch (...) {
    fail();
  }
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace core
