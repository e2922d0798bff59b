// The rules the page applies too, checked against the table both halves run
// (the page's copy of this test is contract/rules.test.ts).
#include <gtest/gtest.h>

#include <fstream>

#include "core/clip_rules.h"
#include "core/file_name_rule.h"
#include "core/json.h"
#include "core/prefs.h"

namespace lirra {
namespace {

Json shared_rules() {
  std::ifstream in(std::string(LIRRA_CONTRACT_SOURCE) + "/rules.json");
  return Json::parse(in);
}

// A text of the table: itself, or a list of parts, each a text or [text, times].
std::string expand(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  std::string text;
  for (const auto& part : value) {
    if (part.is_string()) {
      text += part.get<std::string>();
      continue;
    }
    for (int i = 0; i < part[1].get<int>(); ++i) text += part[0].get<std::string>();
  }
  return text;
}

TEST(SharedRules, DefaultShortcutAndLengthLimits) {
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

TEST(SharedRules, FileNames) {
  const Json rules = shared_rules();
  ASSERT_GT(rules["fileNames"].size(), 20u);
  for (const auto& rule : rules["fileNames"]) {
    const std::string given = expand(rule["given"]);
    EXPECT_EQ(clean_file_name(given), expand(rule["cleaned"])) << given;
  }
}

}  // namespace
}  // namespace lirra
