// Help: a help file and topics of at most 8 characters. F1 shows the topic of
// the current field or top window in a scrollable window; Esc closes it.
// The file's format is described at the top of help.cpp.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// The help file's name. A name without a '/' is looked for in the current
// directory, then in each directory given to add_help_dir (in that order).
// Only a regular file of at most a megabyte counts: a FIFO, a device, a
// directory or a longer file at one of those places is passed over, never
// waited for.
void set_help_file(std::string_view name);
void add_help_dir(std::string_view dir);

// Shows a topic's text until Esc (or Enter); a missing file or topic shows a
// message saying so. Key aliases and the last key are kept aside while the
// help window is open, so that the caller finds them as they were.
void show_help(std::string_view topic);

// The topic F1 shows now: the current field's topic in the top window, else
// that window's; "" when there is none.
std::string current_topic();

// For waits outside field input: shows the current topic and returns true,
// or returns false when there is none (F1 is then an ordinary key).
bool offer_help();

}  // namespace plat
