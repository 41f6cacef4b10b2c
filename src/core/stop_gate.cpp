/*
 * One atomic flag is the gate: of several stops begun at once, exactly one gets true.
 */
#include "core/stop_gate.h"

#include <atomic>

namespace core {
namespace {

std::atomic<bool> STOP_BEGUN{false};

}  // namespace

bool begin_stop() {
  bool expected = false;
  return STOP_BEGUN.compare_exchange_strong(expected, true);
}

void cancel_stop() { STOP_BEGUN = false; }

bool stop_begun() { return STOP_BEGUN.load(); }

}  // namespace core
