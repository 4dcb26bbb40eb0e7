/*
 * Checks how unset gap costs and substitution scores are filled from a preset and turned into the
 * matrix. The parameters are globals that resolving overwrites in place, so a reset comes before
 * each set of inputs.
 */
#include "driver/global_var.h"

#include <gtest/gtest.h>

#include "test_support.h"

TEST(Parameters, DefaultPresetMatrix) {
  ResetForTest();
  EXPECT_EQ(gp_cost_match, 3);
  EXPECT_EQ(gp_cost_mismatch, -1);
  EXPECT_EQ(gp_cost_transition, -4);
  EXPECT_EQ(gp_cost_other, -1);
  EXPECT_EQ(gp_cost_gap_opened, 16);
  EXPECT_EQ(gp_cost_gap_continued, 4);
  EXPECT_EQ(gp_cost_max_substitution_matrix, 4);
  // rows A T G C Y S U against columns A T G C Y S U
  const int expected[7][7] = {{-3, 4, 1, 4, 1, 4, 4},  {4, -3, 4, 1, 4, 1, -3}, {1, 4, -3, 4, 1, 4, 4},
                              {4, 1, 4, -3, 4, 1, 1},  {1, 4, 1, 4, -3, 4, 4},  {4, 1, 4, 1, 4, -3, 1},
                              {4, -3, 4, 1, 4, 1, -3}};
  // Entries are costs, the scores with their sign turned: a match scoring 3 costs -3, A against G
  // costs 1, A against T costs 4.
  for (int i = 0; i < 7; i++)
    for (int j = 0; j < 7; j++) EXPECT_EQ(gp_substitution_matrix[i][j], expected[i][j]) << i << "," << j;
  EXPECT_EQ(gp_substitution_matrix[7][7], 1);  // N against N: minus other
}

TEST(Parameters, PresetZeroAndPartialCosts) {
  ResetForTest();
  ResetParameters();
  gp_matrix_preset = 0;
  // Only the match is given; it survives while preset 0 fills the rest.
  gp_cost_match = 2;
  ResolveGapCosts();
  ResolveSubstitutionScores();
  BuildSubstitutionMatrix();
  EXPECT_EQ(gp_cost_match, 2);
  EXPECT_EQ(gp_cost_mismatch, -2);
  EXPECT_EQ(gp_cost_transition, -3);
  EXPECT_EQ(gp_cost_other, -1);
  EXPECT_EQ(gp_cost_gap_opened, 8);
  EXPECT_EQ(gp_cost_gap_continued, 2);
  // The match of 2 set above would give -2.
  EXPECT_EQ(gp_substitution_matrix[6][6], -1);  // U/U uses the preset's match
}

TEST(Parameters, GapCostResolution) {
  struct Case { int open, ext, want_open, want_ext; };
  // Two zeros count as unset; beside a nonzero extension, a zero opening cost stands. Negative
  // costs lose their sign.
  const Case cases[] = {{0, 0, 16, 4}, {0, 5, 0, 5}, {-10, -1, 10, 1}};
  for (const Case &c : cases) {
    ResetParameters();
    gp_cost_gap_opened = c.open;
    gp_cost_gap_continued = c.ext;
    ResolveGapCosts();
    EXPECT_EQ(gp_cost_gap_opened, c.want_open);
    EXPECT_EQ(gp_cost_gap_continued, c.want_ext);
  }
}
