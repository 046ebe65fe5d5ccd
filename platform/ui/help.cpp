// Help topics from a plain text file, shown in a scrollable window.
//
// The help file's format:
//   - A line beginning with "@TOPIC" starts a topic; the rest of the line
//     holds its name, or several names separated by blanks that share one
//     text. Names are at most 8 characters and match regardless of case.
//   - Every following line, up to the next "@TOPIC" line or the end of the
//     file, is the topic's text; empty lines at its end are dropped.
//   - Lines before the first "@TOPIC" line are notes for the file's writer
//     and are never shown.
//   - The text is UTF-8 (a line that is not valid UTF-8 is taken as code
//     page 437); characters outside code page 437 show as '?'. Tabs stop at
//     every 8th column. Lines longer than the window (60 columns) are
//     wrapped at a blank.
#include "platform/ui/help.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/ui/field_state.h"
#include "platform/ui/fresh_state.h"
#include "platform/ui/keys_aside.h"
#include "platform/files/descriptor.h"
#include "platform/terminal/code_page.h"
#include "platform/base/values.h"

namespace plat {
namespace {

// The help window: a double frame with a shadow, text in rows 2..18.
constexpr int kRow = 3, kCol = 8;
constexpr int kFrameRows = 19, kFrameCols = 64;
constexpr int kTextRow = 2, kTextCol = 3, kTextLines = 17, kTextWidth = 60;
constexpr uint8_t kTextAttr = 0x1F, kFrameAttr = 0x1E, kTitleAttr = 0x6E, kKeysAttr = 0x1A;

struct HelpFiles {
  std::string name;
  std::vector<std::string> dirs;
};
HelpFiles& help_files() {
  static HelpFiles files;
  return files;
}

bool g_showing = false;  // a help window is open (F1 inside it does nothing)

// A help file is a few dozen kilobytes of text at most; a file beyond this
// is not one.
constexpr std::size_t kMaxHelpBytes = 1 << 20;

// The contents of the file at path if it can be a help file: a regular file
// of at most kMaxHelpBytes. A FIFO would hold the open (or a read) up for
// ever and a device such as /dev/zero never ends, so the open does not wait
// and anything but a regular file is passed over, as is a file that turns
// out longer than the bound while it is read.
std::optional<std::string> read_if_help_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st = {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uintmax_t>(st.st_size) > kMaxHelpBytes)
    return std::nullopt;
  std::string text(kMaxHelpBytes + 1, '\0');
  std::size_t size = 0;
  while (size < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + size, text.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  if (size > kMaxHelpBytes) return std::nullopt;
  text.resize(size);
  return text;
}

// The contents of the help file, nothing when it is not found.
std::optional<std::string> read_help_file() {
  const HelpFiles& files = help_files();
  if (files.name.empty()) return std::nullopt;
  std::vector<std::string> candidates{files.name};
  if (files.name.find('/') == std::string::npos)
    for (const std::string& dir : files.dirs) candidates.push_back(dir + "/" + files.name);
  for (const std::string& path : candidates)
    if (std::optional<std::string> text = read_if_help_file(path)) return text;
  return std::nullopt;
}

// The code points of a UTF-8 text, nothing when it is not valid UTF-8.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return std::nullopt;
    char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3F);
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// The code page 437 byte of a shape, the symbols of the control range
// (arrows, for one) included; 0 for none.
uint8_t cp437_of(char32_t cp) {
  if (cp < 0x80) return static_cast<uint8_t>(cp);
  if (uint8_t ch = unicode_to_cp437(cp)) return ch;
  for (int ch = 1; ch < 0x20; ++ch)
    if (cp437_to_unicode(static_cast<uint8_t>(ch)) == cp) return static_cast<uint8_t>(ch);
  return 0;
}

// A line of the file as code page 437 text, tabs expanded.
std::string to_cp437(std::string_view line) {
  std::optional<std::vector<char32_t>> decoded = decode_utf8(line);
  std::string out;
  for (char32_t cp : decoded ? *decoded : std::vector<char32_t>(line.begin(), line.end())) {
    if (!decoded) cp &= 0xFF;  // a byte of code page 437
    if (cp == '\t') {
      out.append(8 - out.size() % 8, ' ');
    } else if (cp < 0x20 || cp == 0x7F) {
      out += '?';  // control characters of the file itself
    } else {
      uint8_t ch = decoded ? cp437_of(cp) : static_cast<uint8_t>(cp);
      out += ch ? static_cast<char>(ch) : '?';
    }
  }
  return out;
}

// A line cut into pieces of at most `width` characters, at a blank where
// there is one.
void wrap_into(std::vector<std::string>& out, std::string line, std::size_t width) {
  while (line.size() > width) {
    std::size_t cut = line.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) cut = width;
    out.push_back(clip(line.substr(0, cut)));
    std::size_t next = line.find_first_not_of(' ', cut);
    line = next == std::string::npos ? std::string() : line.substr(next);
  }
  out.push_back(line);
}

bool names_topic(std::string_view heading, std::string_view topic) {
  std::string names = upper(heading.substr(6)) + " ";
  std::string wanted = upper(clip(left(topic)));
  for (std::size_t start = 0; start < names.size();) {
    std::size_t end = names.find(' ', start);
    if (names.substr(start, end - start) == wanted) return true;
    start = end + 1;
  }
  return false;
}

// The lines the help window shows for a topic: its text, or a message.
std::vector<std::string> topic_lines(std::string_view topic) {
  const std::string& name = help_files().name;
  if (name.empty()) return {"No help file has been named."};
  std::optional<std::string> text = read_help_file();
  if (!text)
    return {"The help file " + name + " was not found.", "",
            "It is looked for in the current directory and where", "the program is installed."};
  std::string wanted = clip(left(topic));
  if (wanted.empty()) return {"There is no help for this screen."};

  std::istringstream in(*text);
  std::vector<std::string> lines;
  bool inside = false, found = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("@TOPIC", 0) == 0) {
      if (found) break;
      inside = found = names_topic(line, wanted);
    } else if (inside) {
      wrap_into(lines, to_cp437(line), kTextWidth);
    }
  }
  if (!found) return {"There is no help for \"" + wanted + "\" in " + name + "."};
  while (!lines.empty() && clip(lines.back()).empty()) lines.pop_back();
  return lines;
}

void draw_page(Window& w, const std::vector<std::string>& lines, int top) {
  w.fill(kTextRow, 2, kTextRow + kTextLines - 1, kFrameCols - 1, kTextAttr);
  for (int i = 0; i < kTextLines && top + i < static_cast<int>(lines.size()); ++i)
    w.text(kTextRow + i, kTextCol, lines[static_cast<std::size_t>(top + i)], kTextAttr);
  // Arrows in the right edge tell that more lies above or below.
  bool above = top > 0, below = top + kTextLines < static_cast<int>(lines.size());
  w.text(kTextRow, kFrameCols, std::string(1, above ? '\x18' : '\xBA'), kFrameAttr);
  w.text(kTextRow + kTextLines - 1, kFrameCols, std::string(1, below ? '\x19' : '\xBA'), kFrameAttr);
}

}  // namespace

void set_help_file(std::string_view name) { help_files().name = std::string(name); }

void add_help_dir(std::string_view dir) {
  if (!dir.empty()) help_files().dirs.emplace_back(dir);
}

void reset_help() { help_files() = {}; }

void show_help(std::string_view topic) {
  if (g_showing) return;
  g_showing = true;
  struct Done {
    ~Done() { g_showing = false; }
  } done;
  KeysAside keys;
  const std::vector<std::string> lines = topic_lines(topic);
  const int last_top = std::max(0, static_cast<int>(lines.size()) - kTextLines);

  Window w(kRow, kCol, kFrameRows + 1, kFrameCols + 2, kTextAttr);
  cursor_off();
  w.box(1, 1, kFrameRows, kFrameCols, Frame::Double, kFrameAttr);
  w.drop_shadow(1, 1, kFrameRows, kFrameCols);
  std::string name = clip(left(topic));
  w.text(1, 3, " Help" + (name.empty() ? std::string() : ": " + name) + " ", kTitleAttr);
  w.text(kFrameRows, 3, " [Esc] = Close   \x18 \x19 PgUp PgDn = Scroll ", kKeysAttr);

  int top = 0;
  for (;;) {
    draw_page(w, lines, top);
    switch (wait_key()) {
      case key::Esc:
      case key::Enter: return;
      case key::Up: --top; break;
      case key::Down: ++top; break;
      case key::PgUp: top -= kTextLines; break;
      case key::PgDn: top += kTextLines; break;
      case key::Home:
      case key::CtrlPgUp: top = 0; break;
      case key::End:
      case key::CtrlPgDn: top = last_top; break;
      default: break;
    }
    top = std::clamp(top, 0, last_top);
  }
}

std::string current_topic() {
  Window* w = top_window();
  if (!w) return {};
  if (const FieldState* f = field_of(*w, current_field()); f && !f->help.empty()) return f->help;
  return clip(w->help());
}

bool offer_help() {
  std::string topic = current_topic();
  if (topic.empty() || g_showing) return false;
  show_help(topic);
  return true;
}

}  // namespace plat
