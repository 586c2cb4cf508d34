// Stopping the three writers of the window's exports (the comparison workbook, the selection workbook and
// the inspector PDF), as closing the window does while one of them runs on its own thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/stop_point.h"
#include "exporter/excel_exporter.h"
#include "exporter/pdf_exporter.h"
#include "exporter/pdf_writer.h"
#include "exporter/selection_workbook.h"
#include "exporter/sheet_model.h"
#include "support/report_scenario.h"
#include "support/selection_scenario.h"
#include "support/synthetic_font.h"
#include "support/temp_dir.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class ExportStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("ZELPAN_PDF_FONT")) saved_font_ = v;
    testing::write_bytes(fonts_ / "font.ttf", testing::simple_font({'A', 0x0416, 0xB7}, {600, 900, 300}));
    ::setenv("ZELPAN_PDF_FONT", (fonts_ / "font.ttf").c_str(), 1);
  }
  void TearDown() override {
    set_stop_point_hook(nullptr);
    if (saved_font_) {
      ::setenv("ZELPAN_PDF_FONT", saved_font_->c_str(), 1);
    } else {
      ::unsetenv("ZELPAN_PDF_FONT");
    }
  }

  testing::TempDir fonts_;
  std::optional<std::string> saved_font_;
};

// Each writer ends with Cancelled when the stop was asked for before it started, and when it is asked for,
// from another thread, while the writer waits at its last checkpoint with its temporary file written: the
// temporary file is gone the moment the stop is asked for, and the earlier file at the target stays as it
// was.
TEST_F(ExportStopTest, AStopEndsEveryWriterAndLeavesTheEarlierFile) {
  const testing::ReportScenario comparison = testing::report_scenario(testing::kAllEntries);
  const testing::SelectionScenario selection = testing::selection_scenario();
  const std::vector<InspectorChunk> chunks = {InspectorChunk::chunk({InspectorSegment("A\n")})};
  struct Writer {
    std::string name;
    std::string_view last_checkpoint;
    std::function<void(const fs::path&, const std::stop_token&)> write;
  };
  const std::vector<Writer> writers = {
      {"comparison workbook", sheet_model::kPackStopPoint,
       [&](const fs::path& path, const std::stop_token& stop) {
         export_compare_results(comparison.result, path,
                                {.meta = comparison.meta,
                                 .block_analyzer = &testing::scenario_analyzer(),
                                 .rev01_items = &comparison.rev01,
                                 .rev02_items = &comparison.rev02,
                                 .stop = stop});
       }},
      {"selection workbook", sheet_model::kPackStopPoint,
       [&](const fs::path& path, const std::stop_token& stop) {
         export_monitor_selection_to_excel(selection.rows, selection.meta, path, stop);
       }},
      {"inspector PDF", pdf_report::kWriteStopPoint,
       [&](const fs::path& path, const std::stop_token& stop) {
         export_inspector_pdf(chunks, path, "Заключение", {}, {}, stop);
       }},
  };
  for (const Writer& w : writers) {
    for (const bool before_start : {true, false}) {
      SCOPED_TRACE(w.name + (before_start ? ", stopped before the start" : ", stopped at the last checkpoint"));
      testing::TempDir dir;
      const fs::path target = dir / "report";
      write_file_atomic(target, "earlier");
      std::stop_source stop;
      if (before_start) stop.request_stop();
      bool held = false;
      set_stop_point_hook([&](std::string_view where, const std::stop_token&) {
        if (where != w.last_checkpoint || stop.stop_requested()) return;
        held = true;
        EXPECT_EQ(entries(dir.path()), 2u);  // the target and the temporary file
        std::thread([&stop] { stop.request_stop(); }).join();
        EXPECT_EQ(entries(dir.path()), 1u);
      });
      EXPECT_THROW(w.write(target, stop.get_token()), Cancelled);
      set_stop_point_hook(nullptr);
      EXPECT_EQ(held, !before_start);
      EXPECT_EQ(entries(dir.path()), 1u);
      EXPECT_EQ(read_file(target), "earlier");
    }
  }
}

}  // namespace
}  // namespace zelpan
