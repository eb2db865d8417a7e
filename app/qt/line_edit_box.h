// line_edit_box.h: a TextBox over a Qt single-line edit box.
//
// Texts cross as whole UTF-8 strings, exactly as the box holds them.
//
//   kw::qt::LineEditBox folder(edit1);
//   folder.SetText("/home/me/src");
#pragma once

#include <QLineEdit>
#include <QString>

#include "common/text_box.h"

namespace kw::qt {

class LineEditBox final : public TextBox {
 public:
  // The edit box must outlive this object.
  explicit LineEditBox(QLineEdit& edit) : edit_(edit) {}

  std::string Text() const override { return edit_.text().toStdString(); }
  void SetText(std::string_view text) override {
    edit_.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }

 private:
  QLineEdit& edit_;
};

}  // namespace kw::qt
