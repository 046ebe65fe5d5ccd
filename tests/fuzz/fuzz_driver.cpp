// A plain driver for a fuzz target where libFuzzer is not at hand: runs the
// target on every file of the corpus directories given, then on -runs=N
// variations of them (bytes changed, inserted or removed, pieces copied from
// one input into another), drawn from -seed=S and at most -max_len=L bytes
// long, stopping early after -max_total_time=T seconds. The flags are
// libFuzzer's, so that one command line serves both.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Input = std::vector<uint8_t>;

struct Options {
  long long runs = 100000;
  uint64_t seed = 1;
  std::size_t max_len = 4096;
  double max_total_time = 0;  // 0: no limit
  std::vector<std::string> dirs;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const std::size_t eq = arg.find('=');
    const std::string_view flag = arg.substr(0, eq);
    const char* value = eq == std::string_view::npos ? "" : argv[i] + eq + 1;
    if (!arg.starts_with("-")) o.dirs.emplace_back(arg);
    else if (flag == "-runs") o.runs = std::atoll(value);
    else if (flag == "-seed") o.seed = std::strtoull(value, nullptr, 10);
    else if (flag == "-max_len") o.max_len = std::strtoull(value, nullptr, 10);
    else if (flag == "-max_total_time") o.max_total_time = std::atof(value);
    else std::fprintf(stderr, "ignoring %s\n", argv[i]);
  }
  return o;
}

std::vector<Input> read_corpus(const std::vector<std::string>& dirs) {
  std::vector<Input> corpus;
  for (const std::string& dir : dirs)
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  corpus.emplace_back();  // and the empty input
  return corpus;
}

// One variation of an input: a few edits of the kinds a fuzzer makes.
Input vary(Input in, const std::vector<Input>& corpus, std::mt19937_64& rng, std::size_t max_len) {
  auto below = [&](std::size_t n) { return n ? static_cast<std::size_t>(rng() % n) : 0; };
  for (int edits = 1 + static_cast<int>(below(4)); edits > 0; --edits) {
    const std::size_t at = below(in.size() + 1);
    switch (below(5)) {
      case 0:  // change a byte
        if (!in.empty()) in[below(in.size())] = static_cast<uint8_t>(rng());
        break;
      case 1:  // insert a byte
        in.insert(in.begin() + at, static_cast<uint8_t>(rng()));
        break;
      case 2:  // remove a run of bytes
        if (!in.empty()) {
          const std::size_t from = below(in.size());
          in.erase(in.begin() + from, in.begin() + from + 1 + below(in.size() - from));
        }
        break;
      case 3: {  // copy a piece of another input in
        const Input& other = corpus[below(corpus.size())];
        if (other.empty()) break;
        const std::size_t from = below(other.size());
        const std::size_t length = 1 + below(other.size() - from);
        in.insert(in.begin() + at, other.begin() + from, other.begin() + from + length);
        break;
      }
      default:  // repeat a piece of itself
        if (!in.empty()) {
          const std::size_t from = below(in.size());
          const Input piece(in.begin() + from, in.begin() + from + 1 + below(in.size() - from));
          in.insert(in.begin() + at, piece.begin(), piece.end());
        }
    }
  }
  if (in.size() > max_len) in.resize(max_len);
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  std::vector<Input> corpus = read_corpus(o.dirs);
  for (const Input& in : corpus) LLVMFuzzerTestOneInput(in.data(), in.size());

  std::mt19937_64 rng(o.seed);
  const auto start = std::chrono::steady_clock::now();
  long long run = 0;
  for (; run < o.runs; ++run) {
    const Input in = vary(corpus[rng() % corpus.size()], corpus, rng, o.max_len);
    LLVMFuzzerTestOneInput(in.data(), in.size());
    // Every sixteenth variation joins the pool, so that edits build on edits.
    if (run % 16 == 0 && corpus.size() < 4096) corpus.push_back(in);
    if (o.max_total_time > 0 && run % 256 == 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > o.max_total_time)
      break;
  }
  std::printf("%lld runs from seed %llu on %zu corpus inputs: every property held\n", run,
              static_cast<unsigned long long>(o.seed), read_corpus(o.dirs).size());
  return 0;
}
