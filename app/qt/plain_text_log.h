// plain_text_log.h: the results log over a Qt multi-line text box.
//
// PlainTextLog keeps the log's lines in a QPlainTextEdit and answers the
// ResultsLog operations from its text: a line end of the log is a paragraph
// end of the box or a line separator (U+2028) inside a paragraph, and the
// text is the lines joined by CR LF; a text that ends in a line end shows as
// a last, empty paragraph or line (which is no line). Line ends in a text
// given to SetText are found by the rules of text_lines.h and come back as
// CR LF. Lines are bytes: those that are not UTF-8 come back unchanged (see
// byte_text.h, which never puts a line separator of a line's own into the
// box). However the box wraps a line on screen, it stays one line.
//
// Append puts a line at the end as a paragraph of its own, at once;
// AppendLines puts a batch in one insert, up to 32 lines to a paragraph: the
// box's document takes a paragraph for about a microsecond and a half, and
// a hundred thousand results as paragraphs would cost the window more than
// the search. The caret moves to the end, and the newest line into view, the
// next time the event loop turns (scrolling a box on every append would
// cost more than the search itself). The box keeps no undo history: a log
// of many thousands of paths would otherwise be held twice. The box counts
// a paragraph it has not yet laid out as one row; the log gives such
// paragraphs their lines as rows (after its inserts, and as soon as the box
// lays out anew on a resize), so that the scroll bar spans every line.
//
// AppendMarkedLines shows each mark (a matching line's hit) bold on a light
// background (kHitBackground), in the same one insert; the marks are the
// formats of the paragraphs' layouts (QTextLayout::formats), not the text's,
// so they cost the box no more than a plain insert and stay out of what is
// copied, and a paragraph the user edits loses them (all of its up to 32
// lines: the document tells which paragraphs changed, not where). What is copied or
// dragged from the box is its plain text only (LogBox), line separators as
// line ends.
//
// LogLineAt and LogLineCursor map between a place in the box and the
// number of the log's line there, for the window's actions on a line.
//
//   kw::qt::PlainTextLog log(memo);
//   log.Append("搜索开始....");   // log.Text() == "搜索开始....\r\n"
#pragma once

#include <QPlainTextEdit>
#include <QTextCharFormat>

#include "common/results_log.h"

class QMimeData;
class QTextCursor;
class QTextDocument;

namespace kw::qt {

// LogBox is the log's text box: a QPlainTextEdit whose copies are plain text.
class LogBox final : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  QMimeData* createMimeDataFromSelection() const override;
};

// LogLineAt is the number of the log's line (counted from 0) that holds
// `cursor`, in a box a PlainTextLog fills.
int LogLineAt(const QTextCursor& cursor);

// LogLineCursor is a cursor at the start of the log's line `line` of
// `document`, or at its end where there is no such line.
QTextCursor LogLineCursor(QTextDocument& document, int line);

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
  // A batch of 100,000 lines, their marks included, is about 25 ms of the
  // box's time on a fast machine.
  std::size_t LinesPerBatch() const override { return 100000; }

 private:
  class EndFollower;
  // Insert is AppendMarkedLines, and with no marks AppendLines.
  void Insert(std::string_view lines, std::span<const LineMark> marks);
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
  QMetaObject::Connection relayouts_;  // the box's layout anew
  // The box's rows as the log last counted them (0: none of several lines).
  int estimated_rows_ = 0;
  bool own_change_ = false;
  bool marked_ = false;  // some line shows marks
};

}  // namespace kw::qt
