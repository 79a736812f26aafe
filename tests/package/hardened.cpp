// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Built with the native program's compile and link flags, this small
// program holds what the program itself lacks: a stack array whose size is
// known only at run time, which stack clash protection must probe page by
// page, and a fortified copy. The package tests read its machine code with
// hardening-check, so that a flag lost from the build is noticed even while
// the program has no code that shows it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Not inlined, so that its frame is its own.
__attribute__((noinline)) int sum(unsigned long n, const char* text) {
  char buffer[n];  // the run-time size is the point: a variable-length array
  std::snprintf(buffer, n, "%s", text);
  int total = 0;
  for (unsigned long i = 0; i < n && buffer[i]; ++i) total += buffer[i];
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
  if (n == 0 || n > (1UL << 20)) return 2;
  std::printf("%d\n", sum(n, argc > 2 ? argv[2] : "linedraw"));
  return 0;
}
