// File helpers: whole-file reads, atomic writes (temporary file in the same folder, then rename),
// the UTF-8 byte-order-mark check and JSON files. Every function is safe to call from any thread
// on different paths.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelpan {

using ordered_json = nlohmann::ordered_json;

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole file as bytes; throws FileError when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// True when the bytes begin with the UTF-8 byte-order mark EF BB BF.
bool has_utf8_bom(std::string_view bytes);

// Writes `content` to a temporary file beside `path`, flushes it and renames it into place.
// With `replace` false an existing file at `path` is left alone and the call returns false.
// Throws FileError on failure; the temporary file never survives a failure.
bool write_file_atomic(const std::filesystem::path& path, std::string_view content, bool replace = true);

// A file being written for `target`: made exclusively under a temporary name in the target's folder and
// renamed into place once whole, so that an existing target stays untouched until then. A stop asked for
// on the writer's token before the rename removes the temporary file at once, on the thread that asks (the
// writer may go on writing into it, unseen, through writer_path()), and commit() then fails with Cancelled:
// a process that ends right after the stop leaves nothing behind. Destroyed without a commit, the file is
// removed. The writer's thread; the stop may be asked for from any thread, and then waits at most for a
// commit's finishing step.
class PendingFile {
 public:
  // Throws FileError when the file cannot be made; Cancelled, making none, when the stop was asked for.
  explicit PendingFile(std::filesystem::path target, std::stop_token stop = {});
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& temp_path() const;
  // The path a writer opens this file by: it reaches this same file even once a stop has removed its name
  // ("/proc/self/fd/N"), so that the writer never makes a new file under the removed name.
  const std::string& writer_path() const { return writer_path_; }
  // Appends all of `bytes` to the file. Throws FileError.
  void write(std::string_view bytes);
  // Lets `finish` rework the whole file by its temporary name (a stop waits meanwhile), flushes the file
  // to disk and renames it into place. Throws Cancelled when the stop came first (nothing is left), and
  // FileError when flushing or renaming fails (the file is removed); what `finish` throws passes through,
  // the file removed.
  void commit(const std::function<void(const std::string& temp_path)>& finish = {});

 private:
  struct Shared;
  std::filesystem::path target_;
  std::shared_ptr<Shared> shared_;
  int fd_ = -1;
  std::string writer_path_;
  std::unique_ptr<std::stop_callback<std::function<void()>>> on_stop_;
};

// Parses UTF-8 JSON text. Throws FileError for a byte-order mark or malformed JSON.
ordered_json parse_json_text(std::string_view bytes);

// Reads and parses a JSON file (no byte-order mark allowed). Throws FileError.
ordered_json read_json_file(const std::filesystem::path& path);

// JSON text as the program writes it: two-space indent, UTF-8 raw, LF line ends, no final line end.
std::string dump_json(const ordered_json& j);

// The program folder: the folder of the running executable (links resolved), else the current folder.
std::filesystem::path get_runtime_dir();

// The user's home folder ($HOME, else the password database); empty when unknown.
std::filesystem::path home_dir();

}  // namespace zelpan
