#include "core/piece_pipeline.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Piece {
  int value = 0;
};

// Numbers 1..n through three stages on four buffers: every stage sees them in order, and the
// sum is that of the stream.
TEST(PiecePipeline, EveryStageTakesThePiecesInTheirOrder) {
  for (const int n : {0, 1, 3, 1000}) {
    std::vector<Piece> buffers(4);
    int next = 0, last_doubled = 0, last_seen = 0;
    long long sum = 0;
    bool in_order = true;
    core::run_pipeline<Piece>(buffers, [&](Piece& p) { return ++next <= n ? (p.value = next, true) : false; },
                              {[&](Piece& p) {
                                 in_order = in_order && p.value == last_doubled + 1;
                                 last_doubled = p.value;
                                 p.value *= 2;
                               },
                               [&](Piece& p) {
                                 in_order = in_order && p.value == last_seen + 2;
                                 last_seen = p.value;
                               },
                               [&](Piece& p) { sum += p.value; }});
    EXPECT_TRUE(in_order) << n;
    EXPECT_EQ(sum, static_cast<long long>(n) * (n + 1)) << n;
  }
}

// A failing step, whether the filling one or a stage, stops the others and its exception comes
// out once they ended; nothing waits for ever.
TEST(PiecePipeline, FirstFailureStopsEveryThreadAndIsRethrown) {
  for (const int failing : {0, 1, 2}) {
    std::vector<Piece> buffers(2);
    int filled = 0;
    auto fail_at = [&](int stage, const Piece& p) {
      if (stage == failing && p.value == 50) throw std::runtime_error("stage " + std::to_string(stage));
    };
    try {
      core::run_pipeline<Piece>(buffers,
                                [&](Piece& p) {
                                  p.value = ++filled;
                                  fail_at(0, p);
                                  return true;  // an endless stream: only the failure ends it
                                },
                                {[&](Piece& p) { fail_at(1, p); }, [&](Piece& p) { fail_at(2, p); }});
      ADD_FAILURE() << "no exception for stage " << failing;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "stage " + std::to_string(failing));
    }
  }
}

}  // namespace
