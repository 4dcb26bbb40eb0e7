// One run of qarn-dotplot: command line, FASTA record tables, alignment
// input, picture. Messages go to standard error as "qarn-dotplot: ...".
// Exit status 0 after a picture, 1 on an input or output error, 2 on a
// command-line error.
#ifndef QARN_DOTPLOT_DOTPLOT_H
#define QARN_DOTPLOT_DOTPLOT_H

int DotplotMain(int argc, char **argv);

#endif
