// The kept rows of the reports: kept per kind of report and tab while the store is unchanged,
// read again after any write the reports read from, and not kept for a tab over the limit.
#include "reports/tab_cache.h"

#include <gtest/gtest.h>

#include "db/db_fixture.h"
#include "db/invoice_store.h"

namespace {

class TabCacheTest : public dbtest::StoreTest {
 protected:
  // A read that counts itself and gives `rows` numbered rows.
  auto counted_read(size_t rows) {
    return [this, rows] {
      ++reads;
      return std::vector<int>(rows, reads);
    };
  }
  int reads = 0;
};

TEST_F(TabCacheTest, KeptPerKindAndTabUntilTheStoreChanges) {
  reports::TabCache cache(10);
  const auto lists = cache.get<int>(db::ExtractPart::lists, "2", counted_read(3));
  EXPECT_EQ(cache.get<int>(db::ExtractPart::lists, "2", counted_read(3)), lists);
  const auto statements = cache.get<int>(db::ExtractPart::statements, "2", counted_read(3));
  EXPECT_NE(statements, lists);
  EXPECT_EQ(cache.get<int>(db::ExtractPart::lists, "2", counted_read(3)), lists) << "each kind keeps its own tab";
  EXPECT_EQ(reads, 2);

  cache.get<int>(db::ExtractPart::lists, "1", counted_read(3));
  EXPECT_EQ(reads, 3);
  EXPECT_NE(cache.get<int>(db::ExtractPart::lists, "2", counted_read(3)), lists) << "one tab is kept per kind";
  EXPECT_EQ(reads, 4);

  db::save_invoice_to_db("A-1", "<Faktura/>", "2");
  const auto after_write = cache.get<int>(db::ExtractPart::statements, "2", counted_read(3));
  EXPECT_NE(after_write, statements);
  EXPECT_EQ(after_write->front(), 5);
  EXPECT_EQ(cache.get<int>(db::ExtractPart::statements, "2", counted_read(3)), after_write);
  EXPECT_EQ(reads, 5);
}

TEST_F(TabCacheTest, ATabOverTheLimitIsReadEveryTime) {
  reports::TabCache cache(10);
  EXPECT_EQ(cache.get<int>(db::ExtractPart::lists, "2", counted_read(11))->size(), 11u);
  cache.get<int>(db::ExtractPart::lists, "2", counted_read(11));
  EXPECT_EQ(reads, 2);
  const auto kept = cache.get<int>(db::ExtractPart::lists, "2", counted_read(10));
  EXPECT_EQ(cache.get<int>(db::ExtractPart::lists, "2", counted_read(10)), kept);
  EXPECT_EQ(reads, 3);
}

}  // namespace
