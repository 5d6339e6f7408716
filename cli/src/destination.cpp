#include "destination.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "files.hpp"

namespace quendle::cli {

namespace {

// The named temporary file that remove_unfinished_output removes: a path kept ready, so that a signal
// handler only has to unlink it.
std::array<char, PATH_MAX> pending_path{};
std::atomic<bool> pending{false};

void register_pending(const std::filesystem::path& path) {
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(remove_unfinished_output); });
  const std::string& text = path.native();
  if (text.size() >= pending_path.size()) return;  // too long to keep: only the destructor removes it
  pending.store(false);
  std::memcpy(pending_path.data(), text.c_str(), text.size() + 1);
  pending.store(true);
}

void clear_pending(const std::filesystem::path& path) noexcept {
  if (pending.load() && path.native() == pending_path.data()) pending.store(false);
}

// SIGINT, SIGTERM and SIGHUP held back while a commit gives the temporary file a name and renames it:
// no handler can end the process between the two and leave the name behind.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

error_chain::Error create_failure(const std::filesystem::path& out, const IoError& error) {
  return error_chain::Error("cannot create output file " + quoted_path(out), to_error_chain(error));
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Where symbolic links from `path` lead: the first name that is not a link (it need not exist).
std::expected<std::filesystem::path, IoError> follow_links(std::filesystem::path path) {
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (hops == 40) return std::unexpected(IoError::from_errno(ELOOP));
    std::array<char, PATH_MAX> link{};
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return std::unexpected(IoError::last_os_error());
    if (static_cast<std::size_t>(n) == link.size()) return std::unexpected(IoError::from_errno(ENAMETOOLONG));
    const std::filesystem::path to(std::string(link.data(), static_cast<std::size_t>(n)));
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
}

// A hidden name beside `target` that nothing has: ".NAME.XXXXXX.tmp" (NAME cut to stay in the length
// limit of a name).
std::filesystem::path hidden_name(const std::filesystem::path& folder, const std::filesystem::path& target) {
  constexpr std::string_view LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<unsigned char, 6> random{};
  if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    // No entropy to be had: the clock and the process tell names apart well enough.
    const auto seed = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ULL ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<unsigned char>(seed >> (8 * i));
  }
  std::string name = "." + target.filename().native().substr(0, 200) + ".";
  for (const unsigned char r : random) name += LETTERS[r % LETTERS.size()];
  name += ".tmp";
  return folder / name;
}

// A new file under a hidden name in `folder`, opened for writing (the mode as a new file gets it).
std::expected<std::pair<OwnedFd, std::filesystem::path>, IoError> create_hidden(const std::filesystem::path& folder,
                                                                                const std::filesystem::path& target) {
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path name = hidden_name(folder, target);
    OwnedFd fd(open_retrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd) return std::pair{std::move(fd), std::move(name)};
    if (errno != EEXIST || attempt == 100) return std::unexpected(IoError::last_os_error());
  }
}

// The replaced file's permission bits, owner and group on the new one; the owner and group only as far
// as the system lets this process give them. Set-user-ID and set-group-ID bits are not carried over.
void keep_attributes(int fd, const struct stat& replaced) {
  struct stat made {};
  if (::fstat(fd, &made) == 0 && (made.st_uid != replaced.st_uid || made.st_gid != replaced.st_gid)) {
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0)
      (void)::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
  }
  (void)::fchmod(fd, replaced.st_mode & 0777);
}

}  // namespace

void remove_unfinished_output() noexcept {
  if (pending.exchange(false)) ::unlink(pending_path.data());
}

Destination::Destination(Mode mode, OwnedFd file, int fd, std::string name)
    : mode_(mode), file_(std::move(file)), fd_(fd), name_(std::move(name)) {}

Destination::Destination(Destination&& other) noexcept
    : mode_(other.mode_),
      file_(std::move(other.file_)),
      fd_(other.fd_),
      name_(std::move(other.name_)),
      target_(std::move(other.target_)),
      folder_(std::move(other.folder_)),
      temporary_(std::move(other.temporary_)),
      in_place_(std::move(other.in_place_)),
      committed_(other.committed_),
      sink_(fd_) {
  // The moved-from value owns nothing to remove any more.
  other.committed_ = true;
}

Destination::~Destination() {
  if (committed_ || mode_ != Mode::Named) return;
  // An unnamed file goes with its descriptor.
  ::unlink(temporary_.c_str());
  clear_pending(temporary_);
}

std::expected<Destination, error_chain::Error> Destination::prepare(const std::optional<std::filesystem::path>& out) {
  if (!out) return Destination(Mode::Direct, OwnedFd(), STDOUT_FILENO, "stdout");
  const auto failed = [&](const IoError& error) { return std::unexpected(create_failure(*out, error)); };

  struct stat st {};
  const bool exists = ::stat(out->c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return failed(IoError::last_os_error());
  if (exists && S_ISDIR(st.st_mode)) return failed(IoError::from_errno(EISDIR));
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe is written as it is, by its own name (/dev/stdout leads to a pipe that has none).
    OwnedFd file(open_retrying(out->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!file) return failed(IoError::last_os_error());
    const int fd = file.get();
    return Destination(Mode::Direct, std::move(file), fd, quoted_path(*out));
  }

  auto target = follow_links(*out);
  if (!target) return failed(target.error());
  // Replacing the file must not get round its protection: it has to be writable as it is.
  if (exists && ::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0) return failed(IoError::last_os_error());
  std::filesystem::path folder = target->parent_path();
  if (folder.empty()) folder = ".";

  Mode mode = Mode::Unnamed;
  std::filesystem::path temporary;
  OwnedFd file(open_retrying(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  // Naming an unnamed file takes its descriptor's entry under /proc.
  if (file) {
    const std::string entry = "/proc/self/fd/" + std::to_string(file.get());
    if (::faccessat(AT_FDCWD, entry.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) file.reset();
  }
  if (!file) {
    // No unnamed files in this file system (or no /proc): a hidden name from the start. Other errors
    // (a missing folder, one that cannot be written) end here too.
    mode = Mode::Named;
    auto hidden = create_hidden(folder, *target);
    if (!hidden) {
      const int err = hidden.error().raw_os_error().value_or(0);
      if (!exists || (err != EACCES && err != EPERM)) return failed(hidden.error());
      // A writable file in a folder that takes no new file: written in place at the commit, from a copy
      // in memory until then.
      OwnedFd in_place(open_retrying(out->c_str(), O_WRONLY | O_CLOEXEC));
      if (!in_place) return failed(IoError::last_os_error());
      OwnedFd copy(::memfd_create("quendle-output", MFD_CLOEXEC));
      if (!copy) return failed(IoError::last_os_error());
      const int fd = copy.get();
      Destination destination(Mode::InPlace, std::move(copy), fd, quoted_path(*out));
      destination.in_place_ = std::move(in_place);
      return destination;
    }
    file = std::move(hidden->first);
    temporary = std::move(hidden->second);
    register_pending(temporary);
  }
  if (exists) keep_attributes(file.get(), st);
  const int fd = file.get();
  Destination destination(mode, std::move(file), fd, quoted_path(*out));
  destination.target_ = std::move(*target);
  destination.folder_ = std::move(folder);
  destination.temporary_ = std::move(temporary);
  return destination;
}

std::expected<void, IoError> Destination::write_all(std::string_view bytes) {
  if (const std::error_code e = sink_.write(bytes)) return std::unexpected(IoError::from_errno(e.value()));
  return {};
}

std::expected<void, IoError> Destination::write_in_place() {
  if (::lseek(fd_, 0, SEEK_SET) != 0 || ::ftruncate(in_place_.get(), 0) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  for (;;) {
    const ssize_t n = ::sendfile(in_place_.get(), fd_, nullptr, 1 << 30);
    if (n == 0) break;
    if (n < 0 && errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
  if (::close(in_place_.release()) != 0 && errno != EINTR) return std::unexpected(IoError::last_os_error());
  return {};
}

std::expected<void, error_chain::Error> Destination::commit(std::string_view write_failure) {
  const auto failure = [this](std::string_view message, const IoError& error) {
    return std::unexpected(error_chain::Error(std::string(message) + name_, to_error_chain(error)));
  };
  switch (mode_) {
    case Mode::Direct: committed_ = true; return {};
    case Mode::InPlace:
      committed_ = true;
      if (auto written = write_in_place(); !written) return failure(write_failure, written.error());
      return {};
    case Mode::Unnamed:
    case Mode::Named: break;
  }
  const EndingSignalsHeld held;
  if (mode_ == Mode::Unnamed) {
    const std::string entry = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0;; ++attempt) {
      temporary_ = hidden_name(folder_, target_);
      if (::linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      if (errno != EEXIST || attempt == 100) {
        temporary_.clear();
        return failure("cannot create output file ", IoError::last_os_error());
      }
    }
    mode_ = Mode::Named;
    register_pending(temporary_);
  }
  // Some file systems report a failed write only when the file is closed: that is the last write.
  if (::close(file_.release()) != 0 && errno != EINTR) return failure(write_failure, IoError::last_os_error());
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return failure("cannot create output file ", IoError::last_os_error());
  }
  committed_ = true;
  clear_pending(temporary_);
  return {};
}

}  // namespace quendle::cli
