/*
 * Finds pages of a SQLite file through sql_rows() and overwrites them in place, past SQLite, so
 * that its own locking and journal take no part.
 */
#include "support/damage.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "support/sql_rows.h"

// Interior and overflow pages are left out; an unknown tree gives an empty list.
std::vector<int> leaf_pages(const std::string& file, const std::string& tree) {
  std::istringstream rows(sql_rows(file, "SELECT pageno FROM dbstat WHERE name = '" + tree +
                                             "' AND pagetype = 'leaf' ORDER BY path"));
  std::vector<int> pages;
  for (std::string row; std::getline(rows, row);) pages.push_back(std::stoi(row));
  return pages;
}

void overwrite(const std::string& file, off_t at, const std::string& bytes) {
  int fd = ::open(file.c_str(), O_WRONLY);
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size())) << file;
  ::close(fd);
}

void scribble_page(const std::string& file, int page, uint32_t seed) {
  const int size = std::stoi(sql_rows(file, "PRAGMA page_size"));
  std::string junk(static_cast<std::size_t>(size), '\x5a');
  if (seed) {
    std::mt19937 random(seed);
    for (char& c : junk) c = static_cast<char>(random());
  }
  // SQLite counts pages from 1: page 3 of 4096 bytes starts at 8192. off_t keeps the product from
  // overflowing int.
  overwrite(file, off_t{page - 1} * size, junk);
}

void scribble_middle_leaf(const std::string& file, const std::string& tree, uint32_t seed) {
  const std::vector<int> leaves = leaf_pages(file, tree);
  // Three leaves give index 1, so neither the first nor last is hit. A failure returns from this
  // function only, not from the calling test.
  ASSERT_GT(leaves.size(), 2u) << tree << " has too few pages to damage one in the middle";
  scribble_page(file, leaves[leaves.size() / 2], seed);
}
