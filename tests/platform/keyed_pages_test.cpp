// The page size of the data files: new files are made with small pages, and
// a file made with other ones keeps them and keeps working, until a key
// rebuild makes it anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/keyed/keyed_file.h"
#include "support/items_file.h"

namespace {

using plat::error_code;

std::string page_size() { return Shell("ITEMS.DAT").value("PRAGMA page_size"); }

// The names in the order of key KNAME, from the first.
std::vector<std::string> names_by_key(plat::KeyedFile& file, Rec& rec) {
  std::vector<std::string> names;
  file.clear();
  file.set(kName);
  for (file.next(); error_code() == 0; file.next()) names.push_back(rec.name.str());
  return names;
}

TEST(KeyedFilePages, ANewFileHasFourKibPages) {
  WorkDir dir;
  make_items_file(10);
  EXPECT_EQ(page_size(), "4096");
}

// A file of 8 KiB pages, as another program or an older one may have made
// it: a small batch and a large one (which suspends the keys and builds them again) write into it
// in its own page size, its keys stay in order and sound; a key rebuild then
// makes it anew with today's pages and the same records.
TEST(KeyedFilePages, AFileOfOtherPagesKeepsThemAndWorks) {
  WorkDir dir;
  make_items_file(3000);
  {
    Shell shell("ITEMS.DAT");
    ASSERT_EQ(shell.exec("PRAGMA page_size=8192"), SQLITE_OK);
    ASSERT_EQ(shell.exec("VACUUM"), SQLITE_OK);
  }
  ASSERT_EQ(page_size(), "8192");

  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.open();
  ASSERT_EQ(error_code(), 0);
  file.stream();
  for (const char* n : {"b", "A", "zz"}) {
    file.clear();
    rec.name = n;
    file.add();
    ASSERT_EQ(error_code(), 0) << n;
  }
  file.clear();
  rec.name = "a";  // the same name as "A" in the key
  file.add();
  EXPECT_EQ(error_code(), plat::kDuplicateKey);
  file.flush();
  ASSERT_EQ(error_code(), 0);
  // Enough records for the keys to be suspended and built again.
  file.stream();
  for (int i = 0; i < 12000; ++i) {
    file.clear();
    rec.name = "N" + std::to_string(i);
    rec.when = 100000 + i;
    file.add();
    ASSERT_EQ(error_code(), 0) << i;
  }
  file.flush();
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(file.records(), 3000 + 3 + 12000);
  EXPECT_EQ(page_size(), "8192");
  EXPECT_EQ(Shell("ITEMS.DAT").value("PRAGMA integrity_check"), "ok");

  const std::vector<std::string> before = names_by_key(file, rec);
  ASSERT_EQ(before.size(), 15003u);
  // Names compare as upper case; none holds a byte below the blank.
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  EXPECT_TRUE(std::is_sorted(before.begin(), before.end(),
                             [&](const std::string& a, const std::string& b) { return upper(a) < upper(b); }));
  file.close();

  file.build();
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(page_size(), "4096");
  EXPECT_EQ(file.records(), 15003);
  EXPECT_EQ(names_by_key(file, rec), before);
}

}  // namespace
