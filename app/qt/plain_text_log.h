// plain_text_log.h: the results log over a Qt multi-line text box.
//
// PlainTextLog keeps the log's lines as the paragraphs of a QPlainTextEdit,
// one paragraph per line however the box wraps it on screen, and answers
// the ResultsLog operations from them: the text is the lines joined by
// CR LF, and a text that ends in a line end shows as a last, empty
// paragraph (which is no line). Line ends in a text given to SetText are
// found by the rules of text_lines.h and come back as CR LF. Lines are
// bytes: those that are not UTF-8 come back unchanged (see byte_text.h).
//
// AppendMarkedLines shows each mark (a matching line's hit) bold on a light
// background (kHitBackground), in the same one insert; the box holds them
// as its text's own formats, so they stay with their text as the user
// edits it. What is copied or dragged from the box is its plain text only
// (LogBox), the marks left behind.
//
// Append puts the line at the end at once, AppendLines a batch of lines in
// one insert; the caret moves there, and the newest line into view, the
// next time the event loop turns (scrolling a box on every append would
// cost more than the search itself). The box
// keeps no undo history: a log of many thousands of paths would otherwise
// be held twice.
//
//   kw::qt::PlainTextLog log(memo);
//   log.Append("搜索开始....");   // log.Text() == "搜索开始....\r\n"
#pragma once

#include <QPlainTextEdit>

#include "common/results_log.h"

class QMimeData;

namespace kw::qt {

// LogBox is the log's text box: a QPlainTextEdit whose copies are plain text.
class LogBox final : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  QMimeData* createMimeDataFromSelection() const override;
};

class PlainTextLog final : public ResultsLog {
 public:
  // The box must outlive this object.
  explicit PlainTextLog(QPlainTextEdit& box);

  void SetText(std::string_view text) override;
  void Append(std::string_view line) override;
  void AppendLines(std::string_view lines) override;
  void AppendMarkedLines(std::string_view lines, std::span<const LineMark> marks) override;
  std::string Text() const override;
  int Count() const override;
  std::string Line(int index) const override;

 private:
  class EndFollower;

  QPlainTextEdit& box_;
  EndFollower* end_follower_;  // owned by the box
};

}  // namespace kw::qt
