// Speed of the key dialog's live preview: the key statistics and the verdict of a candidate key over two
// loaded revisions, which the dialog recomputes on the event loop after every tick of a field (target:
// under 100 ms per tick for a 100k-row pair).
//
//   key_stats_bench REV01.xlsx REV02.xlsx [--rounds N] [--key FIELD [--key FIELD ...]]
//       Reads both workbooks as the worker's parse task does, then measures the dialog's preview (statistics,
//       verdict and texts) through its model, which keeps each field's values for the opening:
//       1. the preview at opening, with the recommended key;
//       2. for the candidate keys [Марка], [Марка, DP], the recommended key, every common header and the
//          --key list when given: the first preview in a fresh opening (which reads the key's fields) and
//          the best of N more (default 5), that is a tick once the fields are read;
//       3. a fresh opening whose key is cleared and then ticked header by header down the list, as a user
//          would, once without pauses and once with a user's pauses (1 s after opening, 300 ms between
//          ticks) that leave the model's background reading of the headers time to work: the slowest and
//          the mean tick;
//       4. the uncached reference computation (_calc_key_preview_stats) of [Марка, DP], for comparison.
//       Each figure is wall time and, in brackets, the thread's CPU time (steadier on a busy machine).
//
// Two generated 100k-row KM/KMD revisions for it: import_bench --generate-pair REV01.xlsx REV02.xlsx 100000

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "comparator/bom_comparator.h"
#include "core/text.h"
#include "semantics/field_semantics.h"
#include "view/key_choice.h"
#include "view/key_dialog_model.h"
#include "view/key_rules.h"
#include "view/key_statistics.h"
#include "worker/worker_tasks.h"

namespace {

using namespace zelpan;

double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Wall and CPU milliseconds of one call.
struct Timing {
  double wall = 0.0;
  double cpu = 0.0;
};

template <class F>
Timing timed(F&& f) {
  const auto wall0 = std::chrono::steady_clock::now();
  const double cpu0 = cpu_ms();
  f();
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count(),
          cpu_ms() - cpu0};
}

std::string fmt(const Timing& t) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%7.1f ms (%6.1f)", t.wall, t.cpu);
  return buf;
}

struct Revision {
  ItemList items;
  std::vector<std::string> headers;
  std::optional<std::string> profile_id;
};

Revision read_revision(const std::string& path, const char* name, const std::filesystem::path& program_dir) {
  const FastParseResult answer = parse_bom_file_fastpath_task(path, name, std::nullopt, program_dir);
  if (!answer.parsed) throw std::runtime_error(path + ": the parse task read no rows");
  return {answer.parsed->items, answer.parsed->headers, answer.parsed->profile_id};
}

std::string key_name(const std::vector<std::string>& key) {
  if (key.size() > 4) return std::to_string(key.size()) + " fields";
  return "[" + join(key, ", ") + "]";
}

std::string counts(const KeyPreview& p) {
  char buf[160];
  std::snprintf(buf, sizeof(buf), "%s: matched %lld, only %lld/%lld, dup %lld/%lld, empty %lld/%lld",
                p.verdict.level.c_str(), static_cast<long long>(p.stats.matched),
                static_cast<long long>(p.stats.only_rev01), static_cast<long long>(p.stats.only_rev02),
                static_cast<long long>(p.stats.dup_rev01), static_cast<long long>(p.stats.dup_rev02),
                static_cast<long long>(p.stats.empty_rev01), static_cast<long long>(p.stats.empty_rev02));
  return buf;
}

int usage() {
  std::fprintf(stderr, "usage: key_stats_bench REV01.xlsx REV02.xlsx [--rounds N] [--key FIELD ...]\n");
  return 2;
}

int run(const std::string& rev01_path, const std::string& rev02_path, const std::vector<std::string>& given_key,
        int rounds, const std::filesystem::path& program_dir) {
  Revision rev01;
  Revision rev02;
  const Timing read = timed([&] {
    rev01 = read_revision(rev01_path, "Rev01", program_dir);
    rev02 = read_revision(rev02_path, "Rev02", program_dir);
  });
  std::printf("read: %s, %zu and %zu rows\n", fmt(read).c_str(), rev01.items.size(), rev02.items.size());

  const std::vector<std::string> common = compare_common_headers(rev01.headers, rev02.headers);
  const std::string profile_id = comparison_profile_id(rev01.profile_id, rev02.profile_id);
  std::printf("profile %s, %zu common headers\n", profile_id.c_str(), common.size());
  KeyDialogRequest request;
  request.headers = common;
  request.profile_id = profile_id;
  request.default_fields = _recommended_key_fields(profile_id, common);
  BOMComparator comparator;  // the window's: it lives across the dialog's clicks

  {
    KeyDialogModel model(request);
    KeyPreview p;
    const Timing t = timed([&] { p = model.preview(rev01.items, rev02.items); });
    std::printf("opening with %-28s %s  %s\n", key_name(p.fields).c_str(), fmt(t).c_str(), counts(p).c_str());
  }

  // Headers by their names in any spelling (the profile reader gives them in lower case).
  const auto named = [&](std::initializer_list<std::string_view> tokens) {
    std::vector<std::string> key;
    for (std::string_view token : tokens) {
      if (auto header = _header_like(common, {token})) key.push_back(*header);
    }
    return key;
  };
  std::vector<std::vector<std::string>> candidates = {named({"марка"}), named({"марка", "dp"}),
                                                      request.default_fields, common};
  if (!given_key.empty()) candidates.push_back(given_key);
  std::printf("%-28s %-22s %-22s\n", "key", "first tick", "next ticks (best)");
  for (const auto& key : candidates) {
    KeyDialogModel model(request);
    model.apply_key_set(key);
    KeyPreview p;
    const Timing first = timed([&] { p = model.preview(rev01.items, rev02.items); });
    Timing best{1e300, 1e300};
    for (int round = 0; round < rounds; ++round) {
      const Timing t = timed([&] { p = model.preview(rev01.items, rev02.items); });
      best.wall = std::min(best.wall, t.wall);
      best.cpu = std::min(best.cpu, t.cpu);
    }
    std::printf("%-28s %s %s  %s\n", key_name(p.fields).c_str(), fmt(first).c_str(), fmt(best).c_str(),
                counts(p).c_str());
  }

  // A user clearing the proposed key and ticking the headers down the list; with no pause (every tick
  // reads a field not read yet unless the prefetching got there first) and with a user's pauses (a second
  // after the dialog opens, 300 ms between ticks).
  for (const int pause_ms : {0, 300}) {
    KeyDialogModel model(request);
    (void)model.preview(rev01.items, rev02.items);
    if (pause_ms > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
    model.apply_key_set({});
    Timing slowest;
    Timing total;
    std::string slowest_field;
    for (const std::string& header : model.headers()) {
      model.set_selected(header, true);
      const Timing t = timed([&] { (void)model.preview(rev01.items, rev02.items); });
      if (t.wall > slowest.wall) {
        slowest = t;
        slowest_field = header;
      }
      total.wall += t.wall;
      total.cpu += t.cpu;
      if (pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    const double n = std::max<double>(1.0, static_cast<double>(model.headers().size()));
    std::printf("ticking %zu headers one by one, %s: slowest tick %s (adding \"%s\"), mean %.1f ms (%.1f); "
                "target under 100 ms\n",
                model.headers().size(), pause_ms > 0 ? "with a user's pauses" : "without pauses",
                fmt(slowest).c_str(), slowest_field.c_str(), total.wall / n, total.cpu / n);
  }

  KeyPreviewStats reference;
  const Timing uncached =
      timed([&] { reference = _calc_key_preview_stats(comparator, rev01.items, rev02.items, candidates[1]); });
  std::printf("uncached statistics of %s: %s\n", key_name(candidates[1]).c_str(), fmt(uncached).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  std::vector<std::string> given_key;
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (arg == "--key" && i + 1 < argc) {
      given_key.push_back(argv[++i]);
    } else if (arg.starts_with("--")) {
      return usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2 || rounds < 1) return usage();
  // The field-semantics tables live beside the program; the benchmark keeps its own in a temporary folder.
  const std::filesystem::path temp =
      std::filesystem::temp_directory_path() / ("zelpan_key_bench_" + std::to_string(getpid()));
  int code = 1;
  try {
    std::filesystem::create_directories(temp);
    set_field_semantics_dir(temp);
    register_parse_fastpath_task(temp);
    code = run(files[0], files[1], given_key, rounds, temp);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
  }
  std::filesystem::remove_all(temp);
  return code;
}
