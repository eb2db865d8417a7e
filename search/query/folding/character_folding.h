// character_folding.h: which characters a folding search takes for one.
//
// A Folding is a choice of what to disregard: case (Unicode's simple case
// folding: A/a, Ä/ä, Σ/σ/ς, Ｄ/ｄ), width (the full-width forms U+FF01 to
// U+FF5E and their ASCII characters, U+3000 and the space) and Chinese
// forms (a character and its simplified and traditional forms, from
// OpenCC's tables). Characters that any chosen rule relates, directly or
// through others, form one class: with case and width chosen, Ａ, A, a and
// ａ are one. The classes are worked out once per process for each choice,
// the first time it is asked for.
//
// Threads: every function here may be called from any thread; the classes
// are immutable once made. Errors: only std::bad_alloc.
//
//   kw::folding::Folding folding{.case_ = true};
//   kw::folding::ClassOf(U'σ', folding);     // {Σ, σ, ς}
//   kw::folding::Fold(U'ς', folding);        // the class's one representative
#pragma once

#include <vector>

namespace kw::folding {

struct Folding {
  bool case_ = false;
  bool width = false;
  bool chinese = false;

  bool Any() const { return case_ || width || chinese; }
  friend bool operator==(const Folding&, const Folding&) = default;
};

// ClassOf is the class of `c` under `folding`, in increasing order; `c`
// alone where no rule relates it to another.
std::vector<char32_t> ClassOf(char32_t c, const Folding& folding);

// Fold is the smallest character of ClassOf(c): two characters are one
// under `folding` exactly when they fold to the same.
char32_t Fold(char32_t c, const Folding& folding);

// IsWordCharacter: `c` is a letter, digit or "_" of an alphabetic script
// (Latin, Greek, Cyrillic and the other scripts that put spaces between
// words, their full-width forms and combining marks), which a whole word's
// alphabetic end may not stand beside. CJK characters, kana, hangul and
// punctuation are not.
bool IsWordCharacter(char32_t c);

}  // namespace kw::folding
