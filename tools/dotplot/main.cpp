/*
 * Hands the command line to DotplotMain and returns its exit status.
 */
#include "dotplot.h"

int main(int argc, char **argv) { return DotplotMain(argc, argv); }
