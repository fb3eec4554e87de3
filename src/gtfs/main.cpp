/*
 * Hands the arguments and standard streams to runcommand, whose result is the exit status.
 */
#include <iostream>

#include "gtfs/commands.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return quaywise::gtfs::runcommand(argc, argv, std::cout, std::cerr);
}
