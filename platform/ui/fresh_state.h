// Putting back the platform's state that lives for the whole run, as at
// program start, for a new headless session (headless.cpp). Each procedure
// lives beside the state it resets. Not for use above platform/.
#pragma once

namespace plat {

void reset_insert_mode();  // entries insert again (accept.cpp)
void reset_windows();      // forgets the windows still open (window.cpp)
void reset_help();         // no help file, no help directories (help.cpp)

}  // namespace plat
