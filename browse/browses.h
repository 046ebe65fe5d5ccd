// The lists: the transfers by file name, the BBSs, one BBS's transfers and
// the BBS statistics.
#pragma once

void T1FILEACT();
void T1BBS_ACT();
void OBBS_ACT();
void T2FILEACT();
void TBBS_STATS();
