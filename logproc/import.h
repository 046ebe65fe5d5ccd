#pragma once

// Imports a waiting TRANSFER.LOG: archives every line to TRANSFER.001,
// stores every new transfer, keeps the BBS statistics, deletes the log.
void PROCESSLOG();
