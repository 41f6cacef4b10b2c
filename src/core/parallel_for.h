// Runs one function over the indexes 0 … n-1 on a few threads, each on a contiguous chunk: for
// work that is independent per element and repeated on every request (decrypting the values of
// a whole list, parsing every stored invoice of a report). Callers write results by index, so
// the order stays the input's.
#pragma once
#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace core {

// Small inputs stay on the calling thread: starting threads would cost more than they save.
inline constexpr size_t PARALLEL_MIN_CHUNK = 256;
inline constexpr unsigned PARALLEL_MAX_THREADS = 8;
// The chunk for whole documents (decrypting, parsing one stored invoice): each costs tens of
// microseconds, so a 50-row page of a list is worth a few threads.
inline constexpr size_t PARALLEL_DOCUMENT_CHUNK = 16;

// fn(i) for every i; the first exception thrown by any call is rethrown after all have ended.
// `min_chunk` is the fewest elements worth a thread of their own: lower it for elements that
// each cost far more than starting a thread (parsing one document).
template <class Fn>
void parallel_for(size_t n, Fn&& fn, size_t min_chunk = PARALLEL_MIN_CHUNK) {
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  min_chunk = std::max<size_t>(1, min_chunk);
  const size_t threads = std::min<size_t>({PARALLEL_MAX_THREADS, hardware, (n + min_chunk - 1) / min_chunk});
  if (threads <= 1) {
    for (size_t i = 0; i < n; ++i) fn(i);
    return;
  }
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto run = [&](size_t begin, size_t end) {
    try {
      for (size_t i = begin; i < end; ++i) fn(i);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failure_lock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  const size_t chunk = (n + threads - 1) / threads;
  for (size_t begin = chunk; begin < n; begin += chunk) pool.emplace_back(run, begin, std::min(n, begin + chunk));
  run(0, std::min(n, chunk));
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace core
