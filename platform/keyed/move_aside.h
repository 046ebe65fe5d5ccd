// Moving a file out of the way under another name, together with the
// journal companions SQLite keeps beside a database, so that a journal left
// by a crash goes with its file and is never played back into a new file
// made later under the old name.
#pragma once
#include <string>

namespace plat {

// Renames the file `name` to `new_name` (program file names), with its
// companions, and makes the renames durable. Codes: 0; 2 (no such file);
// 5 (not a regular file, held by another program, or no right to rename);
// others from the rename. Nothing is moved unless the file is.
int move_aside(const std::string& name, const std::string& new_name);

}  // namespace plat
