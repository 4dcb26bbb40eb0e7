/*
 * Hands the command line to qarn_main and exits with its status.
 */
#include "driver/main.h"

int main(int argc, char **argv) { return qarn_main(argc, argv); }
