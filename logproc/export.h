#pragma once

// The export warning window: asks, then writes every stored transfer as a
// new TRANSFER.LOG.
void MEXPORT();
// Writes the log while showing its progress.
void OEXPORT();
