// Command line: reads the arguments left to right into the parameter set
// (options with their checked values, up to two FASTA file names, each
// opened here once, "-" being standard input, the seed pattern list, the -o
// report stream), owns the usage screen with its block of extensions and the
// version output, and the three input checks the search run makes once the
// whole command line is read. Every error is written in one layout (red
// "** ERROR:" line, the message items, the usage screen) and ends the
// process with status 255.
#ifndef QARN_DRIVER_CMDLINE_H
#define QARN_DRIVER_CMDLINE_H

#include <initializer_list>

// Reads every argument after argv[0]; argv[0] names the program in the -C
// warnings. Returns only when the whole command line was accepted.
void ParseCommandLine(int argc, char **argv);

// The program's name, and the command line last read: the program's name
// and every argument, blank-separated, each control character (a tab, a
// line break) written as a blank.
const char *ProgramName();
const char *CommandLineText();

// Writes the error layout with the items in order, then the usage screen.
[[noreturn]] void CommandLineError(const char *const *items, int nb_items);
[[noreturn]] void CommandLineError(std::initializer_list<const char *> items);

// The version -v writes.
const char *ProgramVersion();

// Writes the usage screen with the current values and exits with status 255.
[[noreturn]] void Usage();

// Checks made by the search run after the command line, each at its place.
void CheckFilesGiven();                        // at least one file argument
void CheckSeedWeight();                        // weight of pattern 0 under 2 x group size
void CheckSelectedRecord(int nb_query_records);  // -S within the query records
// Refuses a chaining bound rho of -1 (too large for the search) in the
// error layout; the mutation rate and QARN_RHO_MAX are named.
[[noreturn]] void Refuse_ChainingBound();

#endif
