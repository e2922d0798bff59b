// The rules the page applies too, checked against the table both halves run
// (the page's copy of this test is web/app/text/shared_rules.test.ts).
#include <gtest/gtest.h>

#include <fstream>

#include "core/clip_rules.h"
#include "core/json.h"
#include "core/prefs.h"

namespace lirra {
namespace {

Json shared_rules() {
  std::ifstream in(std::string(LIRRA_TEST_FIXTURES) + "/shared_rules.json");
  return Json::parse(in);
}

TEST(SharedRules, DefaultShortcutAndCodeLengthLimit) {
  const Json rules = shared_rules();
  EXPECT_EQ(rules["defaultHotkey"], kDefaultHotkey);
  EXPECT_EQ(rules["oneTimeCodeMaxCodePoints"], kCodeCheckMaxCodePoints);
}

TEST(SharedRules, OneTimeCodes) {
  const Json rules = shared_rules();
  ASSERT_GT(rules["oneTimeCodes"].size(), 20u);
  for (const auto& rule : rules["oneTimeCodes"])
    EXPECT_EQ(is_one_time_code(rule["text"].get<std::string>()), rule["code"].get<bool>()) << rule["why"];
}

}  // namespace
}  // namespace lirra
