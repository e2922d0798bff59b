// The installer step of updates: the release's installer written to a private
// folder and started in passive mode, as the started program itself sees it.
// The test helper stands in for the installer program and for msiexec: with
// LIRRA_HELPER_RECORD set it writes down its command line and ends.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "tests/win32/support/access_list.h"
#include "tests/win32/support/helper_process.h"
// After <windows.h>, which it needs.
#include <shellapi.h>  // CommandLineToArgvW

namespace lirra::platform::win32 {
namespace {

namespace fs = std::filesystem;

Bytes read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An MSI package as far as its first bytes go (an OLE compound file).
Bytes package_bytes() {
  Bytes bytes{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
  return bytes;
}

std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
  return found;
}

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A space in the path, so that only correct quoting gets the file through.
    root_ = fs::temp_directory_path() / "lirra installer test";
    fs::remove_all(root_);
    fs::create_directories(root_);
    record_ = fs::temp_directory_path() / "lirra-installer-record.txt";
    fs::remove(record_);
    SetEnvironmentVariableW(L"LIRRA_HELPER_RECORD", record_.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"LIRRA_HELPER_RECORD", nullptr);
    // The stand-in may still be ending; its file goes once it has.
    for (int i = 0; i < 100; ++i) {
      std::error_code error;
      fs::remove_all(root_, error);
      if (!error) break;
      Sleep(50);
    }
    fs::remove(record_);
  }

  // The arguments the started program received, its own name first.
  std::vector<std::wstring> recorded() {
    for (int i = 0; i < 1000 && !fs::exists(record_); ++i) Sleep(10);
    Sleep(50);
    std::ifstream in(record_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    int count = 0;
    wchar_t** parsed = CommandLineToArgvW(to_wide(text.str()).c_str(), &count);
    std::vector<std::wstring> arguments;
    for (int i = 0; parsed && i < count && !text.str().empty(); ++i) arguments.emplace_back(parsed[i]);
    LocalFree(parsed);
    return arguments;
  }

  // The installer's file must lie alone in a new folder of its own, named
  // unguessably, open to this user alone, and hold exactly the release's bytes.
  void expect_private_copy(const fs::path& file, const Bytes& bytes, const std::wstring& name) {
    const fs::path folder = file.parent_path();
    EXPECT_EQ(folder.parent_path(), root_);
    const std::wstring folder_name = folder.filename().wstring();
    EXPECT_TRUE(folder_name.starts_with(Win32Installer::kFolderPrefix)) << to_utf8(folder_name);
    EXPECT_EQ(folder_name.size(), Win32Installer::kFolderPrefix.size() + 32) << to_utf8(folder_name);
    EXPECT_EQ(file.filename().wstring(), name);
    EXPECT_EQ(testing::allowed(folder), std::vector<std::wstring>{testing::user_sid_text()});
    EXPECT_EQ(entries(folder), std::vector<fs::path>{file});
    EXPECT_TRUE(read_bytes(file) == bytes) << "the written installer differs from the verified bytes";
  }

  fs::path root_;
  fs::path record_;
};

TEST_F(Installer, AnInstallerProgramRunsItselfPassivelyAndRestartsTheProgram) {
  // The helper program's own bytes are the release: started, it records.
  const Bytes program = read_bytes(testing::helper_path());
  ASSERT_GT(program.size(), 2u);
  Win32Installer installer(root_, L"C:\\no\\msiexec.exe");
  ASSERT_EQ(installer.install_and_start(program, "0.1.2"), std::nullopt);
  const auto arguments = recorded();
  ASSERT_EQ(arguments.size(), 3u);
  EXPECT_EQ(arguments[1], L"/P");
  EXPECT_EQ(arguments[2], L"/R");
  expect_private_copy(arguments[0], program, L"lirra-0.1.2-setup.exe");
}

TEST_F(Installer, APackageGoesToMsiexecPassiveWithoutRestartingTheMachine) {
  const Bytes package = package_bytes();
  Win32Installer installer(root_, testing::helper_path().wstring());
  // Characters a file name must not carry become hyphens.
  ASSERT_EQ(installer.install_and_start(package, "0.2.0-rc.1+build/7\\..:x"), std::nullopt);
  const auto arguments = recorded();
  ASSERT_EQ(arguments.size(), 5u);
  EXPECT_EQ(fs::path(arguments[0]), testing::helper_path());
  EXPECT_EQ(arguments[1], L"/i");
  EXPECT_EQ(arguments[3], L"/passive");
  EXPECT_EQ(arguments[4], L"/norestart");
  expect_private_copy(arguments[2], package, L"lirra-0.2.0-rc.1+build-7-..-x.msi");
}

TEST_F(Installer, EveryUpdateGetsAFolderOfItsOwn) {
  Win32Installer installer(root_, testing::helper_path().wstring());
  ASSERT_EQ(installer.install_and_start(package_bytes(), "0.1.2"), std::nullopt);
  const auto first = recorded();
  fs::remove(record_);
  ASSERT_EQ(installer.install_and_start(package_bytes(), "0.1.2"), std::nullopt);
  const auto second = recorded();
  ASSERT_EQ(first.size(), 5u);
  ASSERT_EQ(second.size(), 5u);
  EXPECT_NE(fs::path(first[2]).parent_path(), fs::path(second[2]).parent_path());
}

struct FailureCase {
  const char* name;
  Bytes installer;
  const wchar_t* msiexec;  // nullptr: the helper
};

class InstallerFailure : public Installer, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(InstallerFailure, IsReportedAndLeavesNothingBehind) {
  Win32Installer installer(root_, GetParam().msiexec ? GetParam().msiexec : testing::helper_path().wstring());
  const auto failure = installer.install_and_start(GetParam().installer, "0.1.2");
  ASSERT_TRUE(failure);
  EXPECT_FALSE(failure->empty());
  EXPECT_TRUE(entries(root_).empty());
  Sleep(200);
  EXPECT_FALSE(fs::exists(record_)) << "something was started";
}

INSTANTIATE_TEST_SUITE_P(
    Table, InstallerFailure,
    ::testing::Values(FailureCase{"NeitherProgramNorPackage", {'P', 'K', 3, 4, 0, 0}, nullptr},
                      FailureCase{"Empty", {}, nullptr},
                      FailureCase{"PackageWithoutMsiexec", package_bytes(), L"C:\\no\\such\\msiexec.exe"},
                      // "MZ" and then nothing a loader can run.
                      FailureCase{"ProgramTheSystemCannotRun", {'M', 'Z', 0, 0, 0, 0, 0, 0}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Installer, AMissingTemporaryFolderIsAFailure) {
  Win32Installer installer(root_ / "missing", testing::helper_path().wstring());
  EXPECT_TRUE(installer.install_and_start(package_bytes(), "0.1.2"));
  EXPECT_TRUE(entries(root_).empty());
}

TEST_F(Installer, LeftoverUpdateFoldersGoButNothingElse) {
  const fs::path leftover = root_ / "lirra-update-0123456789abcdef0123456789abcdef";
  const std::vector<fs::path> kept{root_ / "lirra-update-notes", root_ / "lirra-update-0123456789abcdef0123456789abcdeg",
                                   root_ / "other"};
  fs::create_directories(leftover / "inner");
  std::ofstream(leftover / "lirra-0.1.1-setup.exe") << "MZ";
  for (const auto& folder : kept) fs::create_directories(folder);
  std::ofstream(root_ / "lirra-update-00000000000000000000000000000000") << "a file, not a folder";
  Win32Installer(root_, L"C:\\no\\msiexec.exe").forget_old_versions();
  EXPECT_FALSE(fs::exists(leftover));
  for (const auto& folder : kept) EXPECT_TRUE(fs::is_directory(folder)) << folder.string();
  EXPECT_TRUE(fs::exists(root_ / "lirra-update-00000000000000000000000000000000"));
}

TEST(InstallerKind, IsToldByTheFirstBytes) {
  EXPECT_EQ(installer_kind_of(package_bytes()), InstallerKind::Package);
  EXPECT_EQ(installer_kind_of(Bytes{'M', 'Z'}), InstallerKind::Program);
  EXPECT_EQ(installer_kind_of(Bytes{'M'}), std::nullopt);
  EXPECT_EQ(installer_kind_of(Bytes{0xD0, 0xCF, 0x11, 0xE0}), std::nullopt);  // a compound file cut short
  EXPECT_EQ(installer_kind_of(Bytes{0x7f, 'E', 'L', 'F'}), std::nullopt);
}

}  // namespace
}  // namespace lirra::platform::win32
