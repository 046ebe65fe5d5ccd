// The real terminal behind the screen model and the keyboard. While a
// TerminalSession lives, the model is shown at the terminal's top-left
// corner and keys come from the terminal; its destructor gives the terminal
// back exactly as it was, and so do exit paths through signals.
#pragma once

namespace plat {

class TerminalSession {
 public:
  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
};

}  // namespace plat
