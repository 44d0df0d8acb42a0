// The floor for the payload: read, XOR every byte with the scramble mask, write, through one
// 64 KiB buffer, and optionally fsync the result.
//
//   xor_copy INPUT OUTPUT [--fsync]
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT [--fsync]\n", argv[0]);
    return 2;
  }
  int in = open(argv[1], O_RDONLY);
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0) return 1;
  static uint8_t buffer[64 << 10];
  ssize_t n;
  while ((n = read(in, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < n; ++i) buffer[i] ^= 0x5A;
    if (write(out, buffer, size_t(n)) != n) return 1;
  }
  if (n < 0 || (argc > 3 && std::strcmp(argv[3], "--fsync") == 0 && fsync(out) != 0)) return 1;
  return close(out) == 0 ? 0 : 1;
}
