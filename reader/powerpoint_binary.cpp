#include "reader/powerpoint_binary.h"

#include <map>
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
  kPlaceholder = 0x0BC3,
  kTextChars = 0x0FA0,
  kTextBytes = 0x0FA8,
  kSlideListWithText = 0x0FF0,
  kPersistDirectory = 0x1772,
  kShape = 0xF004,  // OfficeArtSpContainer
};

constexpr int kMostDepth = 32;

// SlideNumbers maps the stream offset of each slide's container to its
// place in the presentation: the slide list (the document's
// SlideListWithText of slides) names each slide's persist id in the
// presentation's order, and the persist directory (its atoms in stream
// order, a later one, from a later save, overriding) where that id's
// container lies. Damaged or missing parts leave the map short.
std::map<std::uint32_t, std::uint32_t> SlideNumbers(const unsigned char* data, std::size_t size) {
  std::map<std::uint32_t, std::uint32_t> offsets;  // persist id -> offset
  std::vector<std::uint32_t> order;                // the slides' persist ids
  for (std::size_t at = 0; size - at >= 8;) {
    const std::uint16_t type = Le16(data + at + 2);
    const std::uint32_t length = Le32(data + at + 4);
    if (size - at - 8 < length) break;
    const unsigned char* body = data + at + 8;
    if (type == kPersistDirectory) {
      for (std::size_t i = 0; length - i >= 4;) {
        const std::uint32_t entry = Le32(body + i);
        const std::uint32_t first = entry & 0xFFFFF;
        const std::size_t count = entry >> 20;
        i += 4;
        for (std::size_t k = 0; k < count && length - i >= 4; ++k, i += 4) {
          offsets[first + static_cast<std::uint32_t>(k)] = Le32(body + i);
        }
      }
    } else if (type == kDocument) {
      for (std::size_t in = 0; length - in >= 8;) {
        const std::uint16_t instance = Le16(body + in) >> 4;
        const std::uint16_t child = Le16(body + in + 2);
        const std::uint32_t child_length = Le32(body + in + 4);
        if (length - in - 8 < child_length) break;
        if (child == kSlideListWithText && instance == 0) {
          const unsigned char* list = body + in + 8;
          for (std::size_t item = 0; child_length - item >= 8;) {
            const std::uint32_t item_length = Le32(list + item + 4);
            if (child_length - item - 8 < item_length) break;
            if (Le16(list + item + 2) == kSlidePersist && item_length >= 4) {
              order.push_back(Le32(list + item + 8));
            }
            item += 8 + item_length;
          }
        }
        in += 8 + child_length;
      }
    }
    at += 8 + length;
  }
  std::map<std::uint32_t, std::uint32_t> numbers;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto found = offsets.find(order[i]);
    if (found != offsets.end()) numbers.emplace(found->second, static_cast<std::uint32_t>(i + 1));
  }
  return numbers;
}

class Presentation {
 public:
  Presentation(const unsigned char* stream, std::size_t size, const OfficeLine& on_line)
      : stream_(stream), numbers_(SlideNumbers(stream, size)), on_line_(on_line) {}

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
      const std::size_t offset = static_cast<std::size_t>(data + at - stream_);
      at += 8;
      if (size - at < length) return false;
      const unsigned char* body = data + at;
      at += length;
      switch (type) {
        case kSlide: {
          ++slides_;
          const auto found = numbers_.find(static_cast<std::uint32_t>(offset));
          place_ = {PlaceKind::kSlide, found != numbers_.end() ? found->second : slides_};
          break;
        }
        case kNotes:
          place_ = {PlaceKind::kNotes, ++notes_};
          break;
        case kNotesAtom:
          // The slide it belongs to, by the slide's id.
          if (length >= 4) place_ = NotesPlace(Le32(body));
          continue;
        case kMainMaster:
          place_ = {PlaceKind::kMaster};
          break;
        case kSlideListWithText:
          list_ = instance;  // 0: slides, 1: masters, 2: notes
          list_items_ = 0;
          break;
        case kSlidePersist:
          if (list_ == 0 && length >= 16) slide_ids_.push_back(Le32(body + 12));
          if (list_ == 0 || list_ == 2) {
            ++list_items_;
            place_ = {list_ == 0 ? PlaceKind::kSlide : PlaceKind::kNotes, list_items_};
          } else {
            place_ = {PlaceKind::kMaster};
          }
          break;
        case kShape:
          placeholder_ = false;
          break;
        case kPlaceholder:
          placeholder_ = true;
          continue;
        case kTextChars:
          if (!Prompt()) Text(body, length / 2, true);
          continue;
        case kTextBytes:
          if (!Prompt()) Text(body, length, false);
          continue;
        default:
          break;
      }
      if (version == 0x0F && !Walk(body, length, depth + 1)) return false;
      if (type == kSlideListWithText) list_ = -1;
      if (type == kShape) placeholder_ = false;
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
        if (!line.empty()) stopped_ = !on_line_(place_, line);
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

  // Prompt: the text is a master's placeholder's, the prompt PowerPoint
  // shows only while the master is edited ("Click to edit the title text
  // format", "Second Outline Level"); the slides hold their own. A notes
  // page's text is its body placeholder's, and is read.
  bool Prompt() const { return placeholder_ && place_.kind == PlaceKind::kMaster; }

  LinePlace NotesPlace(std::uint32_t slide_id) const {
    // The notes master's id is none of the slides' (0 by the format, a
    // number of its own as LibreOffice writes it).
    for (std::size_t i = 0; i < slide_ids_.size(); ++i) {
      if (slide_id != 0 && slide_ids_[i] == slide_id) return {PlaceKind::kNotes, i + 1};
    }
    return {PlaceKind::kMaster};
  }

  const unsigned char* stream_;
  // Where each slide's container lies: its place in the presentation.
  const std::map<std::uint32_t, std::uint32_t> numbers_;
  const OfficeLine& on_line_;
  std::vector<std::uint32_t> slide_ids_;  // the slides' ids, in the presentation's order
  LinePlace place_{PlaceKind::kSlide, 1};
  std::uint32_t slides_ = 0;
  std::uint32_t notes_ = 0;
  int list_ = -1;
  std::uint32_t list_items_ = 0;
  bool stopped_ = false;
  bool placeholder_ = false;  // the shape being read holds a PlaceholderAtom
};

}  // namespace

OfficeOutcome ReadPowerPointText(std::string_view document, const OfficeLine& on_line) {
  const auto* stream = reinterpret_cast<const unsigned char*>(document.data());
  Presentation presentation(stream, document.size(), on_line);
  const bool sound = presentation.Walk(stream, document.size(), 0);
  return sound || presentation.Stopped() ? OfficeOutcome::kRead : OfficeOutcome::kUnreadable;
}

}  // namespace kw::reader
