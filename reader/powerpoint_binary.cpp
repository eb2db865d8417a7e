#include "reader/powerpoint_binary.h"

#include <string>
#include <vector>

namespace kw::reader {

namespace {

enum Record : std::uint16_t {
  kDocument = 0x03E8,
  kSlide = 0x03EE,
  kNotes = 0x03F0,
  kNotesAtom = 0x03F1,
  kSlidePersist = 0x03F3,
  kMainMaster = 0x03F8,
  kTextChars = 0x0FA0,
  kTextBytes = 0x0FA8,
  kSlideListWithText = 0x0FF0,
};

constexpr int kMostDepth = 32;

class Presentation {
 public:
  explicit Presentation(const OfficeLine& on_line) : on_line_(on_line) {}

  // Walk reads the records of [at, end); false on a damaged record; sets
  // stopped_ when on_line asked to read no further.
  bool Walk(const unsigned char* data, std::size_t size, int depth) {
    if (depth > kMostDepth) return false;
    std::size_t at = 0;
    while (at < size && !stopped_) {
      if (size - at < 8) return false;
      const std::uint16_t version = Le16(data + at) & 0x0F;
      const std::uint16_t instance = Le16(data + at) >> 4;
      const std::uint16_t type = Le16(data + at + 2);
      const std::uint32_t length = Le32(data + at + 4);
      at += 8;
      if (size - at < length) return false;
      const unsigned char* body = data + at;
      at += length;
      switch (type) {
        case kSlide:
          label_ = "第 " + std::to_string(++slides_) + " 张幻灯片";
          break;
        case kNotes:
          label_ = "备注页 " + std::to_string(++notes_);
          break;
        case kNotesAtom:
          // The slide it belongs to, by the slide's id.
          if (length >= 4) label_ = NotesLabel(Le32(body));
          continue;
        case kMainMaster:
          label_ = "母版";
          break;
        case kSlideListWithText:
          list_ = instance;  // 0: slides, 1: masters, 2: notes
          list_items_ = 0;
          break;
        case kSlidePersist:
          if (list_ == 0 && length >= 16) slide_ids_.push_back(Le32(body + 12));
          if (list_ == 0 || list_ == 2) {
            ++list_items_;
            label_ = list_ == 0 ? "第 " + std::to_string(list_items_) + " 张幻灯片"
                                : "备注页 " + std::to_string(list_items_);
          } else {
            label_ = "母版";
          }
          break;
        case kTextChars:
          Text(body, length / 2, true);
          continue;
        case kTextBytes:
          Text(body, length, false);
          continue;
        default:
          break;
      }
      if (version == 0x0F && !Walk(body, length, depth + 1)) return false;
      if (type == kSlideListWithText) list_ = -1;
    }
    return true;
  }

  bool Stopped() const { return stopped_; }

 private:
  void Text(const unsigned char* body, std::size_t count, bool wide) {
    std::string line;
    for (std::size_t i = 0; i <= count && !stopped_; ++i) {
      const std::uint32_t c = i == count ? 0x0D : wide ? Le16(body + 2 * i) : body[i];
      if (c == 0x0D || c == 0x0B) {
        if (!line.empty()) stopped_ = !on_line_(0, label_, line);
        line.clear();
      } else if (wide && c >= 0xD800 && c <= 0xDBFF && i + 1 < count &&
                 (Le16(body + 2 * i + 2) & 0xFC00) == 0xDC00) {
        AppendUtf16(line, body + 2 * i, 2);
        ++i;
      } else if (c == 0x09 || c >= 0x20) {
        AppendUtf8(line, c);
      }
    }
  }

  std::string NotesLabel(std::uint32_t slide_id) const {
    // The notes master's id is none of the slides' (0 by the format, a
    // number of its own as LibreOffice writes it).
    for (std::size_t i = 0; i < slide_ids_.size(); ++i) {
      if (slide_id != 0 && slide_ids_[i] == slide_id) return "备注页 " + std::to_string(i + 1);
    }
    return "母版";
  }

  const OfficeLine& on_line_;
  std::vector<std::uint32_t> slide_ids_;  // the slides' ids, in the presentation's order
  std::string label_ = "第 1 张幻灯片";
  std::uint32_t slides_ = 0;
  std::uint32_t notes_ = 0;
  int list_ = -1;
  std::uint32_t list_items_ = 0;
  bool stopped_ = false;
};

}  // namespace

OfficeOutcome ReadPowerPointText(std::string_view document, const OfficeLine& on_line) {
  Presentation presentation(on_line);
  const bool sound =
      presentation.Walk(reinterpret_cast<const unsigned char*>(document.data()), document.size(), 0);
  return sound || presentation.Stopped() ? OfficeOutcome::kRead : OfficeOutcome::kUnreadable;
}

}  // namespace kw::reader
