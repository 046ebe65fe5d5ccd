// Where the running program lies, for files it keeps beside itself.
#pragma once
#include <string>

namespace plat {

// The folder that holds the running program's executable, links resolved
// ("/usr/local/bin"); "" when the system does not say.
std::string program_folder();

}  // namespace plat
