// fold_tables.h: the character tables the folding is built from.
//
// Both tables are generated when the program is built
// (make_fold_tables.py), from Unicode's CaseFolding.txt (its simple
// folding: a character and the one character it folds to) and from
// OpenCC's simplified-to-traditional and traditional-to-simplified
// character tables (a character and one of its other forms). The program
// carries them inside, so that every system folds alike and none needs
// the data files at run time. Each table is sorted and holds each pair once.
#pragma once

#include <cstddef>

namespace kw::folding {

struct CodePair {
  char32_t first;
  char32_t second;
};

// kCaseFoldPairs: a character and its simple case folding.
extern const CodePair kCaseFoldPairs[];
extern const std::size_t kCaseFoldPairsSize;
// kChineseFormPairs: two forms of one Chinese character, the smaller first.
extern const CodePair kChineseFormPairs[];
extern const std::size_t kChineseFormPairsSize;

}  // namespace kw::folding
