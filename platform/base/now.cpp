/*
 * Reads the local date, the local time and the free memory from the system, and turns the first
 * two into the program's own values.
 */
#include "platform/base/now.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/base/values.h"

namespace plat {

int32_t today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return date_value(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int32_t clock_time() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  // A leap second can give 60, which time_value would turn into 0, so it is held at 59.
  // Nanoseconds become hundredths: 250,000,000 gives 25.
  return time_value(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                    static_cast<int>(ts.tv_nsec / 10000000));
}

int64_t free_memory() {
  constexpr int64_t kCap = 9'999'999;  // the status line has 7 columns for it
  int64_t bytes = -1;
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  int64_t kib;
  std::string unit;
  while (meminfo >> name >> kib >> unit) {
    if (name == "MemAvailable:") {
      bytes = kib * 1024;
      break;
    }
  }
  // Still -1 when no MemAvailable entry was read; free pages serve instead.
  if (bytes < 0) bytes = int64_t{sysconf(_SC_AVPHYS_PAGES)} * sysconf(_SC_PAGESIZE);
  return std::clamp<int64_t>(bytes, 0, kCap);
}

}  // namespace plat
