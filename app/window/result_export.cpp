#include "app/window/result_export.h"

#include "common/text_lines.h"
#include "common/window_texts.h"
#include "search/lines/matching_lines_log.h"
#include "settings/log_file.h"

namespace kw {

namespace {

constexpr std::string_view kRecordEnd = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsOwnLine(std::string_view line) {
  for (const std::string_view own : {kStartLine, kEndLine, kStopLine, kWelcomeLine}) {
    if (line == own) return true;
  }
  return false;
}

// ForEachResult hands each result line of the log to `take`, with the path
// it belongs to and, for a matching line, what it holds (else null): the
// lines as the log shows them, or with `shown` what they stand for. The
// log's text is read once: a box may answer each Line by reading its whole
// text again.
template <typename Take>
void ForEachResult(const ResultsLog& log, const ShownLines* shown, Take&& take) {
  std::string path;
  ParsedLogLine parsed;
  int index = 0;
  std::string line;
  ForEachLine(log.Text(), [&](std::string_view shown_line) {
    line = shown != nullptr ? shown->RealOf(index, std::string(shown_line))
                            : std::string(shown_line);
    ++index;
    if (line.empty() || IsOwnLine(line)) {
      path.clear();
      return true;
    }
    if (!path.empty() && ParseMatchingLogLine(line, &parsed)) {
      take(line, path, &parsed);
      return true;
    }
    path = line;
    take(line, path, static_cast<const ParsedLogLine*>(nullptr));
    return true;
  });
}

void AppendCsvField(std::string_view field, std::string* out) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out->append(field);
    return;
  }
  out->push_back('"');
  for (const char c : field) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

void AppendCsvRecord(std::string_view path, std::string_view line, std::string_view text,
                     std::string* out) {
  AppendCsvField(path, out);
  out->push_back(',');
  AppendCsvField(line, out);
  out->push_back(',');
  AppendCsvField(text, out);
  out->append(kRecordEnd);
}

bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  const std::string_view tail = text.substr(text.size() - end.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

}  // namespace

ExportForm ExportFormOf(std::string_view file_name) {
  return EndsWithIgnoringAsciiCase(file_name, ".csv") ? ExportForm::kCsv : ExportForm::kText;
}

std::string ResultsText(const ResultsLog& log) {
  std::string text;
  ForEachResult(log, nullptr, [&](std::string_view line, const std::string&, const ParsedLogLine*) {
    text.append(line);
    text.append(kRecordEnd);
  });
  return text;
}

std::string ResultsCsv(const ResultsLog& log, const ShownLines& shown) {
  std::string csv(kByteOrderMark);
  AppendCsvRecord("path", "line", "text", &csv);
  // A path waits for its first matching line; one that gets none is a
  // record of its own.
  std::string waiting;
  ForEachResult(log, &shown, [&](std::string_view, const std::string& path,
                                const ParsedLogLine* parsed) {
    if (parsed == nullptr) {
      if (!waiting.empty()) AppendCsvRecord(waiting, "", "", &csv);
      waiting = path;
      return;
    }
    if (parsed->kind != ParsedLogLine::kMatchingLine) return;
    AppendCsvRecord(path, parsed->label, parsed->text, &csv);
    waiting.clear();
  });
  if (!waiting.empty()) AppendCsvRecord(waiting, "", "", &csv);
  return csv;
}

void ExportResults(platform::FileSystem& fs, const ResultsLog& log, const ShownLines& shown,
                   const std::string& file_name) {
  SaveBytesToFile(fs, ExportFormOf(file_name) == ExportForm::kCsv ? ResultsCsv(log, shown)
                                                                  : ResultsText(log),
                  file_name);
}

}  // namespace kw
