/*
 * Checks how bytes from a terminal become the program's key codes. Each table row pairs input
 * bytes with the keys expected from them, and one parameterized test runs the rows through
 * decode(), which feeds the bytes and then ends the Esc delay. The separate tests at the end keep
 * one decoder alive over several feeds, to check what it holds back between reads and what
 * arbitrary input does to it.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/terminal/keyboard.h"
#include "support/key_codes.h"

namespace {

using plat::kRepaintRequest;
namespace key = plat::key;

// Feeds the bytes, then lets the Esc delay run out.
std::vector<int> decode(std::string_view bytes, bool bs_is_backspace = false) {
  // A new decoder for each call, so a sequence left unfinished by one case cannot colour the next.
  plat::KeyDecoder decoder(bs_is_backspace);
  std::vector<int> out;
  decoder.feed(bytes, out);
  // A trailing Esc may be a key or the start of a sequence; only the end of the delay settles it,
  // so without this call lone_esc would yield nothing.
  decoder.expire(out);
  return out;
}

// An empty keys list means the bytes must be swallowed without a trace. Since bytes is built from
// a literal, one that contains a NUL needs an explicit length or it ends there.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// failures then show the name instead of a raw dump of the object.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Decodes : public testing::TestWithParam<Case> {};
// GoogleTest builds the test's name from this, so case names must be unique within a suite and
// hold only letters, digits and underscores.
const auto kCaseName = [](const testing::TestParamInfo<Case>& info) {
  return std::string(info.param.name);
};

TEST_P(Decodes, BytesToKeys) { EXPECT_EQ(decode(GetParam().bytes), GetParam().keys); }

// Characters come out as code page 437 codes: C3 A9 is U+00E9, which is 0x82 there. One without a
// place in it, such as the euro sign, gives nothing. A broken sequence loses only its own bytes,
// so the A after a lone C3 survives. E0 80 AF would give a slash if overlong forms were accepted.
// The literal "\xc3" "A" is split because a hex escape would otherwise take the A as another
// digit.
INSTANTIATE_TEST_SUITE_P(
    Text, Decodes,
    testing::Values(Case{"letters", "aZ ~", {'a', 'Z', ' ', '~'}},
                    Case{"typed_ahead_in_order", "ab\x1b[Ac", {'a', 'b', key::Up, 'c'}},
                    Case{"utf8_accented", "\xc3\xa9", {0x82}},
                    Case{"utf8_shade_and_frame", "\xe2\x96\x91\xe2\x95\x94", {0xB0, 0xC9}},
                    Case{"utf8_house", "\xe2\x8c\x82", {0x7F}},
                    Case{"utf8_without_cp437_shape", "\xe2\x82\xac", {}},
                    Case{"utf8_no_break_space", "\xc2\xa0", {}},
                    Case{"utf8_cut_short_then_text", "\xc3" "A", {'A'}},
                    Case{"utf8_cut_short_at_end", "\xc3", {}},
                    Case{"utf8_stray_continuation", "\x80\xbf" "x", {'x'}},
                    Case{"utf8_overlong_slash", "\xe0\x80\xaf", {}},
                    Case{"utf8_surrogate", "\xed\xa0\x80", {}}),
    kCaseName);

// A control byte n normally stands for Ctrl with the nth letter, so 0x1a (26) is Ctrl-Z. CR, LF,
// tab and BS are exceptions with keys of their own, which is why Ctrl-M can only arrive through
// the extended sequences further down.
INSTANTIATE_TEST_SUITE_P(
    Controls, Decodes,
    testing::Values(Case{"cr_is_enter", "\r", {key::Enter}},
                    Case{"lf_is_ctrl_enter", "\n", {key::CtrlEnter}},
                    Case{"tab", "\t", {key::Tab}},
                    Case{"del_is_backspace", "\x7f", {key::Backspace}},
                    Case{"bs_is_ctrl_backspace", "\x08", {key::CtrlBackspace}},
                    Case{"ctrl_a", "\x01", {key::CtrlA}},
                    Case{"ctrl_c_is_a_key", "\x03", {key::ctrl('C')}},
                    Case{"ctrl_z", "\x1a", {key::ctrl('Z')}},
                    Case{"ctrl_l_repaints", "\x0c", {kRepaintRequest}},
                    Case{"nul_and_ctrl_backslash_dropped", std::string("\0\x1c", 2), {}}),
    kCaseName);

// Esc before a character means Alt, and letter case is ignored. Esc bytes pair up from the left,
// so three give Ctrl-Esc and then Esc, but a pair followed by [A is an Alt-arrow and is dropped.
// Esc O also opens the SS3 sequences, so it is Alt-O only when nothing follows.
INSTANTIATE_TEST_SUITE_P(
    Escape, Decodes,
    testing::Values(Case{"lone_esc", "\x1b", {key::Esc}},
                    Case{"double_esc_is_ctrl_esc", "\x1b\x1b", {key::CtrlEsc}},
                    Case{"triple_esc", "\x1b\x1b\x1b", {key::CtrlEsc, key::Esc}},
                    Case{"double_esc_then_text", "\x1b\x1bx", {key::CtrlEsc, 'x'}},
                    Case{"alt_u", "\x1bu", {key::alt('U')}},
                    Case{"alt_shift_u", "\x1bU", {key::alt('U')}},
                    Case{"alt_o_alone", "\x1bO", {key::alt('O')}},
                    Case{"alt_digit_is_a_function_key", "\x1b" "1\x1b" "0", {key::F1, key::f(10)}},
                    Case{"alt_punctuation_dropped", "\x1b-", {}},
                    Case{"alt_enter_dropped", "\x1b\r", {}},
                    Case{"alt_utf8_dropped_whole", "\x1b\xc3\xa9", {}},
                    Case{"alt_arrow_dropped", "\x1b\x1b[A", {}}),
    kCaseName);

// The number after the semicolon is one plus a sum of modifiers: Shift 1, Alt 2, Ctrl 4. So 6;5~
// is Ctrl-PgDn and 6;3~ is Alt-PgDn. A Ctrl or Alt combination without a code gives nothing rather
// than the plain key, whereas Shift is simply ignored on an arrow.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Decodes,
    testing::Values(
        Case{"up_csi", "\x1b[A", {key::Up}}, Case{"up_ss3", "\x1bOA", {key::Up}},
        Case{"down", "\x1b[B", {key::Down}}, Case{"right", "\x1b[C", {key::Right}},
        Case{"left", "\x1bOD", {key::Left}}, Case{"home", "\x1b[H", {key::Home}},
        Case{"end", "\x1bOF", {key::End}}, Case{"home_vt", "\x1b[1~", {key::Home}},
        Case{"end_rxvt", "\x1b[8~", {key::End}}, Case{"ins", "\x1b[2~", {key::Ins}},
        Case{"del", "\x1b[3~", {key::Del}}, Case{"pgup", "\x1b[5~", {key::PgUp}},
        Case{"pgdn", "\x1b[6~", {key::PgDn}},
        Case{"ctrl_pgup", "\x1b[5;5~", {key::CtrlPgUp}},
        Case{"ctrl_pgdn", "\x1b[6;5~", {key::CtrlPgDn}},
        Case{"ctrl_pgdn_rxvt", "\x1b[6^", {key::CtrlPgDn}},
        Case{"shift_tab", "\x1b[Z", {key::ShiftTab}},
        Case{"shift_alone_keeps_the_key", "\x1b[1;2A", {key::Up}},
        Case{"ctrl_up_has_no_code", "\x1b[1;5A", {}},
        Case{"alt_pgdn_is_ctrl_pgdn", "\x1b[6;3~", {key::CtrlPgDn}},
        Case{"alt_home_has_no_code", "\x1b[1;3H", {}},
        Case{"f1_ss3", "\x1bOP", {key::F1}}, Case{"f4_ss3", "\x1bOS", {key::f(4)}},
        Case{"f1_vt", "\x1b[11~", {key::F1}}, Case{"f5", "\x1b[15~", {key::f(5)}},
        Case{"f6", "\x1b[17~", {key::f(6)}}, Case{"f10", "\x1b[21~", {key::f(10)}},
        Case{"f2_linux_console", "\x1b[[B", {key::f(2)}},
        Case{"keypad_star", "\x1bOj", {key::KeypadStar}},
        Case{"keypad_enter", "\x1bOM", {key::Enter}},
        Case{"keypad_digit_and_plus", "\x1bOp\x1bOk", {'0', '+'}}),
    kCaseName);

// Two notations with their fields in opposite order: 27;modifier;code~ and code;modifier u. The
// final byte tells them apart, since 27;5u is Ctrl-Esc although it starts like the first form.
// Modifier 133 is 1+4+128, Ctrl with Num Lock, and 9 is 1+8, Super. A :3 after the modifier marks
// a key release, which must not count as a second press.
INSTANTIATE_TEST_SUITE_P(
    ExtendedKeys, Decodes,
    testing::Values(
        Case{"mok_ctrl_enter", "\x1b[27;5;13~", {key::CtrlEnter}},
        Case{"mok_ctrl_esc", "\x1b[27;5;27~", {key::CtrlEsc}},
        Case{"mok_ctrl_backspace", "\x1b[27;5;127~", {key::CtrlBackspace}},
        Case{"mok_ctrl_m", "\x1b[27;5;109~", {key::ctrl('M')}},
        Case{"mok_ctrl_c", "\x1b[27;5;99~", {key::ctrl('C')}},
        Case{"mok_shift_tab", "\x1b[27;2;9~", {key::ShiftTab}},
        Case{"mok_shifted_letter", "\x1b[27;2;65~", {'A'}},
        Case{"mok_ctrl_l_repaints", "\x1b[27;5;108~", {kRepaintRequest}},
        Case{"csiu_ctrl_enter", "\x1b[13;5u", {key::CtrlEnter}},
        Case{"csiu_esc", "\x1b[27u", {key::Esc}},
        Case{"csiu_ctrl_esc", "\x1b[27;5u", {key::CtrlEsc}},
        Case{"csiu_ctrl_backspace", "\x1b[127;5u", {key::CtrlBackspace}},
        Case{"csiu_ctrl_m", "\x1b[109;5u", {key::ctrl('M')}},
        Case{"csiu_alt_u", "\x1b[117;3u", {key::alt('U')}},
        Case{"csiu_shift_tab", "\x1b[9;2u", {key::ShiftTab}},
        Case{"csiu_num_lock_ignored", "\x1b[97;133u", {key::CtrlA}},
        Case{"csiu_super_spoils", "\x1b[97;9u", {}},
        Case{"csiu_release_ignored", "\x1b[97;5:3u", {}},
        Case{"csiu_keypad_star", "\x1b[57411u", {key::KeypadStar}},
        Case{"csiu_keypad_enter", "\x1b[57414u", {key::Enter}},
        Case{"csiu_ctrl_pgdn", "\x1b[6;5~", {key::CtrlPgDn}}),
    kCaseName);

// An unknown sequence must be consumed up to its final byte, or its tail would show up as typed
// text; the x or y after it proves that decoding resumes at the right place. A control byte inside
// an unfinished sequence abandons it and still counts itself, so Enter and a new Esc are not lost.
INSTANTIATE_TEST_SUITE_P(
    Dropped, Decodes,
    testing::Values(
        Case{"unknown_tilde", "\x1b[99~x", {'x'}},
        Case{"device_report", "\x1b[?1;2cx", {'x'}},
        Case{"focus_event", "\x1b[I", {}},
        Case{"bracketed_paste_marker", "\x1b[200~", {}},
        Case{"csi_cut_short", "\x1b[", {}},
        Case{"csi_cut_short_by_enter", "\x1b[1;5\r", {key::Enter}},
        Case{"csi_cut_short_by_esc", "\x1b[1\x1b[B", {key::Down}},
        Case{"overlong_sequence",
             "\x1b[" + std::string(200, '1') + "~y", {'y'}},
        Case{"too_many_fields", "\x1b[1;2;3;4;5~", {}},
        Case{"intermediate_byte", "\x1b[1 q", {}},
        Case{"linux_console_unknown", "\x1b[[Z", {}}),
    kCaseName);

TEST(KeyDecoder, BsIsBackspaceWhereTheTerminalSendsIt) {
  EXPECT_EQ(decode("\x08", true), std::vector<int>{key::Backspace});
  // Here the modifier field states Ctrl outright, so code 8 stays Ctrl-Backspace even though a
  // bare 0x08 now means Backspace.
  EXPECT_EQ(decode("\x1b[27;5;8~", true), std::vector<int>{key::CtrlBackspace});
}

// expire() is not called here, so each key must come from the bytes alone.
TEST(KeyDecoder, PendingUntilTheSequenceEndsOrTheDelayRunsOut) {
  plat::KeyDecoder decoder;
  std::vector<int> out;
  decoder.feed("\x1b", out);
  EXPECT_TRUE(decoder.pending());
  decoder.feed("[6;", out);
  EXPECT_TRUE(decoder.pending());
  EXPECT_TRUE(out.empty());
  decoder.feed("5~", out);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(out, std::vector<int>{key::CtrlPgDn});

  // A sequence split across two reads still comes out whole.
  out.clear();
  // The cut falls inside the number 27, so the digits read so far must be kept: 2 alone would be
  // the start of Ins.
  decoder.feed("\x1b[2", out);
  decoder.feed("7;5;13~", out);
  EXPECT_EQ(out, std::vector<int>{key::CtrlEnter});

  out.clear();
  // Two of the three bytes of U+2591, which becomes 0xB0 once the last one arrives.
  decoder.feed("\xe2\x96", out);
  EXPECT_TRUE(decoder.pending());
  decoder.feed("\x91", out);
  EXPECT_EQ(out, std::vector<int>{0xB0});
}

// Random bytes, rich in escape-sequence material, fed in random pieces with
// the delay running out now and then: every result is a key code the
// program knows, and after the delay nothing is left pending.
TEST(KeyDecoder, RandomBytesGiveOnlyKnownCodes) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(20240601);
  // Characters listed more than once are drawn more often, which makes complete and broken
  // sequences common.
  const std::string alphabet = "\x1b\x1b\x1b[[O;;:0123456789~^@uABCDHFPQRSZjkMabcd\r\n\t\x7f\x08\x03"
                               "\xc3\xa9\xe2\x96\x91\x80\xff ?>";
  std::uniform_int_distribution<int> any_byte(0, 255), pick(0, alphabet.size() - 1), len(1, 12);
  plat::KeyDecoder decoder;
  std::vector<int> out;
  for (int round = 0; round < 20000; ++round) {
    std::string piece;
    // About three bytes in four come from the alphabet, the rest from the full byte range.
    for (int i = len(rng); i > 0; --i)
      piece += rng() % 4 ? alphabet[pick(rng)] : static_cast<char>(any_byte(rng));
    decoder.feed(piece, out);
    // In the other rounds the decoder carries its unfinished input into the next piece.
    if (rng() % 3 == 0) {
      decoder.expire(out);
      ASSERT_FALSE(decoder.pending());
    }
  }
  // The range includes 0x0c, so is_key_code() has to accept kRepaintRequest as well.
  for (int code : out) ASSERT_TRUE(is_key_code(code)) << code;
  // Keeps the loop above from passing merely because nothing was decoded.
  EXPECT_FALSE(out.empty());
}

}  // namespace
