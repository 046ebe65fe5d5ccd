// The fuzz targets' assertion: a property that does not hold ends the run at
// once, with the input shown, for libFuzzer or the plain driver to report.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline void fuzz_check(bool holds, const char* what, const uint8_t* data, std::size_t size) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property broken: %s\ninput (%zu bytes):", what, size);
  for (std::size_t i = 0; i < size; ++i) std::fprintf(stderr, " %02x", data[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}
