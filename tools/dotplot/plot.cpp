#include "plot.h"

namespace {

std::string BaseName(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void FillAxis(Axis &axis, const RecordTable &table, const std::string &file, const char *word) {
  axis.names = table.names;
  axis.lengths = table.lengths;
  axis.offsets = RecordOffsets(table, axis.total);
  if (axis.names.size() == 1) axis.title = axis.names[0];
  else if (!file.empty()) axis.title = BaseName(file);
  else axis.title = word;
}

// One record table for both axes: the query records, then the subject
// records that are not among them; a record keeps the larger of its lengths.
RecordTable MergeTables(const RecordTable &queries, const RecordTable &subjects) {
  RecordTable merged = queries;
  // A fixed copy would make FindOrAddRecord return -1 for a new subject name, and the result is
  // used as an index below.
  merged.fixed = false;
  for (size_t i = 0; i < subjects.names.size(); ++i) {
    int64_t at = FindOrAddRecord(merged, subjects.names[i]);
    // A length from the query FASTA file stands even where the subject table has a larger one.
    bool length_known = queries.fixed && static_cast<size_t>(at) < queries.names.size();
    if (!length_known && subjects.lengths[i] > merged.lengths[at]) merged.lengths[at] = subjects.lengths[i];
  }
  return merged;
}

}  // namespace

bool LooksLikeSelfComparison(const AlignmentSet &set) {
  if (set.alignments.empty()) return false;
  int side = 0;  // +1: forward alignments above the diagonal, -1: below
  for (const Alignment &a : set.alignments) {
    if (set.queries.names[a.query] != set.subjects.names[a.subject]) return false;
    if (a.reverse) continue;
    // A gap-free stretch aligned with itself: two copies of one sequence.
    if (a.gapless && a.s_from == a.q_from && a.s_to == a.q_to) return false;
    // One that starts on the diagonal (a tandem repeat with gaps) lies on
    // neither side.
    int here = a.s_from > a.q_from ? 1 : a.s_from < a.q_from ? -1 : 0;
    if (here == 0) continue;
    if (side != 0 && here != side) return false;
    side = here;
  }
  return true;
}

Plot BuildPlot(const AlignmentSet &set, PlotMode mode, const std::string &query_file,
               const std::string &subject_file) {
  Plot plot;
  plot.self = mode == PlotMode::kSelf || (mode == PlotMode::kAuto && LooksLikeSelfComparison(set));
  if (plot.self) {
    RecordTable merged = MergeTables(set.queries, set.subjects);
    FillAxis(plot.x, merged, query_file.empty() ? subject_file : query_file, "sequence");
    plot.y = plot.x;
    // With queries A, B and subjects B, C the merged axis is A, B, C, so x_record is 0, 1 and
    // y_record is 1, 2.
    for (const std::string &name : set.queries.names) plot.x_record.push_back(merged.index.at(name));
    for (const std::string &name : set.subjects.names) plot.y_record.push_back(merged.index.at(name));
  } else {
    FillAxis(plot.x, set.queries, query_file, "query");
    FillAxis(plot.y, set.subjects, subject_file, "subject");
    for (uint32_t i = 0; i < set.queries.names.size(); ++i) plot.x_record.push_back(i);
    for (uint32_t i = 0; i < set.subjects.names.size(); ++i) plot.y_record.push_back(i);
  }
  for (const Alignment &a : set.alignments) ++(a.reverse ? plot.reverse : plot.forward);
  return plot;
}
