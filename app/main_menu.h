#pragma once

// The main menu: runs the program's functions until Quit Program.
void FWMAINMENU();
