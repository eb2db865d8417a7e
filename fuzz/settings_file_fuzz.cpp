// Differential fuzz target: loading and saving "zj.ini" against the plain
// model of its rules.
//
// Input layout: a flags byte, a seed for the sizes of the reads, a byte
// that may make one read fail, then the file's bytes. Flags bits 1-2 put a
// byte-order mark in front (none, FF FE, FE FF, EF BB BF), so that both
// UTF-16 orders, odd byte counts and unpaired surrogates come often.
//
// Load: the window's loading sequence runs on the file. Its boxes, its
// log and the error it raises must be what the model's lines give; a read
// that fails counts as the end of the file; the file is closed afterwards.
// Save: the same bytes, made into three texts of valid UTF-8 without line
// ends (the only texts a box holds), are saved and loaded again: the file
// is the texts with CR LF after each, and the boxes get them back.
#include <cstdint>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/results_log.h"
#include "common/text_box.h"
#include "common/window_texts.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/one_file_system.h"
#include "fuzz/settings_model.h"
#include "settings/settings_file.h"

namespace {

using kw::fuzz::Mismatch;

constexpr const char* kMarks[] = {"", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"};
constexpr const char* kDesignTexts[] = {"design folder", "design keyword", "design mask"};

void CheckLoad(const std::string& bytes, std::uint32_t seed, int failing_read) {
  kw::fuzz::OneFileSystem fs(kw::kSettingsFileName, bytes, seed, failing_read);
  kw::PlainTextBox boxes[3] = {kw::PlainTextBox(kDesignTexts[0]),
                               kw::PlainTextBox(kDesignTexts[1]),
                               kw::PlainTextBox(kDesignTexts[2])};
  kw::LineList log("Memo1");
  std::string error;
  try {
    kw::LoadSettings(fs, log, boxes[0], boxes[1], boxes[2], kw::kWelcomeLine);
  } catch (const kw::EStringListError& list_error) {
    error = list_error.Message();
  }

  const std::string delivered = bytes.substr(0, fs.Delivered());
  const std::vector<std::string> lines = kw::fuzz::ModelSettingsLines(delivered);
  const std::size_t filled = std::min<std::size_t>(lines.size(), 3);
  const std::string expected_error =
      lines.size() >= 3 ? "" : "List index exceeds bounds (" + std::to_string(lines.size()) + ")";
  if (fs.FileOpen()) Mismatch("load left the file open", {{"file", bytes}});
  if (error != expected_error) {
    Mismatch("load raised the wrong error", {{"file", delivered}, {"error", error}});
  }
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string expected = i < filled ? lines[i] : kDesignTexts[i];
    if (boxes[i].Text() != expected) {
      Mismatch("a box got the wrong text", {{"file", delivered}, {"box", boxes[i].Text()},
                                            {"expected", expected}});
    }
  }
  if (lines.size() >= 3) {
    if (log.Text() != kw::kWelcomeLine) Mismatch("no welcome line", {{"file", delivered}});
    return;
  }
  if (log.Count() != static_cast<int>(lines.size())) {
    Mismatch("the log holds the wrong number of lines", {{"file", delivered}, {"log", log.Text()}});
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (log.Line(static_cast<int>(i)) != lines[i]) {
      Mismatch("the log holds a wrong line", {{"file", delivered}, {"log", log.Text()}});
    }
  }
}

// Texts turns bytes into three box texts: each byte picks a token of valid
// UTF-8, and the byte 0x00 moves on to the next text.
std::vector<std::string> Texts(const std::string& bytes) {
  static constexpr const char* kTokens[] = {"a", "Z", " ", "\\", "/", "*", "?", ".", "é",
                                            "中", "\xEF\xBB\xBF" /* U+FEFF */, "\U0001F600"};
  std::vector<std::string> texts(3);
  std::size_t current = 0;
  for (unsigned char c : bytes) {
    if (c == 0) {
      if (++current == texts.size()) break;
      continue;
    }
    texts[current] += kTokens[c % std::size(kTokens)];
  }
  return texts;
}

void CheckSaveAndLoad(const std::string& bytes) {
  const std::vector<std::string> texts = Texts(bytes);
  kw::fuzz::OneFileSystem fs(kw::kSettingsFileName, "old", 1, -1);
  const kw::PlainTextBox folder(texts[0]), keyword(texts[1]), mask(texts[2]);
  kw::LineList log("results");
  kw::SaveSettings(fs, log, folder, keyword, mask);
  const std::string expected_file = texts[0] + "\r\n" + texts[1] + "\r\n" + texts[2] + "\r\n";
  if (fs.Bytes() != expected_file) {
    Mismatch("save wrote the wrong bytes", {{"file", fs.Bytes()}, {"expected", expected_file}});
  }
  if (log.Count() != 3) Mismatch("save left the log without its three lines", {{"log", log.Text()}});

  kw::PlainTextBox boxes[3];
  kw::LoadSettings(fs, log, boxes[0], boxes[1], boxes[2], kw::kWelcomeLine);
  for (std::size_t i = 0; i < 3; ++i) {
    // A folder text that begins with U+FEFF comes back without it: its
    // bytes are the UTF-8 byte-order mark at the front of the file.
    std::string expected = texts[i];
    if (i == 0 && expected.starts_with("\xEF\xBB\xBF")) expected.erase(0, 3);
    if (boxes[i].Text() != expected) {
      Mismatch("a saved text came back changed", {{"saved", texts[i]}, {"loaded", boxes[i].Text()}});
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kw::fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  const std::uint32_t seed = input.Byte();
  const std::uint8_t failure = input.Byte();
  const int failing_read = (failure & 0x80) != 0 ? failure & 0x0F : -1;
  const std::string rest = input.Rest();
  CheckLoad(kMarks[(flags >> 1) & 3] + rest, seed, failing_read);
  CheckSaveAndLoad(rest);
  return 0;
}
