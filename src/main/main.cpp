/*
 * Hands the process arguments to `engine_entry` and returns its status.
 */
#include "main/engine_main.h"

int main(int argc, char** argv) { return zuvo::engine_entry(argc, argv); }
