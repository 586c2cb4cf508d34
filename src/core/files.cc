/*
 * Reads and writes whole files, wraps JSON parsing and finds the program and home folders. Both
 * ways of writing fill an exclusively created temporary file beside the target, flush it and only
 * then give it the target's name, so readers see the old content or the whole new one. PendingFile
 * does this in steps and shares its state with a stop callback; a mutex and two flags there decide
 * whether the stop or the commit wins.
 */
#include "core/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "core/stop_point.h"

namespace zelpan {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("не удалось открыть файл: " + path.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file sets a failure flag on `ss`, not on `in`, so it returns "" instead of throwing.
  if (in.bad()) throw FileError("не удалось прочитать файл: " + path.string());
  return std::move(ss).str();
}

bool has_utf8_bom(std::string_view bytes) {
  return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
         static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF;
}

namespace {

// Keeps the target's folder, because rename() and link() cannot cross file systems. The process id
// and 64 random bits keep writers apart; the generator is per thread and so needs no lock.
std::string temp_name_for(const fs::path& path) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof(suffix), ".%d.%016llx.tmp", static_cast<int>(::getpid()),
                static_cast<unsigned long long>(rng()));
  return path.string() + suffix;
}

}  // namespace

namespace {

// Writes all of `content` to `fd`; false with errno set on failure.
bool write_all(int fd, std::string_view content) {
  std::size_t written = 0;
  while (written < content.size()) {
    // write() may take only part of the bytes, so each round goes on from where the last one
    // stopped; an interrupted call is simply repeated.
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool write_file_atomic(const fs::path& path, std::string_view content, bool replace) {
  const std::string tmp = temp_name_for(path);
  // O_EXCL makes a name that is already taken an error instead of overwriting another writer's
  // file.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw FileError("не удалось создать файл: " + tmp + ": " + std::strerror(errno));
  bool ok = write_all(fd, content);
  // Flushed before the rename, or a crash could leave the final name on a file whose data never
  // reached the disk.
  if (ok && ::fsync(fd) != 0) ok = false;
  const int saved_errno = errno;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    throw FileError("не удалось записать файл: " + path.string() + ": " + std::strerror(saved_errno));
  }
  if (!replace) {
    // link() fails when the target exists, so a file that appeared meanwhile is never replaced.
    const int rc = ::link(tmp.c_str(), path.c_str());
    // Kept before unlink(), which may overwrite errno.
    const int link_errno = errno;
    ::unlink(tmp.c_str());
    if (rc == 0) return true;
    if (link_errno == EEXIST) return false;
    throw FileError("не удалось записать файл: " + path.string() + ": " + std::strerror(link_errno));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int rename_errno = errno;
    ::unlink(tmp.c_str());
    throw FileError("не удалось записать файл: " + path.string() + ": " + std::strerror(rename_errno));
  }
  return true;
}

// What the writer and a stop share: the temporary name and whether it is gone or in place.
struct PendingFile::Shared {
  std::mutex mu;
  std::string temp;
  bool removed = false;
  bool committed = false;

  // REQUIRES: `mu` held.
  void remove() {
    // Makes removal repeatable, and after a commit leaves the temporary name alone, as it is no
    // longer this file's.
    if (removed || committed) return;
    ::unlink(temp.c_str());
    removed = true;
  }
};

PendingFile::PendingFile(fs::path target, std::stop_token stop)
    : target_(std::move(target)), shared_(std::make_shared<Shared>()) {
  shared_->temp = temp_name_for(target_);
  // Checked before open(), so that a stop already asked for creates no file.
  if (stop.stop_requested()) throw Cancelled();
  fd_ = ::open(shared_->temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) throw FileError("не удалось создать файл: " + shared_->temp + ": " + std::strerror(errno));
  const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd_);
  // Without /proc the writer falls back to the temporary name.
  writer_path_ = ::access(by_descriptor.c_str(), F_OK) == 0 ? by_descriptor : shared_->temp;
  // Runs at once, here, when the stop came in the meantime.
  on_stop_ = std::make_unique<std::stop_callback<std::function<void()>>>(
      std::move(stop), std::function<void()>([shared = shared_] {
        // The callback holds its own share of the state and never touches the PendingFile itself.
        // The lock makes it wait for a commit step in progress.
        std::lock_guard<std::mutex> lock(shared->mu);
        shared->remove();
      }));
}

PendingFile::~PendingFile() {
  on_stop_.reset();  // waits for a stop being handled on another thread
  {
    std::lock_guard<std::mutex> lock(shared_->mu);
    // Does nothing after a successful commit.
    shared_->remove();
  }
  if (fd_ >= 0) ::close(fd_);
}

const std::string& PendingFile::temp_path() const { return shared_->temp; }

void PendingFile::write(std::string_view bytes) {
  if (!write_all(fd_, bytes)) {
    throw FileError("не удалось записать файл: " + target_.string() + ": " + std::strerror(errno));
  }
}

void PendingFile::commit(const std::function<void(const std::string& temp_path)>& finish) {
  int sync_fd = -1;
  {
    std::unique_lock<std::mutex> lock(shared_->mu);
    // First of two checks: a stop that came during writing ends the commit before `finish` runs.
    if (shared_->removed) throw Cancelled();
    if (finish) {
      try {
        finish(shared_->temp);
      } catch (...) {
        shared_->remove();
        throw;
      }
    }
    // Opened by name: the finishing step may have put a new file in place of the one written.
    sync_fd = ::open(shared_->temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (sync_fd < 0) {
      const int err = errno;
      shared_->remove();
      throw FileError("не удалось записать файл: " + target_.string() + ": " + std::strerror(err));
    }
  }
  // Flushing may take long on a busy disk; a stop meanwhile removes the name and need not wait for it.
  const bool synced = ::fsync(sync_fd) == 0;
  const int sync_errno = errno;
  ::close(sync_fd);
  std::lock_guard<std::mutex> lock(shared_->mu);
  // The lock was free during the flush, so a stop may have removed the file since the first check.
  // From here to the end the lock is held, and a stop can no longer come between this check and
  // the rename.
  if (shared_->removed) throw Cancelled();
  if (!synced || ::rename(shared_->temp.c_str(), target_.c_str()) != 0) {
    const int err = synced ? errno : sync_errno;
    shared_->remove();
    throw FileError("не удалось записать файл: " + target_.string() + ": " + std::strerror(err));
  }
  // Set under the same lock as the rename, so a later stop or the destructor finds nothing to
  // remove.
  shared_->committed = true;
}

ordered_json parse_json_text(std::string_view bytes) {
  if (has_utf8_bom(bytes)) throw FileError("JSON: недопустимая метка порядка байтов (BOM)");
  try {
    return ordered_json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::exception& e) {
    // Callers need to catch only FileError, not the JSON library's own types.
    throw FileError(std::string("JSON: ") + e.what());
  }
}

ordered_json read_json_file(const fs::path& path) { return parse_json_text(read_file(path)); }

std::string dump_json(const ordered_json& j) {
  // The `replace` handler writes U+FFFD for invalid UTF-8, where the default would throw.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

fs::path get_runtime_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !exe.empty()) return exe.parent_path();
  return fs::current_path(ec);
}

fs::path home_dir() {
  // An empty HOME counts as unset.
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
  return {};
}

}  // namespace zelpan
