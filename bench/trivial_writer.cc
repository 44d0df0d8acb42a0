// The cheapest process that writes a file: the floor for a small compile run as a process.
//
//   trivial_writer OUTPUT
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  std::fputs("a small file\n", out);
  return std::fclose(out) == 0 ? 0 : 1;
}
