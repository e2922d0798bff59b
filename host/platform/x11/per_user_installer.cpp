#include "platform/x11/per_user_installer.h"

#include <QProcess>
#include <QStringList>
#include <unistd.h>

#include <system_error>

#include "core/update/semver.h"

namespace lirra::platform::x11 {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCurrent = "current";
// Inside a version's folder the program is bin/lirra, as in the archive.
const fs::path kProgram = fs::path("bin") / "lirra";
constexpr int kUnpackLimitMs = 120000;

bool is_version_name(const std::string& name) {
  return update::parse_semver(name).has_value() && name.find('/') == std::string::npos;
}

QString text_of(const fs::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

PerUserInstaller::PerUserInstaller(fs::path program) : program_(std::move(program)) {
  version_dir_ = program_.parent_path().parent_path();
  root_ = version_dir_.parent_path();
}

InstallPlace PerUserInstaller::place() const {
  // A system package's files belong to the package manager.
  if (program_.string().rfind("/usr/", 0) == 0) return InstallPlace::SystemPackage;
  std::error_code error;
  const bool linked = fs::is_symlink(root_ / kCurrent, error);
  if (linked && program_.parent_path().filename() == "bin" && is_version_name(version_dir_.filename().string()))
    return InstallPlace::PerUser;
  return InstallPlace::Elsewhere;
}

std::optional<std::string> PerUserInstaller::unpack(const Bytes& archive, const fs::path& into) const {
  // GNU tar refuses members that climb out of the folder; the one top folder
  // of the archive (lirra-<version>/) is dropped.
  QProcess tar;
  tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), QStringLiteral("-"), QStringLiteral("-C"), text_of(into),
                                    QStringLiteral("--strip-components=1"), QStringLiteral("--no-same-owner")});
  if (!tar.waitForStarted()) return "cannot start tar";
  tar.write(reinterpret_cast<const char*>(archive.data()), static_cast<qint64>(archive.size()));
  tar.closeWriteChannel();
  if (!tar.waitForFinished(kUnpackLimitMs)) {
    tar.kill();
    tar.waitForFinished();
    return "tar took too long";
  }
  if (tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
    return "tar failed: " + tar.readAllStandardError().trimmed().toStdString();
  std::error_code error;
  const fs::path program = into / kProgram;
  if (!fs::is_regular_file(program, error) || access(program.c_str(), X_OK) != 0)
    return "the archive holds no program";
  return std::nullopt;
}

std::optional<std::string> PerUserInstaller::switch_current(const std::string& version) const {
  // A new link beside the old one, renamed over it: rename replaces in one step.
  const fs::path link = root_ / (std::string(".current-") + std::to_string(getpid()));
  std::error_code error;
  fs::remove(link, error);
  fs::create_directory_symlink(version, link, error);
  if (error) return "cannot make the link: " + error.message();
  fs::rename(link, root_ / kCurrent, error);
  if (error) {
    fs::remove(link, error);
    return "cannot switch `current`";
  }
  return std::nullopt;
}

std::optional<std::string> PerUserInstaller::start_after_exit(const fs::path& program) const {
  // The new version may only start once this one has ended: until then this
  // process holds the single-instance socket, and a second launch would just
  // hand over to it. A small shell waits for this process to go.
  const QString wait_then_start =
      QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done; exec \"$2\"");
  const bool started = QProcess::startDetached(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"), wait_then_start, QStringLiteral("lirra-update"), QString::number(getpid()), text_of(program)});
  if (!started) return "cannot start the new version";
  return std::nullopt;
}

std::optional<std::string> PerUserInstaller::install_and_start(const Bytes& archive, const std::string& version) {
  if (place() != InstallPlace::PerUser) return "this copy is not a per-user install";
  if (!is_version_name(version)) return "not a version: " + version;
  const fs::path target = root_ / version;
  if (target == version_dir_) return "that version is running";

  const fs::path incoming = root_ / (".incoming-" + version + "-" + std::to_string(getpid()));
  std::error_code error;
  fs::remove_all(incoming, error);
  fs::create_directories(incoming, error);
  if (error) return "cannot make a folder: " + error.message();
  if (auto problem = unpack(archive, incoming)) {
    fs::remove_all(incoming, error);
    return problem;
  }
  // A folder of this version left by an earlier attempt is replaced whole.
  fs::remove_all(target, error);
  fs::rename(incoming, target, error);
  if (error) {
    fs::remove_all(incoming, error);
    return "cannot put the new version in place";
  }
  if (auto problem = switch_current(version)) return problem;
  return start_after_exit(target / kProgram);
}

void PerUserInstaller::forget_old_versions() {
  if (place() != InstallPlace::PerUser) return;
  std::error_code error;
  const fs::path current = fs::read_symlink(root_ / kCurrent, error);
  const std::string running = version_dir_.filename().string();
  // Only the version that `current` names cleans up: one started by hand from
  // an older folder leaves everything as it is.
  if (error || current.filename().string() != running) return;
  for (const auto& entry : fs::directory_iterator(root_, error)) {
    const std::string name = entry.path().filename().string();
    const bool leftover = name.rfind(".incoming-", 0) == 0;
    if (entry.is_symlink(error) || name == running || !(leftover || is_version_name(name))) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

}  // namespace lirra::platform::x11
