// word_edges.h: what stands beside a hit in UTF-8 text, for whole words.
//
// Each function classifies one character next to a hit: 1 a word character
// (IsWordCharacter), 0 another character, bytes that are no character, or
// none at all (the text's start or end), -1 not known from these bytes (the
// character is cut off by the start or end of a part of a longer text).
// The folding matcher's UTF-8 search and the encodings' UTF-8 form
// (encodings/form_matcher.h) both decide whole words here.
//
//   kw::folding::Utf8WordBefore("écat", 2, true)   // 1: é
//   kw::folding::Utf8WordAt("cat!", 3, true)       // 0: !
#pragma once

#include <cstddef>
#include <string_view>

namespace kw::folding {

// Utf8WordBefore is the character that ends at text[at]; `starts` tells
// whether text[0] starts the text (else what stood before it is gone).
int Utf8WordBefore(std::string_view text, std::size_t at, bool starts);

// Utf8WordAt is the character that starts at text[at]; `ends` tells
// whether the text ends with text's last byte (else more follows).
int Utf8WordAt(std::string_view text, std::size_t at, bool ends);

}  // namespace kw::folding
