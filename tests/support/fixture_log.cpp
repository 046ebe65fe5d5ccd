/*
 * Builds the log line by line from one seeded generator, keeping each new transfer so that later
 * lines can repeat it exactly.
 */
#include "support/fixture_log.h"

#include <cstdio>
#include <random>
#include <vector>

std::string fixture_log(int lines, uint32_t seed) {
  std::mt19937 random(seed);
  auto below = [&](uint32_t n) { return static_cast<int>(random() % n); };
  const char* kBbs[] = {"NITEOWL", "DataLink", "STARBASE", "THE.BYTE.STOP.BBS.LONG", "pc-land", "EXEC",
                        "OMEGA", "RAINBOW", "THUNDER", "MODEM.CITY", "LASER", "CAPITAL"};
  const char* kProtocols[] = {"ZMODEM", "Ymodem-G", "XMODEM/CRC", "HS/LINK BIDIRECTIONAL", "Kermit"};
  std::vector<std::string> transfers;
  std::string log;
  char line[200];
  for (int i = 0; i < lines; ++i) {
    const int kind = below(100);
    // Of 100 draws, 0 to 5 give another kind of line, 6 to 9 a repeat, the rest a new transfer.
    // While there is nothing to repeat, 6 to 9 make a new one too.
    if (kind < 6) {
      static const char* kOther[] = {"S Connected to BBS", "H Hung up", "L Logged off", "E Error 12", ""};
      log += kOther[below(5)];
    } else if (kind < 10 && !transfers.empty()) {
      log += transfers[static_cast<std::size_t>(below(static_cast<uint32_t>(transfers.size())))];
    } else {
      const int day = i / 7;  // a few transfers a day, 1990 on
      std::snprintf(line, sizeof line, "%c,%s,%02d/%02d/%02d,%02d:%02d:%02d,FILE%05d.%s,%d,00:%02d:%02d,%d,%d,%s",
                    below(3) ? 'D' : (below(2) ? 'U' : 'u'), kBbs[below(12)], day / 28 % 12 + 1, day % 28 + 1,
                    90 + day / 336 % 10, below(24), below(60), below(60), below(40000),
                    below(9) ? "ZIP" : "archive", below(2'000'000), below(30), below(60), 200 + below(3000),
                    below(8) ? 0 : below(5), kProtocols[below(5)]);
      transfers.emplace_back(line);
      log += line;
    }
    log += "\r\n";
  }
  return log;
}
