/*
 * Checks how seller, buyer and value are read from an invoice's metadata JSON. The accessors
 * prefer a flat key that is set, then fall back to the nested object, or to grossAmount for the
 * value, and give an empty string when nothing fits.
 */
#include "db/meta_fields.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// What KSeF v2 answers for one invoice (the keys that matter here).
const json REAL = json::parse(R"({
  "ksefNumber": "5265877635-20250826-0100001AF629-AF",
  "seller": {"nip": "5265877635", "name": "Sprzedawca sp. z o.o."},
  "buyer": {"identifier": {"type": "Nip", "value": "7352765225"}, "name": "Nabywca SA"},
  "grossAmount": 1230.5, "netAmount": 1000.41
})");

TEST(MetaFields, RealKsefShapeIsRead) {
  EXPECT_EQ(db::meta_seller_nip(REAL), "5265877635");
  EXPECT_EQ(db::meta_seller_name(REAL), "Sprzedawca sp. z o.o.");
  EXPECT_EQ(db::meta_buyer_nip(REAL), "7352765225");
  EXPECT_EQ(db::meta_buyer_name(REAL), "Nabywca SA");
  // The value is the gross amount, not the net one, and the JSON number becomes text without
  // padding to two decimals.
  EXPECT_EQ(db::meta_value(REAL), "1230.5");
}

TEST(MetaFields, FlatKeysWinWhereSetAndTheNestedOnesFillIn) {
  json both = REAL;
  both.update({{"sellerNip", "1111111111"}, {"sellerName", "Płaski"}, {"buyerNip", "2222222222"},
               {"buyerName", "Kupiec"}, {"amount", "99.00"}});
  EXPECT_EQ(db::meta_seller_nip(both), "1111111111");
  EXPECT_EQ(db::meta_seller_name(both), "Płaski");
  EXPECT_EQ(db::meta_buyer_nip(both), "2222222222");
  EXPECT_EQ(db::meta_buyer_name(both), "Kupiec");
  EXPECT_EQ(db::meta_value(both), "99.00");

  json empty_flat = REAL;
  // The empty sellerNip and the null amount both fall through, while buyerTIN is a second flat key
  // for the buyer that beats the nested 7352765225.
  empty_flat.update({{"sellerNip", ""}, {"amount", nullptr}, {"buyerTIN", "3333333333"}});
  EXPECT_EQ(db::meta_seller_nip(empty_flat), "5265877635") << "an empty flat key counts as absent";
  EXPECT_EQ(db::meta_value(empty_flat), "1230.5");
  EXPECT_EQ(db::meta_buyer_nip(empty_flat), "3333333333");
}

TEST(MetaFields, OddShapesGiveNothingRatherThanFail) {
  // Types go wrong at different depths here. Looking up a string key in a json value that is not
  // an object throws, so an accessor has to check the type before each step down.
  const json cases[] = {
      json::object(),
      json::array(),
      json{{"seller", "5265877635"}, {"buyer", {{"identifier", "Nip"}}}},
      json{{"seller", {{"nip", nullptr}}}, {"buyer", {{"identifier", {{"type", "None"}}}}}},
  };
  for (const auto& meta : cases) {
    EXPECT_EQ(db::meta_seller_nip(meta), "") << meta;
    EXPECT_EQ(db::meta_buyer_nip(meta), "") << meta;
    EXPECT_EQ(db::meta_value(meta), "") << meta;
  }
}

}  // namespace
