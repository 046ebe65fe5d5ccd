// Damage done to a data file as a faulty disk or program would do it.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// The leaf pages of a tree of the file (a table or an index), in the order
// of the tree.
std::vector<int> leaf_pages(const std::string& file, const std::string& tree);
// Writes bytes over the file from offset at.
void overwrite(const std::string& file, off_t at, const std::string& bytes);
// Writes over a whole page: random bytes from seed, or 0x5a throughout for
// seed 0.
void scribble_page(const std::string& file, int page, uint32_t seed = 0);
// The page in the middle of a tree's leaves, scribbled over.
void scribble_middle_leaf(const std::string& file, const std::string& tree, uint32_t seed = 0);
