#include "app/window/preview.h"

#include <atomic>
#include <algorithm>
#include <deque>
#include <span>
#include <utility>

#include "common/place_labels.h"
#include "common/window_texts.h"

namespace kw {

namespace {

struct HeldLine {
  std::string label;
  std::string text;
  std::vector<TextSpan> hits;
};

// PreviewLines keeps the lines a preview shows and stops the reading once
// it has them.
class PreviewLines final : public MatchingLineOutput {
 public:
  PreviewLines(const ParsedLogLine* selected, std::atomic<bool>& stop)
      : selected_(selected), stop_(stop) {}

  void BeginLine(const LinePlace& place) override {
    line_.label = PlaceLabel(place);
    line_.text.clear();
    line_.hits.clear();
  }
  void LineText(std::string_view piece) override { line_.text.append(piece); }
  void LineHits(std::span<const HitSpan> hits) override {
    line_.hits.assign(hits.begin(), hits.end());
  }
  void EndLine() override {
    if (stop_.load(std::memory_order_relaxed)) return;
    if (selected_ == nullptr) {
      lines.push_back(std::move(line_));
      if (lines.size() >= kPreviewLines) stop_.store(true, std::memory_order_relaxed);
      return;
    }
    if (!found) {
      if (line_.label == selected_->label) {
        found = true;
        same = line_.text == selected_->text && !line_.hits.empty();
        selected_index = lines.size();
      } else if (lines.size() == kPreviewContext) {
        lines.pop_front();
      }
      lines.push_back(std::move(line_));
      return;
    }
    lines.push_back(std::move(line_));
    if (lines.size() >= selected_index + 1 + kPreviewContext) {
      stop_.store(true, std::memory_order_relaxed);
    }
  }

  std::deque<HeldLine> lines;
  bool found = false;
  bool same = false;
  std::size_t selected_index = 0;

 private:
  const ParsedLogLine* selected_;
  std::atomic<bool>& stop_;
  HeldLine line_;
};

}  // namespace

Preview MakePreview(platform::FileSystem& file_system, MatchingLineReader& reader,
                    const LogLineTarget& target, const ParsedLogLine* selected) {
  Preview preview;
  if (target.kind != LogLineTarget::kPath && target.kind != LogLineTarget::kMatchingLine) {
    return preview;
  }
  const ParsedLogLine* line = target.kind == LogLineTarget::kMatchingLine ? selected : nullptr;
  preview.header = target.path;
  if (line != nullptr) {
    const bool number = !line->label.empty() &&
                        line->label.find_first_not_of("0123456789") == std::string::npos;
    preview.header += number ? " — 第 " + line->label + " 行" : " — " + line->label;
  }
  std::atomic<bool> stop{false};
  PreviewLines lines(line, stop);
  const MatchingLinesResult result = reader.Read(file_system, target.path, &stop, lines);
  if (result.outcome == MatchingLinesResult::kSkipped) {
    preview.state = Preview::kVanished;
    preview.text = kPreviewVanished;
    return preview;
  }
  if (lines.lines.empty() || (line != nullptr && (!lines.found || !lines.same))) {
    preview.state = Preview::kChanged;
    preview.text = kPreviewChanged;
    return preview;
  }
  preview.state = Preview::kShown;
  for (std::size_t i = 0; i < lines.lines.size(); ++i) {
    const HeldLine& held = lines.lines[i];
    if (i > 0) preview.text += '\n';
    if (line != nullptr && i == lines.selected_index) preview.selected_hit = preview.hits.size();
    preview.text += held.label;
    preview.text += ": ";
    const std::size_t base = preview.text.size();
    preview.text += held.text;
    for (const TextSpan& hit : held.hits) {
      preview.hits.push_back({base + hit.begin, base + hit.end});
    }
  }
  return preview;
}

namespace {

bool NamesAFile(std::string_view line) {
  for (const std::string_view own : {kStartLine, kEndLine, kStopLine, kWelcomeLine}) {
    if (line == own) return false;
  }
  ParsedLogLine parsed;
  return !line.empty() && !ParseMatchingLogLine(line, &parsed);
}

}  // namespace

LogLineTarget PreviewTargetAt(const ResultsLog& log, const ShownLines& shown, int index,
                              platform::FileSystem& file_system, ParsedLogLine* line) {
  LogLineTarget target = LogLineTargetAt(log, shown, index, file_system);
  if (index < 0 || index >= log.Count()) return target;
  const std::string text = shown.RealLine(log, index);
  const bool matching = ParseMatchingLogLine(text, line) && line->kind == ParsedLogLine::kMatchingLine;
  if (target.kind != LogLineTarget::kNone) return target;
  if (!matching) {
    if (NamesAFile(text)) {
      target.kind = LogLineTarget::kPath;
      target.path = text;
    }
    return target;
  }
  ParsedLogLine above;
  for (int i = index - 1; i >= 0; --i) {
    const std::string candidate = shown.RealLine(log, i);
    if (NamesAFile(candidate)) {
      target.kind = LogLineTarget::kMatchingLine;
      target.path = candidate;
      target.text = line->text;
      return target;
    }
    if (!ParseMatchingLogLine(candidate, &above)) break;
  }
  return target;
}

MarkedText MarkedTextOf(const Preview& preview) {
  MarkedText marked;
  marked.lines.reserve(preview.text.size() + preview.text.size() / 16 + 2);
  std::size_t line = 0;
  std::size_t line_start = 0;
  auto hit = preview.hits.begin();
  for (std::size_t i = 0; i <= preview.text.size(); ++i) {
    if (i < preview.text.size() && preview.text[i] != '\n') continue;
    for (; hit != preview.hits.end() && hit->begin < i; ++hit) {
      marked.marks.push_back({line, {hit->begin - line_start, std::min(hit->end, i) - line_start}});
    }
    marked.lines.append(preview.text, line_start, i - line_start).append("\r\n");
    ++line;
    line_start = i + 1;
  }
  return marked;
}

bool PreviewPane::ShowLine(int index, const PreparedSearch* searched, const ResultsLog& log,
                           const ShownLines& shown, platform::FileSystem& file_system,
                           ErrorReport& report) {
  if (index == line_ && searched == search_) return false;
  line_ = index;
  search_ = searched;
  Preview preview;
  if (searched != nullptr) {
    report.Run([&] {
      ParsedLogLine line;
      const LogLineTarget target = PreviewTargetAt(log, shown, index, file_system, &line);
      preview = MakePreview(file_system, *searched->LineReader(kPreviewLimits), target, &line);
    });
  }
  Show(std::move(preview));
  return true;
}

void PreviewPane::Show(Preview preview) {
  preview_ = std::move(preview);
  hit_ = preview_.selected_hit < preview_.hits.size() ? preview_.selected_hit : 0;
}

TextSpan PreviewPane::Current() const {
  return hit_ < preview_.hits.size() ? preview_.hits[hit_] : TextSpan{};
}

TextSpan PreviewPane::Next() {
  if (preview_.hits.empty()) return {};
  hit_ = (hit_ + 1) % preview_.hits.size();
  return Current();
}

TextSpan PreviewPane::Previous() {
  if (preview_.hits.empty()) return {};
  hit_ = (hit_ + preview_.hits.size() - 1) % preview_.hits.size();
  return Current();
}

}  // namespace kw
