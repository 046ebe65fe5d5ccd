// The lists: the transfers by file name, the BBSs, one BBS's transfers and
// the BBS statistics.
#pragma once

struct BrowseDesc;

void T1FILEACT();
// What T1FILEACT runs, for a caller that runs it with hooks of its own.
extern const BrowseDesc kT1FileAct;
void T1BBS_ACT();
void OBBS_ACT();
void T2FILEACT();
void TBBS_STATS();
