// Fuzz target: the document reader (search/content/documents/document_text.h) on any zip.
//
// Input layout: a byte that chooses where the zip is cut in two, then the
// zip. The reader must neither crash nor leak, whatever the zip holds, and
// it must say the same thing of it however its bytes are held: whole, or
// in two fragments. A sink that wants no more after the first text must
// cut the reading there. A sink that asks for the lines' places gets the
// same text and the same answer.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "search/content/documents/document_text.h"

namespace {

using kw::DocumentRead;
using kw::fuzz::FuzzInput;

class Lines final : public kw::DocumentTextSink {
 public:
  explicit Lines(bool stop_at_first_text, bool places = false)
      : stop_at_first_text_(stop_at_first_text), places_(places) {}
  bool Text(std::string_view piece) override {
    text_.append(piece);
    return !stop_at_first_text_;
  }
  void LineEnd() override { text_ += '\n'; }
  bool WantsPlaces() const override { return places_; }
  void Place(const kw::DocumentPlace& place) override { labels_ += place.where.name; }
  void SharedStringCell(const kw::DocumentPlace& place, std::uint64_t /*index*/) override {
    labels_ += place.where.name;
  }
  const std::string& Text() const { return text_; }

 private:
  bool stop_at_first_text_;
  bool places_;
  std::string text_;
  std::string labels_;
};

std::string Name(DocumentRead read) { return std::to_string(static_cast<int>(read)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t cut = input.Byte();
  const std::string zip = input.Rest();
  const std::string_view whole(zip);

  Lines one(false);
  const DocumentRead read_whole = kw::ReadDocumentText({&whole, 1}, one, {});

  const std::size_t at = zip.empty() ? 0 : cut % zip.size();
  const std::vector<std::string_view> halves = {whole.substr(0, at), whole.substr(at)};
  Lines two(false);
  const DocumentRead read_halves = kw::ReadDocumentText(halves, two, {});
  if (read_whole != read_halves || one.Text() != two.Text()) {
    kw::fuzz::Mismatch("whole and in two fragments",
                       {{"zip", zip},
                        {"results", Name(read_whole) + " " + Name(read_halves)},
                        {"whole", one.Text()},
                        {"halves", two.Text()}});
  }
  Lines placed(false, true);
  const DocumentRead read_placed = kw::ReadDocumentText({&whole, 1}, placed, {});
  if (read_placed != read_whole || placed.Text() != one.Text()) {
    kw::fuzz::Mismatch("with places",
                       {{"zip", zip},
                        {"results", Name(read_whole) + " " + Name(read_placed)},
                        {"whole", one.Text()},
                        {"placed", placed.Text()}});
  }
  // Text before the first line end counts: the first piece ends the reading.
  Lines first(true);
  const DocumentRead read_first = kw::ReadDocumentText({&whole, 1}, first, {});
  const bool gave_text = one.Text().find_first_not_of('\n') != std::string::npos;
  if (gave_text ? read_first != DocumentRead::kCut : read_first != read_whole) {
    kw::fuzz::Mismatch("cut at the first text",
                       {{"zip", zip}, {"results", Name(read_whole) + " " + Name(read_first)}});
  }
  return 0;
}
