/*
 * Installs an update through Sparkle and decides from evidence whether the new or the old bundle
 * is in place. It locks engines out, notes the old configuration and signature, checks Sparkle's
 * version and installer services, writes the pending marker and only then runs Sparkle. Exit 0
 * leads to a check of the new bundle; another status leads to a check of the log and the old
 * bundle. The marker is cleared only after one of these checks passes, so an early return after it
 * is written leaves it in place.
 */
#include "pellan/update_install.h"

#include <utility>

#include "base/text.h"
#include "installer_readiness/installer_readiness.h"
#include "installer_readiness/update_state.h"
#include "pellan/bundle_metadata.h"
#include "pellan/sparkle.h"
#include "pellan/update_config.h"
#include "platform/files.h"

namespace zuvo::pellan {
namespace {

// The lengths catch a slip in the texts, such as the lost trailing space of the prefix, which
// would turn a known failure into one that needs recovery.
static_assert(kSparkleError2001Prefix.size() == 67);
static_assert(kSparkleError4005Line.size() == 179);

// Every wait for Sparkle's installer services ends with its line on standard output.
Status installer_services_absent(const SetupServices& services, const std::string& identifier,
                                 std::ostream& readiness_lines) {
  // Without a way to look the services up their absence is unproven, so this counts as a failure.
  if (!services.bootstrap_namespaces) return mach_bootstrap_unavailable_error();
  auto absent = check_installer_services_absent(identifier, *services.bootstrap_namespaces, services.clock,
                                                readiness_lines);
  // Flushed before the result is returned, so the lines appear for a failure too.
  readiness_lines.flush();
  return absent;
}

std::string log_suffix(const std::filesystem::path& log) { return "Log: " + display_path(log); }

Error outcome_needs_recovery(const platform::ChildExit& exit, const std::filesystem::path& log) {
  return Error("Update outcome needs recovery (exit " + exit_status_text(exit) +
               "); original choices are preserved. Do not delete the pending marker blindly. " + log_suffix(log));
}

// Sparkle said it installed: the new bundle must carry a higher build and verify.
Task<Status> verify_installed_bundle(SystemPrograms programs, std::filesystem::path app, Config old_config) {
  const auto new_config = ZUVO_CO_TRY(read_update_config(app / kUpdateConfigUnderApp));
  // An equal build is refused as well: old 120 and new 120 fail, while 121 goes on to the
  // signature check.
  if (new_config.build.value <= old_config.build.value) {
    co_return Error("Installer returned without a newer activated bundle; preserve logs and pending marker");
  }
  auto verify = app_signature_verifies(std::move(programs), app);
  auto verified = co_await std::move(verify);
  if (!ZUVO_CO_TRY(std::move(verified))) co_return Error("Updated app signature failed verification");
  co_return ok_status();
}

// Sparkle failed: safe only when its log says so and the bundle is as it was.
Task<bool> old_app_verifiably_intact(SystemPrograms programs, std::filesystem::path app, Config old_config,
                                     std::string identity_before, std::filesystem::path log) {
  // A log or configuration that cannot be read gives false, so missing evidence never counts as an
  // intact app.
  if (!sparkle_log_shows_safe_failure(read_install_log(log))) co_return false;
  if (!same_update_config(read_update_config(app / kUpdateConfigUnderApp), old_config)) co_return false;
  auto reread = read_app_signature(std::move(programs), app);
  auto identity_after = co_await std::move(reread);
  co_return same_app_identity(identity_after, identity_before);
}

}  // namespace

Result<std::string> read_install_log(const std::filesystem::path& path) {
  const platform::Fd file = ZUVO_TRY(platform::open_read_only(path));
  // One byte past the limit is asked for, so a log of exactly 16777216 bytes passes and a longer
  // one shows itself by yielding 16777217.
  std::string text = ZUVO_TRY(platform::read_up_to(file.get(), kInstallLogReadLimit + 1));
  if (text.size() > kInstallLogReadLimit) return Error("install log is too large to read", ErrorKind::invalid_input);
  if (!is_valid_utf8(text)) return Error("install log is not valid UTF-8", ErrorKind::invalid_input);
  return text;
}

bool sparkle_log_shows_safe_failure(const Result<std::string>& log_text) {
  if (!log_text.ok()) return false;
  int error_lines = 0;
  bool known_safe = false;
  for (const auto line : split_lines(log_text.value())) {
    if (!line.starts_with("Error:")) continue;
    ++error_lines;
    // Each error line overwrites the verdict, which counts only when there is exactly one: two
    // known lines still give false, and so does a log with none.
    known_safe = line.starts_with(kSparkleError2001Prefix) || line == kSparkleError4005Line;
  }
  return error_lines == 1 && known_safe;
}

Task<Status> install_update(SetupServices services, std::filesystem::path app, std::filesystem::path home,
                            std::ostream& readiness_lines) {
  const Config old_config = ZUVO_CO_TRY(read_update_config(app / kUpdateConfigUnderApp));
  const auto state = ZUVO_CO_TRY(update_state_dir(home, app));
  // Held to the end of the install, whatever its outcome; it also refuses an earlier marker.
  const platform::Fd engines_locked_out = ZUVO_CO_TRY(lock_engines_out_for_install(state));

  auto signature = read_app_signature(services.programs, app);
  auto signed_before = co_await std::move(signature);
  // Taken before Sparkle starts; after a failed install the signature is read again and compared
  // with this one.
  const std::string identity_before = ZUVO_CO_TRY(std::move(signed_before));

  auto version = read_plist_value(services.programs, app / kSparkleInfoPlistUnderApp, "CFBundleShortVersionString");
  auto sparkle_version = co_await std::move(version);
  // Compared as text, so even 2.10.1 is refused.
  if (ZUVO_CO_TRY(std::move(sparkle_version)) != kPinnedSparkleVersion) {
    co_return Error("Installer readiness requires pinned Sparkle 2.10.0; revalidate before upgrading");
  }
  auto identifier_read = read_bundle_identifier(services.programs, app);
  auto identifier_result = co_await std::move(identifier_read);
  const std::string identifier = ZUVO_CO_TRY(std::move(identifier_result));
  ZUVO_CO_TRY(installer_services_absent(services, identifier, readiness_lines));

  // From here the marker blocks every engine start and install until the outcome is verified.
  ZUVO_CO_TRY(write_pending_marker(state, old_config.build.value));
  const KeptFile log = ZUVO_CO_TRY(create_updater_log(state, "install-"));
  auto install = run_sparkle(app, sparkle_install_args(app, old_config.feed_url), log.handle.get());
  auto installed = co_await std::move(install);
  // Only a failed start returns here, with the marker still on disk; a non-zero status goes on to
  // the checks below.
  const platform::ChildExit exit = ZUVO_CO_TRY(std::move(installed));

  // Checked before the exit status is interpreted: while installer services remain, the bundle may
  // still change, whatever the tool returned.
  if (auto absent = installer_services_absent(services, identifier, readiness_lines); !absent.ok()) {
    co_return std::move(absent).error().context("Installer outcome remains pending. " + log_suffix(log.path));
  }

  // A signal leaves `code` empty, and an empty optional does not equal 0.
  if (exit.code == 0) {
    auto verify = verify_installed_bundle(services.programs, app, old_config);
    auto verified = co_await std::move(verify);
    ZUVO_CO_TRY(std::move(verified));
    co_return clear_pending_marker(state);
  }
  // An end by signal goes straight to recovery, without consulting the log.
  if (!exit.code) co_return outcome_needs_recovery(exit, log.path);

  auto intact = old_app_verifiably_intact(services.programs, app, old_config, identity_before, log.path);
  const bool old_app_intact = co_await std::move(intact);
  if (!old_app_intact) co_return outcome_needs_recovery(exit, log.path);
  // The old app has been verified, so the marker can go, yet the update itself is still reported
  // as failed.
  ZUVO_CO_TRY(clear_pending_marker(state));
  co_return Error("Update failed (exit " + exit_status_text(exit) + "); verified old Zuvo remains usable. " +
                  log_suffix(log.path));
}

}  // namespace zuvo::pellan
