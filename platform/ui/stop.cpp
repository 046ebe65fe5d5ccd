#include "platform/ui/stop.h"

#include <algorithm>
#include <string>

#include "platform/ui/keys_aside.h"
#include "platform/base/program.h"
#include "platform/base/values.h"
#include "platform/ui/window.h"

namespace plat {
namespace {

constexpr std::string_view kPrompt = "Press Esc to quit program, Enter to continue";
constexpr int kMaxText = kScreenCols - 8;  // frame, two blanks each side, shadow
constexpr uint8_t kBoxAttr = 0x4F, kPromptAttr = 0x4E;

std::function<void(std::string_view)>& stop_handler() {
  static std::function<void(std::string_view)> handler;
  return handler;
}

}  // namespace

void set_stop_handler(std::function<void(std::string_view)> handler) {
  stop_handler() = std::move(handler);
}

void stop(std::string_view message) {
  std::string reason = clip(message).empty() ? std::string("NO REASON GIVEN") : std::string(message);
  if (stop_handler()) {
    stop_handler()(reason);
    return;
  }
  std::string line = "Program Stop  " + reason;
  line.resize(std::min<std::size_t>(line.size(), kMaxText));

  // A red box in the middle of the screen: the two lines, a blank line
  // above, between and below them, inside a double frame with a shadow.
  const int width = std::max<int>(static_cast<int>(line.size()), static_cast<int>(kPrompt.size()));
  const int frame_cols = width + 6, frame_rows = 7;
  Window w((kScreenRows - frame_rows) / 2, (kScreenCols - frame_cols - 2) / 2 + 1, frame_rows + 1,
           frame_cols + 2, kBoxAttr);
  KeysAside keys;
  cursor_off();
  w.box(1, 1, frame_rows, frame_cols, Frame::Double, kBoxAttr);
  w.drop_shadow(1, 1, frame_rows, frame_cols);
  w.text(3, 4, center(line, width));
  w.text(5, 4, center(kPrompt, width), kPromptAttr);
  for (;;) {
    switch (wait_key()) {
      case key::Esc:
      case key::CtrlEsc: halt(1);
      case key::Enter:
      case key::CtrlEnter: return;
      default: break;
    }
  }
}

}  // namespace plat
