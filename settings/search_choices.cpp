#include "settings/search_choices.h"

#include <string_view>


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

// TakeLine sets the choice that `line` names; true for a line of ours (a
// key of ours, whatever its value).
bool TakeLine(std::string_view line, SearchChoices* choices) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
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
  } else if (key == "archives") {
    ParseFlag(value, &choices->archives);
  } else if (key == "preview") {
    ParseFlag(value, &choices->preview);
  } else if (key == "ignore_case") {
    ParseFlag(value, &choices->ignore_case);
  } else if (key == "fold_width") {
    ParseFlag(value, &choices->fold_width);
  } else if (key == "fold_chinese") {
    ParseFlag(value, &choices->fold_chinese);
  } else if (key == "whole_words") {
    ParseFlag(value, &choices->whole_words);
  } else {
    return false;
  }
  return true;
}

void AddLine(std::string* text, std::string_view key, std::string_view value) {
  text->append(key);
  text->push_back('=');
  text->append(value);
  text->append("\r\n");
}

}  // namespace

SearchChoices LoadSearchChoices(platform::FileSystem& fs, const std::string& file_name,
                                SideFileSkip* next_save) {
  SearchChoices choices;
  const SideFileSkip skip = ReadSideFile(
      fs, file_name, [&choices](std::string_view line) { return TakeLine(line, &choices); });
  if (next_save != nullptr) *next_save = skip;
  return choices;
}

SideFileSave SaveSearchChoices(platform::FileSystem& fs, const SearchChoices& choices,
                               const std::string& file_name) {
  std::string text;
  AddLine(&text, "encoding", choices.encoding);
  AddLine(&text, "documents", choices.documents ? "1" : "0");
  AddLine(&text, "matching_lines", choices.matching_lines ? "1" : "0");
  AddLine(&text, "exclude", choices.exclude);
  AddLine(&text, "ignore_case", choices.ignore_case ? "1" : "0");
  AddLine(&text, "fold_width", choices.fold_width ? "1" : "0");
  AddLine(&text, "fold_chinese", choices.fold_chinese ? "1" : "0");
  AddLine(&text, "whole_words", choices.whole_words ? "1" : "0");
  // A choice newer than the file's first lines is written only once it
  // is made, so that a file of the defaults stays what it was.
  if (choices.regex) AddLine(&text, "regex", "1");
  if (choices.several_words) AddLine(&text, "several_words", "1");
  if (choices.archives) AddLine(&text, "archives", "1");
  if (choices.preview) AddLine(&text, "preview", "1");
  return SaveSideFile(fs, file_name, text, [](std::string_view line) {
    SearchChoices ignored;
    return TakeLine(line, &ignored);
  });
}

}  // namespace kw
