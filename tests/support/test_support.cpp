#include "test_support.h"

#include <cstring>

#include "driver/global_var.h"
#include "seeds/kword.h"

void ResetForTest() {
  ResetParameters();
  InstallDefaultSeeds();
  ComputeLength();
  ResolveGapCosts();
  ResolveSubstitutionScores();
  BuildSubstitutionMatrix();
  ComputeFractions();
  if (!gp_automata) AutomataOverlaps(16);
}

std::vector<char> Codes(const std::string &letters) {
  std::vector<char> codes;
  for (char c : letters) {
    const char *p = strchr(lookup, c >= 'a' && c <= 'z' ? c - 32 : c);
    if (p && c) codes.push_back(char(p - lookup));
  }
  return codes;
}
