#include "search/content/encodings/text_forms.h"

#include <algorithm>

namespace kw::encodings {

FileStart SniffFileStart(const char* data, std::size_t size) {
  const auto* b = reinterpret_cast<const unsigned char*>(data);
  if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return FileStart::kUtf8Mark;
  if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) return FileStart::kUtf16LeMark;
  if (size >= 2 && b[0] == 0xFE && b[1] == 0xFF) return FileStart::kUtf16BeMark;
  const std::size_t units = std::min(size, kSniffBytes) / 2;
  std::size_t even_zeros = 0;
  std::size_t odd_zeros = 0;
  for (std::size_t i = 0; i < units; ++i) {
    even_zeros += b[2 * i] == 0 ? 1 : 0;
    odd_zeros += b[2 * i + 1] == 0 ? 1 : 0;
  }
  if (odd_zeros > 0 && odd_zeros * 4 >= units && odd_zeros >= 4 * even_zeros) {
    return FileStart::kUtf16LeZeros;
  }
  if (even_zeros > 0 && even_zeros * 4 >= units && even_zeros >= 4 * odd_zeros) {
    return FileStart::kUtf16BeZeros;
  }
  return FileStart::kUnmarked;
}

AutoChoice AutoChoiceOf(FileStart start) {
  switch (start) {
    case FileStart::kUtf8Mark:
      return {AutoChoice::kUtf8, 0};
    case FileStart::kUtf16LeMark:
      return {AutoChoice::kUtf16Le, 2};
    case FileStart::kUtf16BeMark:
      return {AutoChoice::kUtf16Be, 2};
    case FileStart::kUtf16LeZeros:
      return {AutoChoice::kUtf16Le, 0};
    case FileStart::kUtf16BeZeros:
      return {AutoChoice::kUtf16Be, 0};
    case FileStart::kUnmarked:
      break;
  }
  return {AutoChoice::kUtf8OrGb18030, 0};
}

}  // namespace kw::encodings
