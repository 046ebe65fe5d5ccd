/*
 * Shows help topics in a headless session and checks the screens. The fixture writes a help file
 * and names it; show then queues keys, runs show_help until a key closes the window, and returns
 * one screen for each key, as it stood when that key was read. The screen at index i therefore
 * shows the effect of the keys before it, and the last one still has the help window open. Later
 * tests go on to the search for the file, what is refused as one, and how windows and fields name
 * their topics.
 */
#include "platform/ui/help.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/ui/fresh_state.h"
#include "platform/headless/headless.h"
#include "platform/ui/window.h"
#include "support/child_process.h"
#include "support/scripted_keys.h"
#include "support/work_dir.h"

namespace plat {
namespace {

// The help window's text starts at screen row 4, column 10; 17 lines of 60.
constexpr int kTop = 4, kLeft = 10, kLines = 17, kWidth = 60;

std::string long_topic() {
  std::string text = "@TOPIC Long\n";
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Line ends are mixed, text stands before the first heading, and one heading gives two names to
// its topic, so the tests can look at each of these.
const std::string kHelpFile =
    "Notes for the writer, never shown.\n"
    "@TOPIC Main\r\n"
    "First line of main\r\n"
    "\tTabbed\r\n"
    "\n"
    "@TOPIC FN fsize\n"
    "File name help\n"
    "\n\n" +
    long_topic() +
    "@TOPIC Wrap\n"
    "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn\n"
    "@TOPIC Shapes\n"
    "Arrows \xE2\x86\x91\xE2\x86\x93 and \xE2\x82\xAC\n"  // ↑↓ and a sign not in code page 437
    "\xDA\xC4\xBF\n";                                      // not UTF-8: code page 437 as it is

class HelpTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the work directory is there for the file, and
  // the new session cannot wipe out the name set here.
  HelpTest() {
    WorkDir::write("TALLY.HLP", kHelpFile);
    set_help_file("TALLY.HLP");
  }
  // Shows a topic with these keys; the screens as they stood at each key.
  std::vector<ScreenModel> show(std::string_view topic, std::initializer_list<int> keys) {
    // Without this the new keys would be made while the old object still exists, and the old one's
    // destructor would run after the new one's constructor.
    keys_.reset();
    keys_ = std::make_unique<::ScriptedKeys>(keys);
    show_help(topic);
    EXPECT_EQ(keys_->left(), 0u);
    return keys_->screens();
  }
  static std::string line(const ScreenModel& s, int i) { return s.text(kTop + i - 1, kLeft, kWidth); }
  // For a string of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
  // erased.
  static std::string trimmed(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

  WorkDir dir_;
  HeadlessSession session_;
  std::unique_ptr<::ScriptedKeys> keys_;
};

TEST_F(HelpTest, ShowsTheTopicAndPutsEverythingBack) {
  // A patterned background makes any cell that help fails to put back show up in the comparison
  // below.
  fill(1, 1, 25, 80, 0xB0, 0x70);
  const ScreenModel before = screen();
  alias(key::Down, key::Enter);  // as a form has it
  set_last_key(key::f(1));
  auto seen = show("main", {key::Esc});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(trimmed(line(seen[0], 1)), "First line of main");
  EXPECT_EQ(trimmed(line(seen[0], 2)), "        Tabbed");
  EXPECT_EQ(trimmed(line(seen[0], 3)), "");
  EXPECT_EQ(seen[0].text(3, 8, 20), "╔═ Help: main ══════");
  // The text ends at row 20 and the border is row 21, so row 22 is the first one below the window.
  EXPECT_EQ(seen[0].at(22, 10).attr, 0x07);  // the shadow
  EXPECT_EQ(screen().cells, before.cells);
  EXPECT_EQ(last_key(), key::f(1));
  EXPECT_EQ(aliases(), (AliasList{{key::Down, key::Enter}}));
}

TEST_F(HelpTest, AliasesDoNotActInsideHelp) {
  alias(key::Down, key::Enter);
  auto seen = show("Long", {key::Down, key::Esc});  // Down scrolls, it does not close
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(trimmed(line(seen[1], 1)), "line 2");
}

TEST_F(HelpTest, Scrolls) {
  using namespace key;
  auto seen = show("LONG", {PgDn, End, Up, Home, PgUp, Down, Esc});
  const char* tops[] = {"line 1", "line 18", "line 24", "line 23", "line 1", "line 1", "line 2"};
  ASSERT_EQ(seen.size(), std::size(tops));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(trimmed(line(seen[i], 1)), tops[i]);
  }
  EXPECT_EQ(trimmed(line(seen[2], kLines)), "line 40");
  // Arrows in the right edge show what lies beyond the window.
  EXPECT_EQ(seen[0].text(kTop, 71, 1), "║");
  EXPECT_EQ(seen[0].text(kTop + kLines - 1, 71, 1), "↓");
  EXPECT_EQ(seen[2].text(kTop, 71, 1), "↑");
  EXPECT_EQ(seen[2].text(kTop + kLines - 1, 71, 1), "║");
}

TEST_F(HelpTest, TopicNamesIgnoreCaseAndPadding) {
  for (const char* name : {"FN", "fn      ", "FSize", "FSIZE"}) {
    SCOPED_TRACE(name);
    auto seen = show(name, {key::Esc});
    EXPECT_EQ(trimmed(line(seen[0], 1)), "File name help");
    EXPECT_EQ(trimmed(line(seen[0], 2)), "");
  }
}

TEST_F(HelpTest, MissingTopicOrFileGivesAMessage) {
  EXPECT_EQ(trimmed(line(show("Nope", {key::Esc})[0], 1)),
            "There is no help for \"Nope\" in TALLY.HLP.");
  EXPECT_EQ(trimmed(line(show("", {key::Enter})[0], 1)), "There is no help for this screen.");
  set_help_file("NOFILE.HLP");
  EXPECT_EQ(trimmed(line(show("Main", {key::Esc})[0], 1)), "The help file NOFILE.HLP was not found.");
  set_help_file("");
  EXPECT_EQ(trimmed(line(show("Main", {key::Esc})[0], 1)), "No help file has been named.");
}

TEST_F(HelpTest, TextIsShownInCodePage437AndWrapped) {
  auto shapes = show("Shapes", {key::Esc});
  EXPECT_EQ(trimmed(line(shapes[0], 1)), "Arrows ↑↓ and ?");
  // "Arrows " takes seven cells, so this is the up arrow, held in the cell as code 0x18.
  EXPECT_EQ(shapes[0].at(kTop, kLeft + 7).ch, 0x18);
  EXPECT_EQ(trimmed(line(shapes[0], 2)), "┌─┐");
  auto wrap = show("Wrap", {key::Esc});
  // Twelve words of four letters with eleven blanks make 59 columns; a thirteenth would need 64,
  // more than the 60 there are.
  EXPECT_EQ(trimmed(line(wrap[0], 1)), "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll");
  EXPECT_EQ(trimmed(line(wrap[0], 2)), "mmmm nnnn");
}

TEST_F(HelpTest, LooksInTheCurrentDirectoryFirstThenTheGivenOnes) {
  std::filesystem::create_directory("installed");
  WorkDir::write("installed/OTHER.HLP", "@TOPIC Main\ninstalled copy\n");
  set_help_file("OTHER.HLP");
  add_help_dir(dir_.path() + "/installed");
  EXPECT_EQ(trimmed(line(show("Main", {key::Esc})[0], 1)), "installed copy");
  // The file is not named again after this, so the next show has to search the directories afresh
  // to find the local copy.
  WorkDir::write("OTHER.HLP", "@TOPIC Main\nlocal copy\n");
  EXPECT_EQ(trimmed(line(show("Main", {key::Esc})[0], 1)), "local copy");
}

// Things at the help file's name that are no help file to read.
struct NotAHelpFile {
  const char* what;
  // Returns void because the ASSERT macros used in some of the cases need a function that does.
  std::function<void(const char* name)> make;
};

TEST_F(HelpTest, OnlyARegularFileOfAHelpFilesSizeIsRead) {
  std::filesystem::create_directory("installed");
  WorkDir::write("installed/OTHER.HLP", "@TOPIC Main\ninstalled copy\n");
  const NotAHelpFile cases[] = {
      {"a FIFO, whose open waits for a writer", [](const char* name) { ASSERT_EQ(mkfifo(name, 0644), 0); }},
      {"a link to a device", [](const char* name) { ASSERT_EQ(symlink("/dev/null", name), 0); }},
      {"a directory", [](const char* name) { std::filesystem::create_directory(name); }},
      {"a file longer than any help file",
       [](const char* name) {
         // The start is a valid Main topic, so a reader that ignored the size of 4 MiB would show
         // this text and fail the test.
         WorkDir::write(name, "@TOPIC Main\nhelp at the start of a huge file\n");
         std::filesystem::resize_file(name, 4 << 20);
       }},
  };
  // Whether the help window's first line for Main is `expected`, asked in a
  // child process, so that a help file whose reading never ends fails the
  // test rather than holding it up.
  auto first_line_is = [this](const std::string& expected) {
    ChildProcess child([&](int) {
      return trimmed(line(show("Main", {key::Esc})[0], 1)) == expected ? 0 : 1;
    });
    // Starts as a value other than 0, so that a child that does not end in time is not taken for a
    // match.
    int end = -1;
    if (!child.wait_for(std::chrono::seconds(60), end)) ADD_FAILURE() << "the help window never opened";
    return end == 0;
  };
  for (const NotAHelpFile& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the directory added by the case before; with it still in place, the first check would
    // find the installed copy instead of the message.
    reset_help();
    set_help_file("OTHER.HLP");
    c.make("OTHER.HLP");
    EXPECT_TRUE(first_line_is("The help file OTHER.HLP was not found."));
    // It is passed over for a help file further on.
    add_help_dir(dir_.path() + "/installed");
    EXPECT_TRUE(first_line_is("installed copy"));
    // The next case makes its own thing at this name, and mkfifo and symlink fail where something
    // already exists.
    std::filesystem::remove("OTHER.HLP");
  }
}

TEST_F(HelpTest, F1InFieldInputShowsTheFieldsTopicElseTheWindows) {
  Window w(2, 2, 10, 40, 0x17, "Main");
  std::string a, b;
  w.entry_field(1, 1, 8, text_var(a), "", 0x1E, 0x70);
  int fb = w.entry_field(2, 1, 8, text_var(b), "", 0x1E, 0x70);
  w.field_help(fb, "FN      ");
  // Each accept takes three keys: F1 opens help, Esc closes it, and Enter leaves the field. The
  // screens at indexes 1 and 4, taken at the two Esc keys, are thus the ones that show help.
  keys_ = std::make_unique<::ScriptedKeys>(
      std::initializer_list<int>{key::f(1), key::Esc, key::Enter, key::f(1), key::Esc, key::Enter});
  EXPECT_EQ(accept().field, 1);
  EXPECT_EQ(accept().field, fb);
  const auto& seen = keys_->screens();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(trimmed(line(seen[1], 1)), "First line of main");
  EXPECT_EQ(trimmed(line(seen[4], 1)), "File name help");
  // The topic was given with trailing blanks and comes back without them.
  EXPECT_EQ(current_topic(), "FN");
}

TEST_F(HelpTest, OfferHelpOnlyWhereATopicIsNamed) {
  {
    Window w(2, 2, 10, 40, 0x17, "Main");
    keys_ = std::make_unique<::ScriptedKeys>(std::initializer_list<int>{key::Esc});
    EXPECT_TRUE(offer_help());
    EXPECT_EQ(keys_->left(), 0u);
  }
  // The window with the topic Main closed at the end of the block above, so it cannot lend its
  // topic to this one.
  Window plain(2, 2, 10, 40, 0x17);
  EXPECT_EQ(current_topic(), "");
  EXPECT_FALSE(offer_help());
}

TEST_F(HelpTest, TheProgramsHelpFileHasTheMainTopic) {
  // TALLY_SOURCE_DIR has to be a string literal, since it is joined to the path at compile time.
  set_help_file(TALLY_SOURCE_DIR "/help/TALLY.HLP");
  auto seen = show("Main", {key::Esc});
  EXPECT_EQ(trimmed(line(seen[0], 1)), "The main menu is where every part of Tally starts.");
}

}  // namespace
}  // namespace plat
