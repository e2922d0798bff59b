/*
 * Tests parseConfig by feeding it argument lists and environment entries built from strings, so no
 * real command line or process environment is read. A returned message means refusal and an empty
 * result means success. The checks cover defaults, flags against the environment, the database
 * address, the naming of environment variables, refused inputs and the public address.
 */
#include <gtest/gtest.h>

#include <vector>

#include "config/config.hpp"

using namespace lirra::sync;

namespace {

struct Args {
  std::vector<std::string> items;
  std::vector<char*> argv;
  // argv points into the strings held in items, so an Args must stay where it is built and items
  // must not change afterwards.
  explicit Args(std::vector<std::string> a) : items(std::move(a)) {
    // Stands in for the program name, so the options start at argv[1] and argc counts it.
    items.insert(items.begin(), "lirra-sync");
    for (auto& s : items) argv.push_back(s.data());
    // The null entry ends argv by the C convention; argc() counts only items, so it leaves this
    // entry out.
    argv.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(items.size()); }
};

std::optional<std::string> parse(std::vector<std::string> args, std::vector<std::string> env, Config& out) {
  Args a(std::move(args));
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  bool help = false;
  // The help flag is dropped; only the error message and the filled Config matter here.
  return parseConfig(a.argc(), a.argv.data(), out, help, envp.data());
}

}  // namespace

TEST(Config, DefaultsAreTheClientsProtocolConstants) {
  Config c;
  ASSERT_FALSE(parse({}, {}, c));
  EXPECT_EQ(c.host, "127.0.0.1");
  EXPECT_EQ(c.port, 8787);
  EXPECT_EQ(c.limits.tokenMs, 86400000);
  EXPECT_EQ(c.limits.clockSkewMs, 300000);
  EXPECT_EQ(c.limits.pull, 500);
  EXPECT_EQ(c.limits.push, 100);
  EXPECT_EQ(c.limits.fileBytes, 26214400);
  EXPECT_EQ(c.limits.accountDaily, 5000);
}

TEST(Config, FlagsWinOverTheEnvironment) {
  Config c;
  // Listen address and token time are given by both sources and the flags must win; the daily
  // account limit is set only in the environment, so it must still apply.
  ASSERT_FALSE(parse({"--listen", "0.0.0.0:9000", "--tokenMs=1500", "--data", "/srv/sync"},
                     {"LIRRA_SYNC_LISTEN=127.0.0.1:1", "LIRRA_SYNC_TOKEN_MS=99", "LIRRA_SYNC_ACCOUNT_DAILY=7"}, c));
  EXPECT_EQ(c.host, "0.0.0.0");
  EXPECT_EQ(c.port, 9000);
  EXPECT_EQ(c.limits.tokenMs, 1500);
  EXPECT_EQ(c.limits.accountDaily, 7);
  EXPECT_EQ(c.dataDir, "/srv/sync");
}

TEST(Config, DatabaseAddressFromFlagOrEnvironment) {
  Config c;
  ASSERT_FALSE(parse({}, {"LIRRA_SYNC_DB=postgresql:///lirra?host=/run/pg"}, c));
  EXPECT_EQ(c.db, "postgresql:///lirra?host=/run/pg");
  Config d;
  // The flag's address replaces the one from the environment.
  ASSERT_FALSE(parse({"--db", "postgres://sync@db.internal/lirra"}, {"LIRRA_SYNC_DB=postgresql:///x"}, d));
  EXPECT_EQ(d.db, "postgres://sync@db.internal/lirra");
  Config e;
  ASSERT_FALSE(parse({}, {}, e));
  EXPECT_EQ(e.db, "");  // SQLite in the data folder
}

TEST(Config, EnvironmentNamesFollowTheSettingNames) {
  // The setting's camelCase name is split into upper-case words behind a prefix, so clockSkewMs
  // becomes CLOCK_SKEW_MS.
  EXPECT_EQ(envNameFor("clockSkewMs"), "LIRRA_SYNC_CLOCK_SKEW_MS");
  EXPECT_EQ(envNameFor("push"), "LIRRA_SYNC_PUSH");
}

class BadConfig : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadConfig, IsRefusedWithAMessage) {
  Config c;
  auto err = parse(GetParam(), {}, c);
  ASSERT_TRUE(err);
  // A refusal must carry a message that can be shown.
  EXPECT_FALSE(err->empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadConfig,
                         ::testing::Values(std::vector<std::string>{"--listen", "nohost"},
                                           std::vector<std::string>{"--listen", "h:70000"},
                                           std::vector<std::string>{"--tokenMs", "-5"},
                                           std::vector<std::string>{"--tokenMs", "0"},
                                           std::vector<std::string>{"--pull", "ten"},
                                           std::vector<std::string>{"--nosuch", "1"},
                                           std::vector<std::string>{"--data"},
                                           std::vector<std::string>{"--db", "/var/lib/lirra.db"},
                                           std::vector<std::string>{"--db", "mysql://x/y"},
                                           std::vector<std::string>{"stray"}));

// The public address ends up in a page attribute and a response header, so
// only plain addresses pass.
TEST(Config, PublicUrlTakesOnlyAPlainHttpAddress) {
  struct Case {
    std::string value;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"https://sync.example.com", true},
      {"http://127.0.0.1:8787/", true},
      {"https://example.com/lirra/sync", true},
      {"ftp://example.com", false},
      {"javascript:alert(1)", false},
      {"https://example.com/\"><script>", false},
      {"https://exa mple.com", false},
      {"https://example.com/?q=1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    Config out;
    auto err = parse({"--public-url", c.value}, {}, out);
    // An absent error must match an expected pass, and an accepted address is stored exactly as
    // given.
    EXPECT_EQ(!err, c.ok) << c.value;
    if (c.ok) EXPECT_EQ(out.publicUrl, c.value);
  }
  Config fromEnv;
  ASSERT_FALSE(parse({}, {"LIRRA_SYNC_PUBLIC_URL=https://env.example"}, fromEnv));
  EXPECT_EQ(fromEnv.publicUrl, "https://env.example");
  Config badEnv;
  // A bad value from the environment is refused just like one given as a flag.
  EXPECT_TRUE(parse({}, {"LIRRA_SYNC_PUBLIC_URL=data:x"}, badEnv));
}
