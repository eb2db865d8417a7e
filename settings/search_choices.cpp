#include "settings/search_choices.h"

#include <string_view>

#include "common/exceptions.h"
#include "common/results_log.h"
#include "settings/log_file.h"

namespace kw {
namespace {

bool ParseFlag(std::string_view value, bool* flag) {
  if (value == "1" || value == "true") {
    *flag = true;
    return true;
  }
  if (value == "0" || value == "false") {
    *flag = false;
    return true;
  }
  return false;
}

void TakeLine(std::string_view line, SearchChoices* choices) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = line.substr(0, equals);
  const std::string_view value = line.substr(equals + 1);
  if (key == "encoding") {
    choices->encoding.assign(value);
  } else if (key == "documents") {
    ParseFlag(value, &choices->documents);
  } else if (key == "matching_lines") {
    ParseFlag(value, &choices->matching_lines);
  } else if (key == "exclude") {
    choices->exclude.assign(value);
  } else if (key == "regex") {
    ParseFlag(value, &choices->regex);
  } else if (key == "several_words") {
    ParseFlag(value, &choices->several_words);
  }
}

void AddLine(std::string* text, std::string_view key, std::string_view value) {
  text->append(key);
  text->push_back('=');
  text->append(value);
  text->append("\r\n");
}

}  // namespace

SearchChoices LoadSearchChoices(platform::FileSystem& fs, const std::string& file_name) {
  SearchChoices choices;
  LineList lines;
  try {
    LoadLogFromFile(fs, lines, file_name);
  } catch (const Exception&) {
    return choices;  // missing or unreadable: the defaults
  }
  for (int i = 0; i < lines.Count(); ++i) TakeLine(lines.Line(i), &choices);
  return choices;
}

int SaveSearchChoices(platform::FileSystem& fs, const SearchChoices& choices,
                      const std::string& file_name) {
  std::string text;
  AddLine(&text, "encoding", choices.encoding);
  AddLine(&text, "documents", choices.documents ? "1" : "0");
  AddLine(&text, "matching_lines", choices.matching_lines ? "1" : "0");
  AddLine(&text, "exclude", choices.exclude);
  // A choice newer than the file's first lines is written only once it
  // is made, so that a file of the defaults stays what it was.
  if (choices.regex) AddLine(&text, "regex", "1");
  if (choices.several_words) AddLine(&text, "several_words", "1");
  platform::ReplaceStep step;
  return fs.ReplaceFileContents(file_name, text, &step);
}

}  // namespace kw
