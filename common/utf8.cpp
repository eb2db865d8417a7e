#include "common/utf8.h"

#include <cstdint>
#include <cstring>

namespace kw {

void AppendUtf8(char32_t code_point, std::string* out) {
  const auto byte = [out](char32_t value) { out->push_back(static_cast<char>(value)); };
  if (code_point < 0x80) {
    byte(code_point);
  } else if (code_point < 0x800) {
    byte(0xC0 | (code_point >> 6));
    byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    byte(0xE0 | (code_point >> 12));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  } else {
    byte(0xF0 | (code_point >> 18));
    byte(0x80 | ((code_point >> 12) & 0x3F));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  }
}

Utf8Lead Utf8LeadOf(unsigned char c) {
  Utf8Lead lead;
  if (c < 0x80) {
    lead.length = 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    lead.length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    lead.length = 3;
    if (c == 0xE0) lead.second_low = 0xA0;   // no overlong forms
    if (c == 0xED) lead.second_high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    lead.length = 4;
    if (c == 0xF0) lead.second_low = 0x90;
    if (c == 0xF4) lead.second_high = 0x8F;  // nothing above U+10FFFF
  }
  return lead;
}

std::size_t DecodeUtf8(std::string_view text, char32_t* code_point) {
  if (text.empty()) return 0;
  const auto first = static_cast<unsigned char>(text[0]);
  const Utf8Lead lead = Utf8LeadOf(first);
  if (lead.length == 0 || text.size() < lead.length) return 0;
  if (lead.length == 1) {
    *code_point = first;
    return 1;
  }
  char32_t value = first & (0x7F >> lead.length);
  for (std::size_t i = 1; i < lead.length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const unsigned char low = i == 1 ? lead.second_low : 0x80;
    const unsigned char high = i == 1 ? lead.second_high : 0xBF;
    if (byte < low || byte > high) return 0;
    value = (value << 6) | (byte & 0x3F);
  }
  *code_point = value;
  return lead.length;
}

void Utf8Check::Feed(const char* data, std::size_t size) {
  const auto* b = reinterpret_cast<const unsigned char*>(data);
  std::size_t i = 0;
  while (valid_ && i < size) {
    if (needed_ == 0) {
      // ASCII eight bytes at a time: the common case in any text.
      while (i + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, b + i, 8);
        if ((word & 0x8080808080808080ull) != 0) break;
        i += 8;
      }
      if (i == size) break;
      const unsigned char c = b[i++];
      if (c < 0x80) continue;
      const Utf8Lead lead = Utf8LeadOf(c);
      if (lead.length == 0) {
        valid_ = false;
        break;
      }
      needed_ = lead.length - 1;
      low_ = lead.second_low;
      high_ = lead.second_high;
      continue;
    }
    const unsigned char c = b[i++];
    if (c < low_ || c > high_) {
      valid_ = false;
      break;
    }
    low_ = 0x80;
    high_ = 0xBF;
    --needed_;
  }
}

}  // namespace kw
