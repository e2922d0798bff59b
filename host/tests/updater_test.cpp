/*
 * Drives Updater through fakes for the network, installer, clock and tray text, checking the whole
 * update path: fetching the manifest, comparing its version with the running 0.1.1, downloading
 * the archive, verifying its minisign signature, keeping it as the pending update and announcing
 * it, then installing it. UpdaterTest builds the Updater lazily so a test can change its settings
 * first, and serve fills the fake server with a signed 0.1.2 release. Further tests cover the
 * background loop's timing, when updates are offered at all, and how updater_settings reads the
 * environment.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <thread>

#include "core/base64.h"
#include "core/update/update_texts.h"
#include "core/update/updater.h"
#include "file_text.h"
#include "recording_events.h"
#include "platform/fake/fake_platform.h"

namespace lirra::update {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kDir = std::filesystem::path(LIRRA_TEST_FIXTURES) / "minisign";
const char* kEndpoint = "https://updates.example/desktop/latest.json";
const char* kArchiveUrl = "https://updates.example/lirra-0.1.2-linux-x86_64.tar.gz";

std::string fixture(const char* name) { return test_files::read_file_text(kDir / name); }
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Builds a manifest with a single linux-x86_64-tar entry pointing at kArchiveUrl; only version and
// signature vary per test.
std::string manifest(const std::string& version, const std::string& signature) {
  Json body = {{"version", version},
               {"pub_date", "2026-12-01T09:30:00Z"},
               {"platforms", {{"linux-x86_64-tar", {{"url", kArchiveUrl}, {"signature", signature}}}}}};
  return body.dump();
}

struct Request {
  std::string url;
  std::string accept;
};

// Answers from a table of addresses; an address not in it is unreachable. A
// gate, when closed, holds every request until the test opens it.
class FakeHttps final : public platform::HttpsClient {
 public:
  // Records the request and wakes waiters before blocking on the gate, so a test can see that a
  // request arrived while it is still held; the wait releases the mutex meanwhile. The size
  // argument is ignored.
  std::variant<platform::HttpsReply, std::string> get(const std::string& url, const std::string& accept,
                                                      std::size_t) override {
    std::unique_lock lock(mutex);
    requests.push_back({url, accept});
    changed.notify_all();
    changed.wait(lock, [this] { return gate_open; });
    auto it = replies.find(url);
    // Any URL without a reply stands for a network failure and comes back as the error
    // alternative.
    if (it == replies.end()) return std::string("cannot reach the server");
    return it->second;
  }
  void stop() override { stopped = true; }

  // A later call for the same URL replaces the earlier reply.
  void answer(const std::string& url, int status, const std::string& body) {
    replies[url] = platform::HttpsReply{status, bytes_of(body)};
  }
  std::size_t request_count() {
    std::lock_guard lock(mutex);
    return requests.size();
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool gate_open = true;
  std::map<std::string, platform::HttpsReply> replies;
  std::vector<Request> requests;
  std::atomic<bool> stopped{false};
};

class FakeInstaller final : public platform::SelfInstaller {
 public:
  platform::InstallPlace place() const override { return where; }
  // Records every archive and version handed over; leaving failure unset reports a successful
  // install.
  std::optional<std::string> install_and_start(const Bytes& archive, const std::string& version) override {
    installs.push_back({archive, version});
    return failure;
  }
  // Counts calls so loop tests can see old versions are tidied only once.
  void forget_old_versions() override { ++tidies; }

  platform::InstallPlace where = platform::InstallPlace::PerUser;
  std::optional<std::string> failure;
  std::vector<std::pair<Bytes, std::string>> installs;
  int tidies = 0;
};

// Records every wait and returns at once; after `waits_left` waits it reports
// that the program is closing.
class FakeClock final : public UpdateClock {
 public:
  bool wait(std::chrono::milliseconds duration) override {
    waits.push_back(duration);
    // Post-decrement: with waits_left 3 the first three waits return true and the fourth false, so
    // a loop sees three full waits before closing; after stop every wait returns false.
    return waits_left-- > 0 && !stopped;
  }
  void stop() override { stopped = true; }
  std::vector<std::chrono::milliseconds> waits;
  int waits_left = 1000;
  std::atomic<bool> stopped{false};
};

// Locked because checks may run on a thread other than the test's, as in the overlapping-check
// test.
class RecordingText final : public TrayTextItem {
 public:
  void set_text(const std::string& text) override {
    std::lock_guard lock(mutex);
    texts.push_back(text);
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return texts;
  }
  std::mutex mutex;
  std::vector<std::string> texts;
};

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registers the recording item as the tray's update item; key_setting is the raw key file, one
    // of the forms the key parser accepts.
    state.update_item.set(item);
    key_setting = fixture("release.pub");
  }

  // Built on first use so tests can change key_setting or installer.where beforehand; resetting
  // updater_ destroys it and the next call builds a fresh one.
  Updater& updater() {
    if (!updater_) {
      // Runs as version 0.1.1 on Linux with tar archives, so 0.1.2 is newer and only
      // linux-x86_64-tar or linux-x86_64 entries match.
      UpdaterSettings settings{kEndpoint, key_setting, "0.1.1", platform_keys("linux", "x86_64", {"tar"})};
      // The last part is the exit callback; it counts calls in exits instead of ending the test
      // process.
      updater_ = std::make_unique<Updater>(
          settings, UpdaterParts{state, events, https, installer, clock, [this] { ++exits; }});
    }
    return *updater_;
  }

  // The server offers `version`, signed by the release key, with this archive.
  void serve(const std::string& version, const std::string& archive = fixture("release.bin"),
             const std::string& signature = fixture("prehashed.minisig")) {
    // Both replies are 200, so any failure in these tests comes from content rather than
    // transport.
    https.answer(kEndpoint, 200, manifest(version, signature));
    https.answer(kArchiveUrl, 200, archive);
  }

  // pending_update holds an optional; a value means a verified archive waits to be installed.
  bool pending() { return state.pending_update.get().has_value(); }

  State state;
  std::shared_ptr<RecordingText> item = std::make_shared<RecordingText>();
  RecordingEvents events;
  FakeHttps https;
  FakeInstaller installer;
  FakeClock clock;
  std::string key_setting;
  int exits = 0;
  std::unique_ptr<Updater> updater_;
};

TEST_F(UpdaterTest, aNewerSignedReleaseBecomesPendingAndIsAnnounced) {
  serve("0.1.2");
  updater().check_for_update(false);

  // A background check shows only the final restart text, never the checking text.
  EXPECT_EQ(item->all(), std::vector<std::string>{"Restart to Update to 0.1.2"});
  ASSERT_EQ(events.sent.size(), 1u);
  EXPECT_EQ(events.sent[0].name, "lirra://update-ready");
  EXPECT_EQ(events.sent[0].payload, Json("0.1.2"));
  EXPECT_EQ(events.sent[0].target, std::nullopt);
  const auto pending_update = state.pending_update.get();
  ASSERT_TRUE(pending_update);
  // The kept installer is exactly the downloaded archive, and its description carries the
  // manifest's version.
  EXPECT_EQ(pending_update->installer, bytes_of(fixture("release.bin")));
  EXPECT_EQ(pending_update->description["version"], "0.1.2");
  // Exactly two requests: the manifest as JSON, then the archive as binary, each with its own
  // Accept type.
  ASSERT_EQ(https.requests.size(), 2u);
  EXPECT_EQ(https.requests[0].url, kEndpoint);
  EXPECT_EQ(https.requests[0].accept, "application/json");
  EXPECT_EQ(https.requests[1].url, kArchiveUrl);
  EXPECT_EQ(https.requests[1].accept, "application/octet-stream");
  // The running flag is cleared once the check finishes, so a later check is not blocked.
  EXPECT_FALSE(state.update_check_running);
}

TEST_F(UpdaterTest, anInteractiveCheckSaysItIsChecking) {
  serve("0.1.2");
  updater().check_for_update(true);
  // An interactive check shows its checking text first, then the final text.
  EXPECT_EQ(item->all(), (std::vector<std::string>{"Checking for Updates", "Restart to Update to 0.1.2"}));
}

TEST_F(UpdaterTest, theLegacyAlgorithmAndABase64SignatureAreAcceptedToo) {
  const std::string legacy = fixture("legacy.minisig");
  // The signature is the base64 of the legacy file, exercising both acceptance paths at once.
  serve("0.1.2", fixture("release.bin"), base64_encode(bytes_of(legacy)));
  updater().check_for_update(false);
  EXPECT_TRUE(pending());
}

struct NoUpdateCase {
  const char* name;
  // Fills the fake server for one way of finding no usable update.
  std::function<void(FakeHttps&)> serve;
};

class NoUpdate : public UpdaterTest, public ::testing::WithParamInterface<NoUpdateCase> {};

TEST_P(NoUpdate, anInteractiveCheckShowsUpToDateForFourSeconds) {
  GetParam().serve(https);
  updater().check_for_update(true);
  EXPECT_EQ(item->all(), (std::vector<std::string>{"Checking for Updates", "Lirra Is Up to Date", "Check for Updates"}));
  // The up-to-date text is held by one four-second clock wait before the item returns to its
  // normal text; FakeClock returns at once.
  EXPECT_EQ(clock.waits, std::vector<std::chrono::milliseconds>{4s});
  EXPECT_FALSE(pending());
  EXPECT_TRUE(events.sent.empty());
  EXPECT_FALSE(state.update_check_running);
  // No case may reach the archive download.
  for (const auto& request : https.requests) EXPECT_NE(request.url, kArchiveUrl) << "no download without an update";
}

TEST_P(NoUpdate, aBackgroundCheckOnlyResetsTheText) {
  GetParam().serve(https);
  updater().check_for_update(false);
  EXPECT_EQ(item->all(), std::vector<std::string>{"Check for Updates"});
  // A background check makes no wait, so the loop is never held up by the up-to-date text.
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_FALSE(pending());
}

const std::string kSignature = fixture("prehashed.minisig");

// A failed request, a server error or a manifest that does not parse all count as no update, and
// an interactive check still reports up to date. A pre-release of 0.1.1 ranks below 0.1.1.
INSTANTIATE_TEST_SUITE_P(
    Table, NoUpdate,
    ::testing::Values(
        NoUpdateCase{"sameVersion", [](FakeHttps& h) { h.answer(kEndpoint, 200, manifest("0.1.1", kSignature)); }},
        NoUpdateCase{"olderVersion", [](FakeHttps& h) { h.answer(kEndpoint, 200, manifest("0.1.0", kSignature)); }},
        NoUpdateCase{"preReleaseOfCurrent",
                     [](FakeHttps& h) { h.answer(kEndpoint, 200, manifest("0.1.1-rc.1", kSignature)); }},
        NoUpdateCase{"unreachable", [](FakeHttps&) {}},
        NoUpdateCase{"serverError", [](FakeHttps& h) { h.answer(kEndpoint, 500, manifest("0.1.2", kSignature)); }},
        NoUpdateCase{"notJson", [](FakeHttps& h) { h.answer(kEndpoint, 200, "<html>"); }},
        NoUpdateCase{"noSignature",
                     [](FakeHttps& h) {
                       h.answer(kEndpoint, 200, R"({"version":"0.1.2","url":"https://updates.example/a"})");
                     }},
        NoUpdateCase{"badPubDate",
                     [](FakeHttps& h) {
                       h.answer(kEndpoint, 200,
                                R"({"version":"0.1.2","pub_date":"soon","url":"https://updates.example/a","signature":"S"})");
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadDownloadCase {
  const char* name;
  std::function<void(UpdaterTest&, FakeHttps&)> serve;
};

class BadDownload : public UpdaterTest, public ::testing::WithParamInterface<BadDownloadCase> {
 public:
  void serve_release(const std::string& archive, const std::string& signature) { serve("0.1.2", archive, signature); }
};

TEST_P(BadDownload, isNeverKeptAndNothingIsSaid) {
  GetParam().serve(*this, https);
  updater().check_for_update(true);
  // Unlike the no-update cases, a failed download or verification shows no up-to-date text and
  // makes no wait: the text goes straight back.
  EXPECT_EQ(item->all(), (std::vector<std::string>{"Checking for Updates", "Check for Updates"}));
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_FALSE(pending());
  EXPECT_TRUE(events.sent.empty());
  EXPECT_FALSE(state.update_check_running);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadDownload,
    ::testing::Values(
        BadDownloadCase{"tamperedByte",
                        [](UpdaterTest&, FakeHttps& h) {
                          std::string archive = fixture("release.bin");
                          // Flips the lowest bit of one archive byte so the signature no longer
                          // matches.
                          archive[3] ^= 1;
                          h.answer(kEndpoint, 200, manifest("0.1.2", kSignature));
                          h.answer(kArchiveUrl, 200, archive);
                        }},
        BadDownloadCase{"otherKey",
                        [](UpdaterTest&, FakeHttps& h) {
                          // The manifest carries a signature made by the other key, well formed
                          // but not valid for the release key.
                          h.answer(kEndpoint, 200, manifest("0.1.2", fixture("other-key.minisig")));
                          h.answer(kArchiveUrl, 200, fixture("release.bin"));
                        }},
        BadDownloadCase{"notFound",
                        [](UpdaterTest&, FakeHttps& h) {
                          h.answer(kEndpoint, 200, manifest("0.1.2", kSignature));
                          // A 404 reply must be refused even though it carries the right bytes.
                          h.answer(kArchiveUrl, 404, fixture("release.bin"));
                        }},
        BadDownloadCase{"unreachable",
                        [](UpdaterTest&, FakeHttps& h) { h.answer(kEndpoint, 200, manifest("0.1.2", kSignature)); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdaterTest, withoutAUsableKeyNothingIsEverKept) {
  // Set before updater() builds the Updater, which takes the key from its settings.
  key_setting = "not a key";
  serve("0.1.2");
  updater().check_for_update(false);
  EXPECT_FALSE(pending());
  EXPECT_TRUE(events.sent.empty());
}

TEST_F(UpdaterTest, anEndpointThatIsNotHttpsIsNeverAsked) {
  // A separate Updater with a plain http endpoint: no request is made and only the normal text is
  // set.
  UpdaterSettings settings{"http://updates.example/latest.json", key_setting, "0.1.1", {"linux-x86_64"}};
  Updater plain(settings, UpdaterParts{state, events, https, installer, clock, [] {}});
  plain.check_for_update(false);
  EXPECT_TRUE(https.requests.empty());
  EXPECT_EQ(item->all(), std::vector<std::string>{"Check for Updates"});
}

TEST_F(UpdaterTest, aPendingUpdateStopsFurtherChecksWithoutAnyChange) {
  serve("0.1.2");
  updater().check_for_update(false);
  // The server now offers 0.1.3, yet the checks below must not even ask.
  serve("0.1.3");
  const auto requests = https.requests.size();
  updater().check_for_update(true);
  updater().check_for_update(false);
  // With an update pending, interactive and background checks both return without a request and
  // without touching the tray text.
  EXPECT_EQ(https.requests.size(), requests);
  EXPECT_EQ(item->all(), std::vector<std::string>{"Restart to Update to 0.1.2"});
  EXPECT_EQ(state.pending_update.get()->description["version"], "0.1.2");
}

TEST_F(UpdaterTest, aSecondCheckWhileOneRunsDoesNothing) {
  serve("0.1.1");
  // Closing the gate makes the first check block inside get.
  https.gate_open = false;
  std::thread first([this] { updater().check_for_update(true); });
  {
    std::unique_lock lock(https.mutex);
    // Waits until the first check has sent its request, so the second check surely starts while
    // the first is still running.
    https.changed.wait(lock, [this] { return !https.requests.empty(); });
  }
  updater().check_for_update(true);  // returns at once: the first is still asking
  EXPECT_EQ(https.request_count(), 1u);
  {
    // The gate is opened under the mutex so the blocked get sees the change when notified.
    std::lock_guard lock(https.mutex);
    https.gate_open = true;
  }
  https.changed.notify_all();
  first.join();
  // Still one request: the second check did not queue another for later.
  EXPECT_EQ(https.requests.size(), 1u);
  EXPECT_EQ(item->all(), (std::vector<std::string>{"Checking for Updates", "Lirra Is Up to Date", "Check for Updates"}));
}

TEST_F(UpdaterTest, withoutATrayTheUpdateStillBecomesPending) {
  // No tray item is registered; the check must not depend on one.
  state.update_item.set(nullptr);
  serve("0.1.2");
  updater().check_for_update(true);
  EXPECT_TRUE(pending());
  // The announcement is still sent without a tray.
  EXPECT_EQ(events.sent.size(), 1u);
}

TEST_F(UpdaterTest, installingHandsTheVerifiedArchiveOverAndEndsTheProgram) {
  serve("0.1.2");
  updater().check_for_update(false);
  // Hands over the pending archive, calls the exit callback once and clears the pending update.
  updater().install_pending_update();
  ASSERT_EQ(installer.installs.size(), 1u);
  EXPECT_EQ(installer.installs[0].first, bytes_of(fixture("release.bin")));
  EXPECT_EQ(installer.installs[0].second, "0.1.2");
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(pending());
}

TEST_F(UpdaterTest, aFailedInstallKeepsTheProgramAndTheTextAndTheNextChoiceChecksAgain) {
  serve("0.1.2");
  // Set before the install so install_and_start reports failure.
  installer.failure = "no room";
  updater().check_for_update(false);
  updater().install_pending_update();
  EXPECT_EQ(exits, 0);
  // After a failed install the pending update is gone, yet the tray text still offers the restart.
  EXPECT_FALSE(pending());
  EXPECT_EQ(item->all(), std::vector<std::string>{"Restart to Update to 0.1.2"});

  updater().update_item_chosen();  // nothing pending: an interactive check
  updater_.reset();                // waits for it
  EXPECT_EQ(item->all(), (std::vector<std::string>{"Restart to Update to 0.1.2", "Checking for Updates",
                                                   "Restart to Update to 0.1.2"}));
  // The interactive check downloads again and makes 0.1.2 pending once more.
  EXPECT_TRUE(pending());
}

TEST_F(UpdaterTest, aPendingArchiveThatNoLongerVerifiesIsDroppedUninstalled) {
  serve("0.1.2");
  updater().check_for_update(false);
  // Corrupts the kept archive in place through the state, after it passed verification at download
  // time.
  state.pending_update.with([](auto& slot) { slot->installer[0] ^= 1; });
  // The install verifies again first, so the corrupted archive is dropped without reaching the
  // installer or ending the program.
  updater().install_pending_update();
  EXPECT_TRUE(installer.installs.empty());
  EXPECT_EQ(exits, 0);
  EXPECT_FALSE(pending());
}

TEST_F(UpdaterTest, restartToUpdateWithNothingPendingChangesNothing) {
  // Unlike update_item_chosen, restart_to_update starts no check when nothing is pending.
  updater().restart_to_update();
  // Destroying the Updater lets any work started by the call finish before the checks below.
  updater_.reset();
  EXPECT_TRUE(installer.installs.empty());
  EXPECT_EQ(exits, 0);
  EXPECT_TRUE(item->all().empty());
  EXPECT_TRUE(https.requests.empty());
}

TEST_F(UpdaterTest, theItemInstallsWhenAnUpdateIsPending) {
  serve("0.1.2");
  updater().check_for_update(false);
  updater().update_item_chosen();
  updater_.reset();
  EXPECT_EQ(installer.installs.size(), 1u);
  EXPECT_EQ(exits, 1);
  // Choosing the item with an update pending installs it without asking the server again.
  EXPECT_EQ(https.requests.size(), 2u);
}

TEST_F(UpdaterTest, theLoopWaitsAMinuteThenChecksEverySixHoursWithoutDownloadingTwice) {
  serve("0.1.2");
  clock.waits_left = 3;  // the first minute, then two six-hour waits, then the program closes
  // run_loop blocks until the clock reports that the program is closing.
  updater().run_loop();
  EXPECT_EQ(clock.waits, (std::vector<std::chrono::milliseconds>{60s, 21600s, 21600s, 21600s}));
  // Old versions are tidied once, after the first minute, not on every pass.
  EXPECT_EQ(installer.tidies, 1);
  // Three checks: the first downloads, the two later ones find the update pending.
  EXPECT_EQ(https.requests.size(), 2u);
  EXPECT_EQ(events.sent.size(), 1u);
}

TEST_F(UpdaterTest, theLoopEndsQuietlyWhenTheProgramClosesDuringTheFirstMinute) {
  serve("0.1.2");
  // The very first wait already reports closing.
  clock.waits_left = 0;
  updater().run_loop();
  EXPECT_TRUE(https.requests.empty());
  // Closing during the first minute skips the tidy as well.
  EXPECT_EQ(installer.tidies, 0);
}

TEST_F(UpdaterTest, aCopyThatCannotReplaceItselfNeverRunsTheLoop) {
  // A system package or a copy elsewhere must not start the loop at all.
  for (const auto place : {platform::InstallPlace::SystemPackage, platform::InstallPlace::Elsewhere}) {
    installer.where = place;
    serve("0.1.2");
    updater().start_loop();
    // Resetting makes the next pass build a fresh Updater for the next place.
    updater_.reset();
    EXPECT_TRUE(clock.waits.empty()) << static_cast<int>(place);
    EXPECT_TRUE(https.requests.empty()) << static_cast<int>(place);
  }
}

TEST(UpdatesOffered, onlyAPerUserCopyWithAnHttpsAddress) {
  using enum platform::InstallPlace;
  struct Case {
    const char* endpoint;
    platform::InstallPlace place;
    bool offered;
  };
  // Only an https endpoint on a per-user copy offers updates; an empty endpoint, plain http, a
  // system package or a copy elsewhere do not.
  const Case cases[] = {
      {"https://updates.example/desktop/latest.json", PerUser, true},
      {"", PerUser, false},
      {"http://updates.example/desktop/latest.json", PerUser, false},
      {"https://updates.example/desktop/latest.json", SystemPackage, false},
      {"https://updates.example/desktop/latest.json", Elsewhere, false},
  };
  for (const Case& c : cases) {
    // Every other setting keeps its default; only endpoint and place decide.
    UpdaterSettings settings;
    settings.endpoint = c.endpoint;
    EXPECT_EQ(updates_offered(settings, c.place), c.offered) << c.endpoint << " " << static_cast<int>(c.place);
  }
}

TEST_F(UpdaterTest, stoppingEndsTheClockAndTheNetwork) {
  // stop is passed on to both the clock and the network client, so a running wait and request can
  // both end.
  updater().stop();
  EXPECT_TRUE(clock.stopped);
  EXPECT_TRUE(https.stopped);
}

TEST(UpdaterSettings, theEnvironmentReplacesEndpointAndKey) {
  platform::fake::FakeEnvironment environment;
  // Settings read before any variable is set serve as the built-in values.
  const auto built = updater_settings(&environment);
  environment.variables["LIRRA_UPDATE_ENDPOINT"] = "https://mine.example/desktop/latest.json";
  environment.variables["LIRRA_UPDATE_PUBKEY"] = "KEY";
  const auto replaced = updater_settings(&environment);
  EXPECT_EQ(replaced.endpoint, "https://mine.example/desktop/latest.json");
  EXPECT_EQ(replaced.public_key, "KEY");
  EXPECT_EQ(replaced.current_version, built.current_version);
  // An empty endpoint variable counts as unset, so the built-in endpoint comes back.
  environment.variables["LIRRA_UPDATE_ENDPOINT"] = "";
  EXPECT_EQ(updater_settings(&environment).endpoint, built.endpoint);
}

struct SystemKeys {
  const char* os;
  std::vector<std::string> keys;
};

class UpdaterKeys : public ::testing::TestWithParam<SystemKeys> {};

TEST_P(UpdaterKeys, nameTheInstallersThisSystemCanStart) {
  platform::fake::FakeEnvironment environment;
  // Only the system name varies; the processor stays x86_64 in each expected list.
  environment.os = GetParam().os;
  EXPECT_EQ(updater_settings(&environment).platform_keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdaterKeys,
    ::testing::Values(SystemKeys{"linux", {"linux-x86_64-tar", "linux-x86_64"}},
                      SystemKeys{"windows", {"windows-x86_64-nsis", "windows-x86_64-msi", "windows-x86_64"}}),
    [](const auto& info) { return std::string(info.param.os); });

TEST(UpdaterSettings, withoutAnEnvironmentTheKeysAreLinuxOnes) {
  // With no environment at all, the keys fall back to the Linux ones.
  EXPECT_EQ(updater_settings(nullptr).platform_keys, (std::vector<std::string>{"linux-x86_64-tar", "linux-x86_64"}));
}

}  // namespace
}  // namespace lirra::update
