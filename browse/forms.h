// The detail forms of the lists, and the two small procedures they share.
#pragma once
#include <string>

// The detail forms. Each works on its file's record buffer as RecordAction
// says (1 add, 2 change, 3 delete, 4 view) and sets RecordAction to 0 when
// the add, change or delete was carried out, or a view was confirmed.
void F1FILEACT();
void F2FILEACT();
void F1BBS_ACT();
std::string ACTIONMSG_();
char ABORTEDITYN_();   // 'Y', 'S' or 'N'
