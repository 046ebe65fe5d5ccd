#pragma once

// Opens XferBBS and XferFile for the run: creates a missing one, rebuilds
// the keys of one that needs it, and ends the program on any other error.
void G_OPENFILES();
