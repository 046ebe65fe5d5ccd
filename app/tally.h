// The program's spine: the entry, start-up and the idle procedure that
// keeps the status line.
#pragma once
#include "platform/base/fixed_string.h"

extern plat::FixedString<5> VersionText;   // "1.0", shown on the splash window
extern plat::FixedString<15> ProductName;  // "Tally"

void TALLY();
void MAIN();
void IDLE0001();
