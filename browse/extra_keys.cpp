/*
 * Keeps at most one extra key per role as an alias, remembered between calls so that a later call
 * can take it away again.
 */
#include <array>

#include "browse/dialogs.h"
#include "platform/terminal/keyboard.h"

void EXTRAKEYS_(std::optional<int> accept_key, std::optional<int> reject_key,
                std::optional<int> escape_key) {
  // The key installed last for each role, for the whole run.
  static std::array<int, 3> installed{};
  constexpr std::array<int, 3> kRoles{plat::key::CtrlEnter, plat::key::CtrlEsc, plat::key::Esc};
  const std::array<std::optional<int>, 3> wanted{accept_key, reject_key, escape_key};

  for (std::size_t role = 0; role < kRoles.size(); ++role) {
    if (!wanted[role]) continue;
    // The earlier alias goes first, or both keys would act in the role; a wanted 0 then installs
    // nothing.
    if (installed[role] != 0) {
      plat::remove_alias(installed[role]);
      installed[role] = 0;
    }
    if (*wanted[role] != 0) {
      plat::alias(*wanted[role], kRoles[role]);
      installed[role] = *wanted[role];
    }
  }
}
