#include "search/lines/matching_lines_log.h"

#include <utility>

#include "search/walk/io_error.h"

namespace kw {

namespace {

constexpr std::string_view kMorePrefix = "…还有 ";
constexpr std::string_view kMoreSuffix = " 行";
constexpr std::string_view kLabelEnd = ": ";

}  // namespace

std::string MatchingLineLogText(std::uint64_t number, std::string_view place,
                                std::string_view text) {
  std::string line(kMatchingLineIndent);
  if (place.empty()) {
    line += std::to_string(number);
  } else {
    line += place;
  }
  line += kLabelEnd;
  line += text;
  return line;
}

std::string MoreLinesLogText(std::uint64_t count) {
  std::string line(kMatchingLineIndent);
  line += kMorePrefix;
  line += std::to_string(count);
  line += kMoreSuffix;
  return line;
}

bool ParseMatchingLogLine(std::string_view line, ParsedLogLine* parsed) {
  if (!line.starts_with(kMatchingLineIndent)) return false;
  const std::string_view rest = line.substr(kMatchingLineIndent.size());
  if (rest.empty() || rest.front() == ' ') return false;
  if (rest.starts_with(kMorePrefix) && rest.ends_with(kMoreSuffix)) {
    const std::string_view count =
        rest.substr(kMorePrefix.size(), rest.size() - kMorePrefix.size() - kMoreSuffix.size());
    if (!count.empty() && count.find_first_not_of("0123456789") == std::string_view::npos) {
      parsed->kind = ParsedLogLine::kMoreLines;
      parsed->label.assign(count);
      parsed->text.clear();
      return true;
    }
  }
  const std::size_t label_end = rest.find(kLabelEnd);
  if (label_end == 0 || label_end == std::string_view::npos) return false;
  parsed->kind = ParsedLogLine::kMatchingLine;
  parsed->label.assign(rest.substr(0, label_end));
  parsed->text.assign(rest.substr(label_end + kLabelEnd.size()));
  return true;
}

MatchingLinesLog::MatchingLinesLog(LineSink& log, platform::FileSystem& file_system,
                                   std::unique_ptr<MatchingLineReader> reader,
                                   const std::atomic<bool>* stop, PlaceLabeller label)
    : log_(log),
      file_system_(file_system),
      reader_(std::move(reader)),
      stop_(stop),
      label_(label) {}

void MatchingLinesLog::AppendFound(std::string_view path, const FoundLines* lines) {
  log_.Append(path);
  MatchingLinesResult result;
  if (lines != nullptr) {
    lines->lines.Replay(*this);
    result = lines->result;
  } else {
    result = reader_->Read(file_system_, std::string(path), stop_, *this);
  }
  if (result.outcome == MatchingLinesResult::kStopped) stopped_ = true;
  if (result.lines_left > 0) log_.Append(MoreLinesLogText(result.lines_left));
  if (result.system_error != 0) RaiseInOutError(platform::IoErrorCode(result.system_error));
}

void MatchingLinesLog::BeginLine(const LinePlace& place) {
  line_ = MatchingLineLogText(place.number, label_(place), {});
  label_bytes_ = line_.size();
  marks_.clear();
}

void MatchingLinesLog::LineText(std::string_view piece) { line_ += piece; }

void MatchingLinesLog::LineHits(std::span<const HitSpan> hits) {
  for (const HitSpan& hit : hits) {
    marks_.push_back({label_bytes_ + hit.begin, label_bytes_ + hit.end});
  }
}

void MatchingLinesLog::EndLine() {
  if (marks_.empty()) {
    log_.Append(line_);
  } else {
    log_.AppendMarked(line_, marks_);
  }
}

}  // namespace kw
