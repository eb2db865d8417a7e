#include "app/qt/plain_text_log.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMetaObject>
#include <QMimeData>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <vector>

#include "app/qt/byte_text.h"
#include "app/window/log_feed.h"
#include "common/text_lines.h"

namespace kw::qt {

// EndFollower moves the box's caret to the end, and so the end into view,
// once the event loop turns: many appends between two repaints scroll once.
// It belongs to the box, so a pending move never outlives it.
class PlainTextLog::EndFollower : public QObject {
 public:
  explicit EndFollower(QPlainTextEdit& box) : QObject(&box), box_(box) {}

  void FollowSoon() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          pending_ = false;
          box_.moveCursor(QTextCursor::End);
        },
        Qt::QueuedConnection);
  }

 private:
  QPlainTextEdit& box_;
  bool pending_ = false;
};

PlainTextLog::PlainTextLog(QPlainTextEdit& box) : box_(box), end_follower_(new EndFollower(box)) {
  box_.setUndoRedoEnabled(false);
  hit_format_.setFontWeight(QFont::Bold);
  hit_format_.setBackground(QBrush(QColor::fromRgb(kHitBackground)));
  // A line the user edits loses its marks, which no longer stand where
  // they did; the box's own inserts keep theirs.
  changes_ = QObject::connect(box_.document(), &QTextDocument::contentsChange, end_follower_,
                   [this](int position, int /*removed*/, int added) {
                     if (own_change_ || !marked_) return;
                     QTextDocument& document = *box_.document();
                     const QTextBlock last = document.findBlock(position + added);
                     for (QTextBlock block = document.findBlock(position); block.isValid();
                          block = block.next()) {
                       if (block.layout() != nullptr && !block.layout()->formats().isEmpty()) {
                         block.layout()->clearFormats();
                         document.markContentsDirty(block.position(), block.length());
                       }
                       if (block == last) break;
                     }
                   });
}

PlainTextLog::~PlainTextLog() { QObject::disconnect(changes_); }

void PlainTextLog::SetText(std::string_view text) {
  // Straight into one text for the box: a huge text is not first split
  // into a list of lines.
  QString paragraphs;
  paragraphs.reserve(static_cast<qsizetype>(text.size()) + 1);
  bool first = true;
  ForEachLine(text, [&](std::string_view line) {
    if (!first) paragraphs += QLatin1Char('\n');
    AppendToQString(line, &paragraphs);
    first = false;
    return true;
  });
  if (!text.empty() && IsLineBreak(text.back())) paragraphs += QLatin1Char('\n');
  const OwnChange own(*this);
  box_.setPlainText(paragraphs);
  marked_ = false;
}

void PlainTextLog::Append(std::string_view line) {
  QTextCursor cursor(box_.document());
  cursor.movePosition(QTextCursor::End);
  QString addition;
  // A text that does not end in a line end gets one first.
  if (!cursor.block().text().isEmpty()) addition += QLatin1Char('\n');
  AppendToQString(line, &addition);
  addition += QLatin1Char('\n');
  const OwnChange own(*this);
  cursor.insertText(addition);
  end_follower_->FollowSoon();
}

void PlainTextLog::AppendLines(std::string_view lines) {
  if (lines.empty()) return;
  QTextCursor cursor(box_.document());
  cursor.movePosition(QTextCursor::End);
  QString addition;
  addition.reserve(static_cast<qsizetype>(lines.size()) + 1);
  if (!cursor.block().text().isEmpty()) addition += QLatin1Char('\n');
  ForEachLine(lines, [&](std::string_view line) {
    AppendToQString(line, &addition);
    addition += QLatin1Char('\n');
    return true;
  });
  const OwnChange own(*this);
  cursor.insertText(addition);
  end_follower_->FollowSoon();
}

void PlainTextLog::AppendMarkedLines(std::string_view lines, std::span<const LineMark> marks) {
  if (marks.empty()) {
    AppendLines(lines);
    return;
  }
  if (lines.empty()) return;
  QTextDocument& document = *box_.document();
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  QString addition;
  addition.reserve(static_cast<qsizetype>(lines.size()) + 1);
  const bool after_text = !cursor.block().text().isEmpty();
  if (after_text) addition += QLatin1Char('\n');
  // Each marked line's marks in UTF-16 units from its start: its bytes go
  // in piece by piece between its marks' edges, which are characters' edges.
  std::vector<std::pair<std::size_t, QList<QTextLayout::FormatRange>>> marked;
  auto mark = marks.begin();
  std::size_t index = 0;
  ForEachLine(lines, [&](std::string_view line) {
    const qsizetype line_start = addition.size();
    std::size_t at = 0;
    QList<QTextLayout::FormatRange> ranges;
    for (; mark != marks.end() && mark->line == index; ++mark) {
      const std::size_t begin = std::clamp(mark->span.begin, at, line.size());
      const std::size_t end = std::clamp(mark->span.end, begin, line.size());
      if (begin == end) continue;
      AppendToQString(line.substr(at, begin - at), &addition);
      const qsizetype from = addition.size();
      AppendToQString(line.substr(begin, end - begin), &addition);
      ranges.append({static_cast<int>(from - line_start), static_cast<int>(addition.size() - from),
                     hit_format_});
      at = end;
    }
    if (!ranges.isEmpty()) marked.emplace_back(index, std::move(ranges));
    AppendToQString(line.substr(at), &addition);
    addition += QLatin1Char('\n');
    ++index;
    return true;
  });
  const int first_block = document.blockCount() - 1 + (after_text ? 1 : 0);
  {
    const OwnChange own(*this);
    cursor.insertText(addition);
  }
  // The marks are the lines' layouts' own formats, not the document's: the
  // box lays out and draws only the lines it shows, and a batch of marked
  // lines costs hardly more than a plain one.
  QTextBlock block = document.findBlockByNumber(first_block);
  std::size_t line = 0;
  for (auto& [marked_line, ranges] : marked) {
    for (; line < marked_line && block.isValid(); ++line) block = block.next();
    if (!block.isValid()) break;
    block.layout()->setFormats(ranges);
    marked_ = true;
  }
  end_follower_->FollowSoon();
}

QMimeData* LogBox::createMimeDataFromSelection() const {
  auto* data = new QMimeData;
  data->setText(textCursor().selection().toPlainText());
  return data;
}

std::string PlainTextLog::Text() const {
  std::string text;
  const QTextDocument& document = *box_.document();
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block != document.begin()) text += "\r\n";
    text += FromQString(block.text());
  }
  return text;
}

int PlainTextLog::Count() const {
  const QTextDocument& document = *box_.document();
  // The paragraph after a final line end is empty and is no line.
  const bool ends_in_line_end = document.lastBlock().text().isEmpty();
  return document.blockCount() - (ends_in_line_end ? 1 : 0);
}

std::string PlainTextLog::Line(int index) const {
  if (index < 0 || index >= Count()) ThrowListIndexError(index);
  return FromQString(box_.document()->findBlockByNumber(index).text());
}

}  // namespace kw::qt
