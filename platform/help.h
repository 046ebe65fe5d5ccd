// Help: a help file and topics of at most 8 characters. F1 shows the topic of
// the current field or top window in a scrollable window; Esc closes it.
#pragma once
#include <string>
#include <string_view>

namespace plat {

void set_help_file(std::string_view name);
void show_help(std::string_view topic);

}  // namespace plat
