// line_edit_box.h: a TextBox over a Qt single-line edit box.
//
// Texts cross as whole byte strings, exactly as the box holds them: bytes
// that are not UTF-8 survive the box unchanged (see byte_text.h).
//
//   kw::qt::LineEditBox folder(edit1);
//   folder.SetText("/home/me/src");
#pragma once

#include <QLineEdit>
#include <QString>

#include "app/qt/byte_text.h"
#include "common/text_box.h"

namespace kw::qt {

class LineEditBox final : public TextBox {
 public:
  // The edit box must outlive this object.
  explicit LineEditBox(QLineEdit& edit) : edit_(edit) {}

  std::string Text() const override { return FromQString(edit_.text()); }
  void SetText(std::string_view text) override { edit_.setText(ToQString(text)); }

 private:
  QLineEdit& edit_;
};

}  // namespace kw::qt
