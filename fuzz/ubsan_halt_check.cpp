// Overflows a signed int by one: a fuzz build must stop here (non-zero exit), not log and go on.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  volatile int value = argc > 1 ? std::atoi(argv[1]) : 0;
  const int next = value + 1;
  std::printf("%d\n", next);
  return 0;
}
