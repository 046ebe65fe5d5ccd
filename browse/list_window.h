// The look shared by the lists: a double frame in 0x17 with a shadow, text
// in 0x1E, the title in 0x6E set into the top border, key hints in 0x1A.
#pragma once
#include <cstdint>
#include <string_view>

#include "browse/browse.h"
#include "platform/ui/window.h"

constexpr uint8_t kListFrame = 0x17, kListText = 0x1E, kListTitle = 0x6E, kListHint = 0x1A,
                  kListArea = 0x70;

// The frame of rows × cols at the window's top left, its inside, shadow and
// title.
void list_frame(plat::Window& w, int rows, int cols, int title_col, std::string_view title);
// FIL:KFILACTIVITY's components at their lowest or highest values.
void file_activity_extreme(bool high);
// A line of a transfer list: name, direction, the BBS's first 8 characters
// (when shown), date, time and size, one blank apart, in the list colour.
void paint_transfer(const PageEntry& e, bool with_bbs, int row, int col);
// A hint in the bottom border between the marks ╡ and ╞.
void border_hint(plat::Window& w, int row, int col, std::string_view hint);
