// Text rendering of an MA in blocks of five 80-column lines: query labels,
// query letters, match markers, subject letters, subject labels. Columns
// are pushed one at a time into process-wide line buffers; the report (main
// thread only) flushes a block when it is full and at each alignment's end.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assembly/tuple.h"
#include "dynprog/prdyn.h"
#include "dynprog/prdyn_internal.h"
#include "driver/global_var.h"

using prdyn::flush;
using prdyn::push;
using prdyn::size_int;

namespace {

constexpr int kColumns = 80;

char line_dpos1[kColumns + 1];  // query position labels
char line_d1[kColumns + 1];     // query letters
char line_op[kColumns + 1];     // markers
char line_d2[kColumns + 1];     // subject letters
char line_dpos2[kColumns + 1];  // subject position labels
int line_pos = 0;               // columns in the current block

// Writes "|pos" at the current column when pos is a multiple of 10 and the
// label fits before column 80; a bar left in the previous column by the
// same position shown again (a gap column) becomes a space.
void Label(char *line, int pos) {
  if (pos % 10 == 0 && size_int(pos) + line_pos <= kColumns - 1) {
    if (line_pos > 0 && line[line_pos - 1] == '|') line[line_pos - 1] = ' ';
    snprintf(line + line_pos, sizeof line_dpos1 - line_pos, "|%i", pos);
  }
  if (line[line_pos] == 0) line[line_pos] = ' ';
}

// A label running past the end of the block disappears whole, with the
// space before it.
void CutLabel(char *line) {
  if (line[line_pos] == 0) return;
  int k = line_pos;
  while (k > 0 && line[k] != ' ') k--;
  line[k] = 0;
}

char Marker(char a, char b) {
  if (a == b) return '|';
  return (a ^ b) == 2 ? '.' : ':';
}

char Letter(char code) { return gp_lookup[code & 15]; }

int QueryPosition(int strand, int index) { return strand ? gp_querysize_chunk - index : index + 1; }

}  // namespace

int prdyn::size_int(int n) {
  long long v = n;
  int digits = v < 0 ? 1 : 0;
  if (v < 0) v = -v;
  do {
    digits++;
    v /= 10;
  } while (v);
  return digits;
}

void prdyn::push(char d1, int pos1, char op, char d2, int pos2) {
  Label(line_dpos1, pos1);
  Label(line_dpos2, pos2);
  line_d1[line_pos] = d1;
  line_op[line_pos] = op;
  line_d2[line_pos] = d2;
  line_pos++;
  if (line_pos == kColumns) flush();
}

void prdyn::flush() {
  if (line_pos <= 0) return;
  CutLabel(line_dpos1);
  CutLabel(line_dpos2);
  char *lines[5] = {line_dpos1, line_d1, line_op, line_d2, line_dpos2};
  FILE *out = ReportStream();
  for (char *line : lines) {
    line[line_pos] = 0;
    fputs(line, out);
    fputc('\n', out);
  }
  fputc('\n', out);
  line_pos = 0;
  for (char *line : lines) memset(line, 0, kColumns + 1);
}

namespace {

// One column of the rendering: letters or '-', their positions (the query's
// on its forward strand), and the marker of a pair.
struct ColumnPusher {
  int strand;
  const char *s1, *s2;
  void operator()(prdyn::Step step, int i, int j) const {
    const int qpos = QueryPosition(strand, i), spos = j + 1;
    if (step == prdyn::kDiagonal)
      push(Letter(s1[i]), qpos, Marker(s1[i], s2[j]), Letter(s2[j]), spos);
    else if (step == prdyn::kRight)
      push(Letter(s1[i]), qpos, ' ', '-', spos);
    else
      push('-', qpos, ' ', Letter(s2[j]), spos);
  }
};

}  // namespace

int display_alignment_SG_noflush(int strand, const char *s1, int p1, int L1, const char *s2, int p2, int L2) {
  prdyn::WalkStretchColumns(s1, p1, L1, s2, p2, L2, "display_alignment_SG_noflush", ColumnPusher{strand, s1, s2});
  return 0;
}

int display_alignment_SG_on_MA(const char *s1, const char *s2, MA *ma) {
  prdyn::WalkColumns(s1, s2, ma, 0, "display_alignment_SG_noflush", ColumnPusher{ma->strand, s1, s2});
  flush();
  return 0;
}
