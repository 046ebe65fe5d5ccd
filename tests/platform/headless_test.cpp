// A headless session starts as the program does, whatever the session (or
// test) before it left behind.
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/ui/help.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/speaker.h"
#include "platform/ui/stop.h"
#include "platform/ui/window.h"
#include "support/scripted_keys.h"
#include "support/work_dir.h"

namespace {

namespace key = plat::key;
using plat::HeadlessSession;

int g_rings = 0;
void ring() { ++g_rings; }

TEST(HeadlessSession, ANewSessionFindsNothingTheLastOneLeft) {
  WorkDir dir;
  WorkDir::write("LEFT.HLP", "@TOPIC Main\nleft behind\n");
  // Both outlive the first session: the window so that it is still open when the second starts,
  // and stops because the handler keeps a reference to it.
  std::unique_ptr<plat::Window> left_open;
  std::vector<std::string> stops;
  {
    HeadlessSession first;
    left_open = std::make_unique<plat::Window>(1, 1, 3, 20, 0x17, "Main");
    std::string s = "HELLO";
    left_open->entry_field(1, 1, 8, plat::text_var(s), "", 0x1E, 0x70);
    // Right passes the H and 'a' replaces the E, giving HaLLO. The second session gets the same
    // keys without Ins and must give HaELLO.
    first.keys({key::Ins, key::Right, 'a', key::Enter});  // Ins: overwriting from now on
    plat::accept();
    ASSERT_EQ(s, "HaLLO");
    plat::set_help_file("LEFT.HLP");
    // show_help returns only once a key closes it, so the Esc is queued before the call.
    first.keys({key::Esc});
    plat::show_help("Main");
    plat::put_text(25, 1, "LEFT BEHIND", 0x4F);
    plat::set_cursor(25, 12);
    plat::set_bell(ring);
    plat::set_stop_handler([&stops](std::string_view m) { stops.emplace_back(m); });
    plat::beep();
    plat::set_error(plat::kAccessDenied);
  }
  // The count stays at 1 to the end if the second session's beep no longer reaches ring.
  ASSERT_EQ(g_rings, 1);

  HeadlessSession second;
  EXPECT_EQ(second.row(25, 1, 11), std::string(11, ' '));
  EXPECT_EQ(second.attr(25, 1), 0x07);
  EXPECT_FALSE(plat::screen().cursor_visible);
  EXPECT_EQ(plat::error_code(), 0);
  EXPECT_TRUE(plat::sound_trace().empty());
  EXPECT_EQ(plat::top_window(), nullptr) << "the window left open is forgotten";

  plat::Window w(1, 1, 3, 20, 0x17);
  std::string s = "HELLO";
  w.entry_field(1, 1, 8, plat::text_var(s), "", 0x1E, 0x70);
  second.keys({key::Right, 'a', key::Enter});
  plat::accept();
  EXPECT_EQ(s, "HaELLO") << "entries insert again";

  {
    ScriptedKeys keys{key::Esc};
    plat::show_help("Main");
    ASSERT_EQ(keys.screens().size(), 1u);
    // LEFT.HLP is still in the work directory, so this message means that its name was forgotten,
    // not that the file is missing.
    EXPECT_EQ(keys.screens()[0].text(4, 10, 28), "No help file has been named.");
  }

  plat::beep();
  EXPECT_EQ(g_rings, 1) << "no bell";
  {
    ScriptedKeys keys{key::Enter};
    plat::stop("a stop");
    EXPECT_EQ(keys.left(), 0u) << "the stop box took the key";
  }
  EXPECT_TRUE(stops.empty()) << "the stop box, not the old handler";
  // Closed while the second session lives; otherwise it would be destroyed after second, which was
  // declared later.
  left_open.reset();
}

}  // namespace
