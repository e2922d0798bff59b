/*
 * Entry point: lirra::run takes the command line and returns the exit status.
 */
#include "shell/run.h"

int main(int argc, char** argv) { return lirra::run(argc, argv); }
