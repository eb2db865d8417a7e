// text_box.h: a single-line text that the user edits, such as the folder,
// keyword and mask boxes of the window.
//
// Toolkit-neutral code (the settings file, the window's handlers) reads and
// sets these texts through TextBox; each front end adapts its own controls.
// Texts are whole UTF-8 strings, passed on exactly as they stand.
#pragma once

#include <string>
#include <string_view>

namespace kw {

class TextBox {
 public:
  virtual ~TextBox() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(std::string_view text) = 0;
};

// PlainTextBox holds its text in memory: for tests and the command line.
class PlainTextBox final : public TextBox {
 public:
  PlainTextBox() = default;
  explicit PlainTextBox(std::string_view text) : text_(text) {}
  std::string Text() const override { return text_; }
  void SetText(std::string_view text) override { text_.assign(text); }

 private:
  std::string text_;
};

}  // namespace kw
