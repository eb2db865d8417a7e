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
// background (kHitBackground), in the same one insert; the marks are the
// formats of the lines' layouts (QTextLayout::formats), not the text's, so
// they cost the box no more than a plain insert and stay out of what is
// copied, and a line the user edits loses them. What is copied or dragged
// from the box is its plain text only (LogBox).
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
#include <QTextCharFormat>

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
  ~PlainTextLog() override;
  PlainTextLog(const PlainTextLog&) = delete;
  PlainTextLog& operator=(const PlainTextLog&) = delete;

  void SetText(std::string_view text) override;
  void Append(std::string_view line) override;
  void AppendLines(std::string_view lines) override;
  void AppendMarkedLines(std::string_view lines, std::span<const LineMark> marks) override;
  std::string Text() const override;
  int Count() const override;
  std::string Line(int index) const override;

 private:
  class EndFollower;
  // OwnChange marks the box's changes that are the log's own inserts.
  struct OwnChange {
    explicit OwnChange(PlainTextLog& log) : log_(log) { log_.own_change_ = true; }
    ~OwnChange() { log_.own_change_ = false; }
    PlainTextLog& log_;
  };

  QPlainTextEdit& box_;
  EndFollower* end_follower_;  // owned by the box
  QTextCharFormat hit_format_;
  QMetaObject::Connection changes_;  // the box's edits, which drop marks
  bool own_change_ = false;
  bool marked_ = false;  // some line shows marks
};

}  // namespace kw::qt
