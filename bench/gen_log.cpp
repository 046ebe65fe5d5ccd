// Writes a realistic transfer log to stdout: calls to a few dozen BBSs from
// 1990 to 1999 in order of time, each an S line, a few uploads and downloads
// and the H and L lines of the hang-up, with some repeated transfers, some
// lines in lower case and some fields longer than the program stores.
//
//   gen_log [--lines N] [--seed S] [--bbs N] [--dups PCT] [--other PCT]
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

struct Options {
  long long lines = 1000;
  uint64_t seed = 1;
  int bbs = 40;
  double dups = 2;   // percent of lines that repeat an earlier transfer
  double other = 5;  // percent of lines that are no transfer
};

// xorshift64*, seeded through splitmix64 so that any seed gives a good start.
class Random {
 public:
  explicit Random(uint64_t seed) {
    uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    state_ = (z ^ (z >> 31)) | 1;
  }
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  // 0 .. n-1
  uint64_t below(uint64_t n) { return next() % n; }
  long long between(long long lo, long long hi) {
    return lo + static_cast<long long>(below(static_cast<uint64_t>(hi - lo + 1)));
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  bool percent(double p) { return unit() * 100 < p; }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& a) { return a[below(N)]; }

 private:
  uint64_t state_;
};

constexpr std::array<std::string_view, 24> kBbsFirst = {
    "NITE", "DATA", "STAR", "BYTE", "PC", "LINK", "SOFT", "MODEM", "CYBER", "LASER", "EXEC",
    "OMEGA", "BLUE", "SILICON", "MIDNIGHT", "PIRATE", "CAPITAL", "RAINBOW", "THUNDER",
    "ELECTRIC", "IRON", "GOLDEN", "NORTH", "COASTAL"};
constexpr std::array<std::string_view, 14> kBbsSecond = {
    "OWL", "WORLD", "BASE", "LINE", "NET", "PORT", "HOUSE", "CITY", "ZONE", "BOARD",
    "CONNECTION", "EXCHANGE", "GATEWAY", "MACHINE"};
constexpr std::array<std::string_view, 30> kFileStems = {
    "PKZ", "QMODEM", "TELIX", "DOOM", "WOLF3D", "GIFVIEW", "VGAUTIL", "SCAN", "ANSI", "MODPLAY",
    "GAMES", "TAXCALC", "NEWS", "NODELIST", "FIDO", "DESQVIEW", "QEDIT", "LIST", "DIRUTIL",
    "4DOS", "ARJ", "LHA", "BINK", "FRONTDR", "NORTON", "EDITOR", "CHESS", "TETRIS", "FONT", "DRV"};
constexpr std::array<std::string_view, 10> kExtensions = {"ZIP", "ARJ", "LZH", "ARC", "ZOO",
                                                          "EXE", "TXT", "GIF", "PAK", "COM"};
constexpr std::array<std::string_view, 9> kProtocols = {
    "ZMODEM", "ZMODEM", "ZMODEM", "YMODEM-G", "XMODEM-1K", "KERMIT", "YMODEM", "XMODEM", "SEALINK"};
constexpr std::array<std::string_view, 3> kLongProtocols = {
    "ZMODEM-MOBYTURBO", "BIDIRECTIONAL-HSLINK", "YMODEM-BATCH-1K-CRC"};
// Characters per second of the usual modems: 2400, 9600, 14400 and 16800 baud.
constexpr std::array<int, 4> kModemCps = {232, 950, 1650, 1900};

struct Bbs {
  std::string id;
  double weight;
};

// A BBS list where a few boards get most of the calls, some ids in mixed
// case, some longer than the 15 characters the program keeps.
std::vector<Bbs> make_bbs_list(int count, Random& rnd) {
  std::vector<Bbs> list;
  for (int i = 0; i < count; ++i) {
    std::string id(rnd.pick(kBbsFirst));
    if (rnd.percent(8)) id += "-SOFTWARE-";  // an over-long id
    id += rnd.pick(kBbsSecond);
    id += std::to_string(i + 1);
    if (rnd.percent(20))
      for (std::size_t c = 1; c < id.size(); ++c)
        if (id[c] >= 'A' && id[c] <= 'Z') id[c] = static_cast<char>(id[c] - 'A' + 'a');
    list.push_back({id, 1.0 / (i + 1)});
  }
  return list;
}

// The moment of a line: a calendar date and seconds of the day.
struct Moment {
  int year = 1990, month = 1, day = 1;
  int second = 0;

  static int days_in(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = y % 4 == 0;  // enough for 1990..1999
    return m == 2 && leap ? 29 : kDays[m - 1];
  }
  // Moves on by the given seconds, held at the last second of 1999.
  void advance(long long seconds) {
    long long s = second + seconds;
    while (s >= 86400) {
      if (year == 1999 && month == 12 && day == 31) {
        second = 86399;
        return;
      }
      s -= 86400;
      if (++day > days_in(year, month)) {
        day = 1;
        if (++month > 12) {
          month = 1;
          ++year;
        }
      }
    }
    second = static_cast<int>(s);
  }
};

struct Transfer {
  char direction;
  int bbs;
  Moment at;
  std::string file;
  long long size;
  int duration;  // seconds
  long long cps;
  int errors;
  std::string_view protocol;
};

// The output, written in large blocks.
class Writer {
 public:
  ~Writer() { flush(); }
  void put(std::string_view s) { buf_.append(s); }
  void put(char c) { buf_.push_back(c); }
  void two(int n) {
    put(static_cast<char>('0' + n / 10 % 10));
    put(static_cast<char>('0' + n % 10));
  }
  void number(long long n) { put(std::to_string(n)); }
  void date(const Moment& m) {
    two(m.month);
    put('/');
    two(m.day);
    put('/');
    two(m.year % 100);
  }
  void clock(int seconds) {
    two(seconds / 3600);
    put(':');
    two(seconds / 60 % 60);
    put(':');
    two(seconds % 60);
  }
  // A field and the comma after it.
  template <typename T>
  void field(const T& value) {
    if constexpr (std::is_integral_v<T>)
      number(value);
    else
      put(value);
    put(',');
  }
  // Ends the line begun at `start`, lower-casing it first when asked.
  void end_line(std::size_t start, bool lower) {
    if (lower)
      for (std::size_t i = start; i < buf_.size(); ++i)
        if (buf_[i] >= 'A' && buf_[i] <= 'Z') buf_[i] = static_cast<char>(buf_[i] - 'A' + 'a');
    put("\r\n");
    if (buf_.size() > (1u << 20)) flush();
  }
  std::size_t mark() const { return buf_.size(); }
  void flush() {
    std::fwrite(buf_.data(), 1, buf_.size(), stdout);
    buf_.clear();
  }

 private:
  std::string buf_;
};

class Generator {
 public:
  explicit Generator(const Options& opt)
      : opt_(opt), rnd_(opt.seed), bbs_(make_bbs_list(opt.bbs, rnd_)) {
    for (const Bbs& b : bbs_) total_weight_ += b.weight;
    // About twenty lines a day, somewhere in the ten years; a long log fills
    // them all.
    constexpr long long kDecade = 3652;
    long long days = std::clamp(opt.lines / 20, 30LL, kDecade);
    now_.advance(static_cast<long long>(rnd_.below(kDecade - days + 1)) * 86400);
    slot_ = static_cast<double>(days) * 86400 / static_cast<double>(std::max(1LL, opt.lines));
  }

  void run() {
    long long elapsed = 0;
    for (long long n = 0; n < opt_.lines; ++n) {
      if (left_in_call_ == 0) start_call();
      // Each line at a random moment of its own slot of time, so that the
      // log is in order of time and never runs past its last day.
      long long at = static_cast<long long>((static_cast<double>(n) + rnd_.unit()) * slot_);
      at = std::max(at, elapsed + 1);
      now_.advance(at - elapsed);
      elapsed = at;
      double kind = rnd_.unit() * 100;
      if (kind < opt_.other) {
        other_line();
      } else if (!recent_.empty() && kind < opt_.other + opt_.dups) {
        repeat_line();
      } else {
        new_transfer();
        --left_in_call_;
      }
    }
  }

 private:
  void start_call() {
    double r = rnd_.unit() * total_weight_;
    call_bbs_ = 0;
    while (call_bbs_ + 1 < static_cast<int>(bbs_.size()) && r >= bbs_[call_bbs_].weight)
      r -= bbs_[call_bbs_++].weight;
    left_in_call_ = static_cast<int>(rnd_.between(1, 6));
    modem_cps_ = rnd_.pick(kModemCps);
  }

  std::string file_name() {
    std::string stem(rnd_.pick(kFileStems));
    if (rnd_.percent(2)) stem += "-WITH-A-LONG-NAME";  // over 12 characters
    while (stem.size() < 8 && rnd_.percent(70)) stem += static_cast<char>('0' + rnd_.below(10));
    return stem + "." + std::string(rnd_.pick(kExtensions));
  }

  void new_transfer() {
    Transfer t;
    t.direction = rnd_.percent(25) ? 'U' : 'D';
    t.bbs = call_bbs_;
    t.at = now_;
    t.file = file_name();
    // Sizes between 1 KB and 4 MB, small files the most common.
    t.size = static_cast<long long>(1024 * std::exp(rnd_.unit() * 8.3));
    t.cps = std::max(1LL, modem_cps_ + rnd_.between(-modem_cps_ / 5, modem_cps_ / 20));
    t.errors = rnd_.percent(90) ? 0 : static_cast<int>(rnd_.between(1, 12));
    t.duration = static_cast<int>(std::min(86399LL, t.size / t.cps + 1 + t.errors * 3));
    t.protocol = rnd_.percent(1) ? rnd_.pick(kLongProtocols) : rnd_.pick(kProtocols);
    if (recent_.size() < kRecent)
      recent_.push_back(t);
    else
      recent_[rnd_.below(kRecent)] = t;
    write(t);
  }

  // A transfer logged twice; now and then with another size or protocol,
  // which is still the same transfer.
  void repeat_line() {
    Transfer t = recent_[rnd_.below(recent_.size())];
    if (rnd_.percent(25)) {
      t.size += rnd_.between(1, 999);
      t.protocol = rnd_.pick(kProtocols);
    }
    write(t);
  }

  void write(const Transfer& t) {
    std::size_t start = out_.mark();
    out_.put(t.direction);
    out_.put(',');
    out_.field(bbs_[t.bbs].id);
    out_.date(t.at);
    out_.put(',');
    out_.clock(t.at.second);
    out_.put(',');
    out_.field(t.file);
    out_.field(t.size);
    out_.clock(t.duration);
    out_.put(',');
    out_.field(t.cps);
    out_.field(t.errors);
    out_.put(t.protocol);
    out_.end_line(start, rnd_.percent(3));
  }

  void other_line() {
    static constexpr std::array<std::string_view, 6> kKinds = {"S", "H", "L", "E", "R", "Z"};
    std::string_view kind = rnd_.pick(kKinds);
    const std::string& bbs = bbs_[call_bbs_].id;
    std::string text;
    switch (kind[0]) {
      case 'S': text = "Session start, dialing " + bbs; break;
      case 'H': text = "Hangup, carrier dropped by " + bbs; break;
      case 'L': text = "Logoff " + bbs + ", " + std::to_string(rnd_.between(1, 90)) + " min on line"; break;
      case 'E': text = rnd_.percent(50) ? "Error: CRC error, block resent" : "Error: No carrier"; break;
      case 'R': text = "Redial " + std::to_string(rnd_.between(1, 20)) + ", line busy"; break;
      default: text = "Zmodem receive, " + std::to_string(rnd_.between(1, 8)) + " files queued"; break;
    }
    std::size_t start = out_.mark();
    out_.put(kind);
    out_.put(' ');
    out_.date(now_);
    out_.put(' ');
    out_.clock(now_.second);
    out_.put(' ');
    out_.put(text);
    out_.end_line(start, rnd_.percent(3));
  }

  static constexpr std::size_t kRecent = 512;
  Options opt_;
  Random rnd_;
  std::vector<Bbs> bbs_;
  double total_weight_ = 0;
  double slot_ = 1;  // seconds of the log's time span per line
  Moment now_;
  int call_bbs_ = 0;
  int left_in_call_ = 0;
  long long modem_cps_ = 0;
  std::vector<Transfer> recent_;
  Writer out_;
};

[[noreturn]] void usage(int code) {
  std::fprintf(code ? stderr : stdout,
               "usage: gen_log [--lines N] [--seed S] [--bbs N] [--dups PCT] [--other PCT]\n"
               "Writes a transfer log of N lines (default 1000) to standard output.\n");
  std::exit(code);
}

double number_arg(const char* text, double lo, double hi) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v >= lo && v <= hi)) usage(2);
  return v;
}

Options parse(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") usage(0);
    if (i + 1 >= argc) usage(2);
    const char* value = argv[++i];
    if (arg == "--lines")
      opt.lines = static_cast<long long>(number_arg(value, 0, 1e12));
    else if (arg == "--seed")
      opt.seed = static_cast<uint64_t>(number_arg(value, 0, 1e18));
    else if (arg == "--bbs")
      opt.bbs = static_cast<int>(number_arg(value, 1, 100000));
    else if (arg == "--dups")
      opt.dups = number_arg(value, 0, 100);
    else if (arg == "--other")
      opt.other = number_arg(value, 0, 100);
    else
      usage(2);
  }
  return opt;
}

}  // namespace

int main(int argc, char** argv) {
  Generator(parse(argc, argv)).run();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
