#include "analyzer/inspector_formatter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "analyzer/block_impact_analyzer.h"
#include "analyzer/impact_tables.h"
#include "analyzer/impact_values.h"
#include "analyzer/inspector_content.h"
#include "core/text.h"

namespace zelpan {

using namespace impact;

namespace {

using AreaKey = std::pair<std::string, std::string>;

bool zero_delta(const FieldDelta& fd) { return fd.delta_num && std::fabs(*fd.delta_num) < 1e-9; }

bool zero_or_none(const std::optional<double>& v) { return !v || *v == 0.0; }

// Display order of block 4: colour, system, then the areas.
int coating_priority(std::string_view label) {
  if (label == LABEL_RAL) return 0;
  if (label == LABEL_COATING_COLOR) return 1;
  if (label == LABEL_COATING_TYPE) return 2;
  if (label == LABEL_AKZ_AREA || label == LABEL_UNPAINTED_AREA) return 3;
  if (label == LABEL_PAINTED_AREA) return 4;
  return 99;
}

std::string_view block_tag(int block_id) {
  const std::string_view tag = block_to_tag(block_id);
  return tag.empty() ? inspector_tag::kBlockHeader : tag;
}

// One shown delta with the tests the visibility rules ask of it.
struct Candidate {
  const FieldDelta* fd;
  std::string name;  // the normalised header
  AreaKey key;
  bool area;
  bool per_item;
  bool total;
};

}  // namespace

std::string_view section_type(const InspectorSection& section) {
  return std::visit([](const auto& s) { return std::decay_t<decltype(s)>::type; }, section);
}

std::string_view InspectorFormatter::revision_status_tag(int w) {
  if (w >= 5) return inspector_tag::kRiskCritical;
  if (w >= 4) return inspector_tag::kRiskHigh;
  if (w >= 3) return inspector_tag::kRiskMedium;
  if (w >= 2) return inspector_tag::kRiskAttention;
  return inspector_tag::kRiskInfo;
}

std::vector<const FieldDelta*> InspectorFormatter::_visible_fields(const BlockResult& blk) {
  const int id = blk.block_id;
  std::vector<Candidate> all;
  all.reserve(blk.fields.size());
  for (const FieldDelta& fd : blk.fields) {
    std::string name = _norm(fd.field);
    const bool per_item = _is_per_item_scope(name);
    const bool total = _is_total_scope(name);
    all.push_back({&fd, std::move(name), BlockImpactAnalyzer::_area_scope_key(fd), BlockImpactAnalyzer::_is_area_fd(fd),
                   per_item, total});
  }

  // A per-piece area column whose total column of the same area is present says the same change twice.
  std::set<AreaKey> total_keys;
  std::set<AreaKey> fire_effective_keys;
  if (id == 4) {
    for (const Candidate& c : all) {
      if (c.total && c.area) total_keys.insert(c.key);
    }
  } else if (id == 5) {
    for (const Candidate& c : all) {
      const FieldDelta& fd = *c.fd;
      if (fd.label == LABEL_FIRE_LIMIT || !fd.delta_num || std::fabs(*fd.delta_num) < 1e-9 || !c.area) continue;
      fire_effective_keys.insert(c.key);
      if (c.total) total_keys.insert(c.key);
    }
  }

  std::vector<const Candidate*> kept;
  for (const Candidate& c : all) {
    const FieldDelta& fd = *c.fd;
    bool drop = false;
    switch (id) {
      case 2:
        drop = fd.label == LABEL_WELD_WEIGHT || fd.label == LABEL_NET_WEIGHT;
        break;
      case 3:
        drop = fd.label == LABEL_LINEAR_WEIGHT;
        break;
      case 4:
        drop = (c.per_item && c.area && total_keys.count(c.key)) || zero_delta(fd) ||
               (fd.label != LABEL_COATING_COLOR && fd.label != LABEL_RAL && fd.label != LABEL_COATING_TYPE &&
                zero_or_none(fd.old_num) && zero_or_none(fd.new_num));
        break;
      case 5:
        if (fd.label != LABEL_FIRE_LIMIT) {
          // Once one area has a change of its own, fields outside the changed areas are noise.
          drop = (c.per_item && total_keys.count(c.key)) ||
                 (!fire_effective_keys.empty() && !fire_effective_keys.count(c.key));
        }
        drop = drop || zero_delta(fd);
        break;
      default:
        break;
    }
    if (!drop) kept.push_back(&c);
  }

  if (id == 4) {
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate* a, const Candidate* b) {
      return std::forward_as_tuple(coating_priority(a->fd->label), a->fd->label, a->name) <
             std::forward_as_tuple(coating_priority(b->fd->label), b->fd->label, b->name);
    });
  }
  std::vector<const FieldDelta*> out;
  out.reserve(kept.size());
  for (const Candidate* c : kept) out.push_back(c->fd);
  return out;
}

std::vector<InspectorSection> InspectorFormatter::format_full(const AnalysisReport& report) const {
  std::vector<InspectorSection> sections;
  const std::pair<std::string, std::string> families = report.profile_family_pair();
  const std::string bar = std::string(_BAR) + " ";

  for (const BlockResult& blk : report.blocks) {
    if (!blk.affected) continue;
    BlockSection s;
    s.block = blk.block_id;
    s.risk = blk.risk_tag;
    s.risk_tag = std::string(risk_to_tag(blk.risk_tag));
    const std::string tag(block_tag(blk.block_id));
    s.title_parts = {{bar, tag},
                     {"Блок " + std::to_string(blk.block_id) + " · " + blk.block_name + "  ", tag},
                     {blk.risk_tag, s.risk_tag}};
    s.conclusion = blk.conclusion;
    s.details = blk.details;

    const std::vector<const FieldDelta*> visible = _visible_fields(blk);
    std::map<std::string, int> label_count;
    for (const FieldDelta* fd : visible) ++label_count[fd->label];
    for (const FieldDelta* fd : visible) {
      s.fields.push_back({_field_label_for_display(*fd, label_count[fd->label] > 1, &families), fd->old_value,
                          fd->new_value, fd->delta_display()});
    }
    sections.emplace_back(std::move(s));
  }

  SummarySection summary;
  summary.risk = report.overall_risk;
  summary.risk_tag = std::string(risk_to_tag(report.overall_risk));
  summary.title_parts = {{bar, summary.risk_tag},
                         {"Заключение  ", std::string(inspector_tag::kSummaryHeader)},
                         {report.overall_risk, summary.risk_tag}};
  summary.text = report.summary;
  sections.emplace_back(std::move(summary));
  return sections;
}

std::vector<InspectorSection> InspectorFormatter::format_revision_summary(const RevisionSummaryReport& report) const {
  std::vector<InspectorSection> sections;
  const std::string status_tag(revision_status_tag(report.overall_risk_weight));

  sections.emplace_back(RevisionHeaderSection{status_tag, report.overall_risk, report.rev01_count, report.rev02_count,
                                              report.rev01_weight_kg, report.rev02_weight_kg});
  sections.emplace_back(RevisionTotalsSection{report.delta_weight_kg, report.delta_qty, report.changed_count,
                                              report.added_count, report.removed_count});
  for (const RevisionBlockSummary& line : report.blocks) {
    if (!line.visible) continue;
    std::optional<std::string> value_tag;
    if (!line.value_text.empty()) {
      if (line.block_id == 2) {
        value_tag =
            std::string(report.delta_weight_kg < 0 ? inspector_tag::kSummaryNegative : inspector_tag::kSummaryPositive);
      } else {
        value_tag = std::string(inspector_tag::kChangedNew);
      }
    }
    sections.emplace_back(
        RevisionBlockSection{line.block_id, line.title, line.count, line.text, line.value_text, std::move(value_tag)});
  }
  sections.emplace_back(RevisionSummarySection{status_tag, report.overall_risk, report.summary});
  return sections;
}

}  // namespace zelpan
