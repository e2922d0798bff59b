/*
 * Tests Parcels, which holds large base64 contents out of event payloads. parcel_large_base64
 * swaps a base64 longer than kThreshold for a "parcel" number, take_path hands the bytes back once
 * for "/__parcel/<number>", and only the newest kKept parcels are held.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/parcels.h"

namespace lirra {
namespace {

TEST(Parcels, ALargePictureLeavesTheEventAndIsTakenOnce) {
  Parcels parcels;
  const std::string big(Parcels::kThreshold + 1, 'A');
  const Json payload = {{"kind", "image"}, {"text", nullptr}, {"base64", big}, {"name", "clip.png"}};
  const Json sent = parcel_large_base64(payload, parcels);

  // Everything else as it was, in its order; the bytes wait under the parcel's number.
  EXPECT_EQ(sent["kind"], "image");
  // The field stays in place but is set to null.
  EXPECT_TRUE(sent["base64"].is_null());
  EXPECT_EQ(sent["name"], "clip.png");
  const auto id = sent["parcel"].get<std::uint64_t>();
  EXPECT_EQ(sent.dump().find(big), std::string::npos);
  EXPECT_EQ(parcels.take_path("/__parcel/" + std::to_string(id)), big);
  EXPECT_EQ(parcels.take(id), std::nullopt);
}

TEST(Parcels, SmallContentsAndOtherEventsTravelAsTheyAre) {
  Parcels parcels;
  // A base64 of exactly kThreshold stays as it is, and so does long text, since only the base64
  // field is parcelled.
  for (const Json& payload : {Json{{"kind", "image"}, {"base64", std::string(Parcels::kThreshold, 'A')}},
                              Json{{"kind", "text"}, {"text", std::string(Parcels::kThreshold * 2, 'x')}, {"base64", nullptr}},
                              Json{{"colorScheme", "dark"}}, Json(nullptr)}) {
    EXPECT_EQ(parcel_large_base64(payload, parcels), payload) << payload.dump().substr(0, 80);
  }
  EXPECT_EQ(parcels.take(1), std::nullopt);
}

TEST(Parcels, OnlyTheLastFewWait) {
  Parcels parcels;
  std::uint64_t first = parcels.put("first");
  // Numbers rise by one per put, so first + kKept is the last put; after kKept more puts, the
  // first has been dropped.
  for (std::size_t i = 0; i < Parcels::kKept; ++i) parcels.put("later");
  EXPECT_EQ(parcels.take(first), std::nullopt);
  EXPECT_EQ(parcels.take(first + Parcels::kKept), "later");
}

TEST(Parcels, PathsThatNameNoParcel) {
  Parcels parcels;
  parcels.put("kept");
  // Only plain decimal digits directly after "/__parcel/" name a parcel, and a number beyond the
  // uint64 range names none.
  for (const char* path : {"/__parcel/", "/__parcel/x1", "/__parcel/1/", "/__parcel/-1", "/__parcel/+1", "/parcel/1",
                           "/__parcel/99999999999999999999", "/index.html"})
    EXPECT_EQ(parcels.take_path(path), std::nullopt) << path;
  // The first put gets number 1.
  EXPECT_EQ(parcels.take_path("/__parcel/1"), "kept");
}

}  // namespace
}  // namespace lirra
