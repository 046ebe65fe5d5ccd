// The folder of the running program: the test programs lie in the build
// folder.
#include "platform/files/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace plat {
namespace {

TEST(ProgramFolder, IsTheFolderThatHoldsThisProgram) {
  const std::string folder = program_folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_TRUE(std::filesystem::equivalent(folder, TALLY_BUILD_DIR)) << folder;
}

}  // namespace
}  // namespace plat
