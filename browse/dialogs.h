// The small dialogs shared by the screens.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

using OptText = std::optional<std::string_view>;

// A yes/no question of up to three lines: 1 for YES, 0 for NO (and Esc).
int CONFIRM(OptText line1 = {}, OptText line2 = {}, OptText line3 = {}, OptText answer = {},
            std::optional<uint8_t> row = {}, std::optional<uint8_t> col = {});
// The one-line variant; only the first line and the default answer count.
int CONFIRM2(OptText line1 = {}, OptText line2 = {}, OptText line3 = {}, OptText answer = {},
             std::optional<uint8_t> row = {}, std::optional<uint8_t> col = {});
// "No Records Available!" on the bottom line, with a beep, until a key.
void NORECS();
// A message centred on the bottom line until a key; beeps when asked.
void PAUSEMSG_(std::string_view message, std::optional<uint8_t> beep = {});
// Makes further keys act as Ctrl-Enter (accept), Ctrl-Esc (reject) and Esc;
// an omitted key leaves its role unchanged, 0 removes the earlier key.
void EXTRAKEYS_(std::optional<int> accept_key = {}, std::optional<int> reject_key = {},
                std::optional<int> escape_key = {});
