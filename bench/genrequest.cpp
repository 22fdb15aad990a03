// Writes the request of a benchmark row, so that a single start can be profiled by hand.
//   bench_request --rows                 the row names and what they ask
//   bench_request ROW DIR                DIR/out.data for that row
//   bench_request --list TYPE COUNT DIR  DIR/out.data of a list selector with COUNT items

#include "requests.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int Write(const std::string &dir, const std::string &bytes) {
  const std::string path = dir + "/out.data";
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f)) {
    std::fprintf(stderr, "bench_request: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--rows" && argc == 2) {
    for (const bench::TRequestRow &row : bench::RequestRows())
      std::printf("%-26s %s\n", row.Name.c_str(), row.Description.c_str());
    return 0;
  }
  if (first == "--list" && argc == 5) {
    const long count = std::atol(argv[3]);
    if (count < 0) return 2;
    return Write(argv[4], bench::ListRequestBytes(argv[2], std::size_t(count)));
  }
  if (argc == 3) {
    const bench::TRequestRow *row = bench::FindRequestRow(first);
    if (!row) {
      std::fprintf(stderr, "bench_request: no row %s (see --rows)\n", first.c_str());
      return 2;
    }
    return Write(argv[2], bench::RequestBytes(*row));
  }
  std::fprintf(stderr, "usage: bench_request --rows | ROW DIR | --list TYPE COUNT DIR\n");
  return 2;
}
