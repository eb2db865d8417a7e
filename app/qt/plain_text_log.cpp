#include "app/qt/plain_text_log.h"

#include <QAbstractTextDocumentLayout>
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

namespace {

// A batch's lines share a paragraph of the box kLinesPerParagraph at a
// time, each ended by a line separator (U+2028) but the paragraph's last:
// the box's document spends about a microsecond and a half on each
// paragraph it takes, which for a hundred thousand results is more than the
// search itself, and next to nothing on the characters inside one.
constexpr int kLinesPerParagraph = 32;
constexpr QChar kLineEnd = QChar::LineSeparator;

// LinesOf is the number of the log's lines in `block`: one more than its
// line separators. The log notes the count of the paragraphs it puts in as
// the block's user state, which an edit of the block clears.
int LinesOf(const QTextBlock& block) {
  if (block.userState() > 0) return block.userState();
  return static_cast<int>(block.text().count(kLineEnd)) + 1;
}

// EndsInLineEnd is true when the box's text ends in a line end: the empty
// piece after it is no line.
bool EndsInLineEnd(const QTextDocument& document) {
  const QString last = document.lastBlock().text();
  return last.isEmpty() || last.back() == kLineEnd;
}

// EstimateLineCounts gives each paragraph that the box has not laid out
// its lines as its height in rows, where the box would count one: the
// scroll bar then spans the log's lines before the box has drawn them.
// `from` is the first block to look at.
void EstimateLineCounts(QTextDocument& document, QTextBlock from) {
  bool changed = false;
  for (QTextBlock block = from; block.isValid(); block = block.next()) {
    if (block.layout() != nullptr && block.layout()->lineCount() > 0) continue;
    const int lines = LinesOf(block);
    if (lines > 1 && block.lineCount() != lines) {
      block.setLineCount(lines);
      changed = true;
    }
  }
  if (changed) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
  }
}

}  // namespace

int LogLineAt(const QTextCursor& cursor) {
  int line = 0;
  const QTextBlock at = cursor.block();
  for (QTextBlock block = cursor.document()->begin(); block.isValid() && block != at;
       block = block.next()) {
    line += LinesOf(block);
  }
  return line + static_cast<int>(at.text().left(cursor.positionInBlock()).count(kLineEnd));
}

QTextCursor LogLineCursor(QTextDocument& document, int line) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const int lines = LinesOf(block);
    if (line < lines) {
      const QString text = block.text();
      qsizetype at = 0;
      for (int i = 0; i < line; ++i) at = text.indexOf(kLineEnd, at) + 1;
      QTextCursor cursor(block);
      cursor.setPosition(block.position() + static_cast<int>(at));
      return cursor;
    }
    line -= lines;
  }
  QTextCursor end(&document);
  end.movePosition(QTextCursor::End);
  return end;
}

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
  // The box lays its text out anew when its view's width changes (a
  // resize, a scroll bar that comes or goes) and then counts every
  // paragraph as one row until it draws it: the paragraphs of several lines
  // get their counts back at once, before the box sizes its scroll bar.
  relayouts_ = QObject::connect(box_.document()->documentLayout(),
                                &QAbstractTextDocumentLayout::update, end_follower_, [this] {
                                  QTextDocument& document = *box_.document();
                                  if (document.lineCount() * 2 >= estimated_rows_) return;
                                  EstimateLineCounts(document, document.begin());
                                  estimated_rows_ = document.lineCount();
                                });
  hit_format_.setFontWeight(QFont::Bold);
  hit_format_.setBackground(QBrush(QColor::fromRgb(kHitBackground)));
  // A paragraph the user edits is counted from its text again, and loses
  // its marks, which no longer stand where they did (the document tells
  // only which paragraphs changed); the box's own inserts keep theirs.
  changes_ = QObject::connect(box_.document(), &QTextDocument::contentsChange, end_follower_,
                   [this](int position, int /*removed*/, int added) {
                     if (own_change_) return;
                     QTextDocument& document = *box_.document();
                     // The change may name whole paragraphs, the last
                     // one's end included.
                     const QTextBlock last = document.findBlock(position + std::max(added, 1) - 1);
                     for (QTextBlock block = document.findBlock(position); block.isValid();
                          block = block.next()) {
                       block.setUserState(-1);
                       if (marked_ && block.layout() != nullptr &&
                           !block.layout()->formats().isEmpty()) {
                         block.layout()->clearFormats();
                         document.markContentsDirty(block.position(), block.length());
                       }
                       if (block == last) break;
                     }
                   });
}

PlainTextLog::~PlainTextLog() {
  QObject::disconnect(changes_);
  QObject::disconnect(relayouts_);
}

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
  estimated_rows_ = 0;
}

void PlainTextLog::Append(std::string_view line) {
  QTextCursor cursor(box_.document());
  cursor.movePosition(QTextCursor::End);
  QString addition;
  // A text that does not end in a line end gets one first.
  if (!EndsInLineEnd(*box_.document())) addition += QLatin1Char('\n');
  AppendToQString(line, &addition);
  addition += QLatin1Char('\n');
  const OwnChange own(*this);
  cursor.insertText(addition);
  end_follower_->FollowSoon();
}

void PlainTextLog::AppendLines(std::string_view lines) { Insert(lines, {}); }

void PlainTextLog::AppendMarkedLines(std::string_view lines, std::span<const LineMark> marks) {
  Insert(lines, marks);
}

void PlainTextLog::Insert(std::string_view lines, std::span<const LineMark> marks) {
  if (lines.empty()) return;
  QTextDocument& document = *box_.document();
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  QString addition;
  addition.reserve(static_cast<qsizetype>(lines.size()) + 1);
  // The lines go on in the last paragraph where the text ends in a line
  // end (the empty paragraph, or one the user ended with a line
  // separator), else in a new one.
  const bool new_paragraph = !EndsInLineEnd(document);
  if (new_paragraph) addition += QLatin1Char('\n');
  const qsizetype first_offset = new_paragraph ? 0 : document.lastBlock().length() - 1;
  // Each paragraph's number of lines, and each marked paragraph's marks in
  // UTF-16 units from its start: the lines' bytes go in piece by piece
  // between their marks' edges, which are characters' edges.
  std::vector<int> paragraph_lines;
  std::vector<std::pair<std::size_t, QList<QTextLayout::FormatRange>>> marked;
  QList<QTextLayout::FormatRange> ranges;
  qsizetype paragraph_start = addition.size() - first_offset;
  int in_paragraph = 0;
  const auto end_paragraph = [&] {
    addition.back() = QLatin1Char('\n');
    if (!ranges.isEmpty()) marked.emplace_back(paragraph_lines.size(), std::move(ranges));
    ranges.clear();
    paragraph_lines.push_back(in_paragraph);
    paragraph_start = addition.size();
    in_paragraph = 0;
  };
  auto mark = marks.begin();
  std::size_t index = 0;
  ForEachLine(lines, [&](std::string_view line) {
    if (in_paragraph == kLinesPerParagraph) end_paragraph();
    std::size_t at = 0;
    for (; mark != marks.end() && mark->line == index; ++mark) {
      const std::size_t begin = std::clamp(mark->span.begin, at, line.size());
      const std::size_t end = std::clamp(mark->span.end, begin, line.size());
      if (begin == end) continue;
      AppendToQString(line.substr(at, begin - at), &addition);
      const qsizetype from = addition.size();
      AppendToQString(line.substr(begin, end - begin), &addition);
      ranges.append({static_cast<int>(from - paragraph_start),
                     static_cast<int>(addition.size() - from), hit_format_});
      at = end;
    }
    AppendToQString(line.substr(at), &addition);
    addition += kLineEnd;
    ++in_paragraph;
    ++index;
    return true;
  });
  if (in_paragraph > 0) end_paragraph();
  const int first_block = document.blockCount() - 1 + (new_paragraph ? 1 : 0);
  {
    const OwnChange own(*this);
    cursor.insertText(addition);
  }
  // Each new paragraph notes its lines (the first, where it went on after
  // the user's text, counts them from its text) and is counted as that
  // many rows until the box lays it out.
  QTextBlock block = document.findBlockByNumber(first_block);
  QTextBlock first = block;
  for (std::size_t paragraph = 0; paragraph < paragraph_lines.size() && block.isValid();
       ++paragraph, block = block.next()) {
    block.setUserState(paragraph == 0 && first_offset > 0 ? -1 : paragraph_lines[paragraph]);
  }
  auto marked_paragraph = marked.begin();
  block = first;
  for (std::size_t paragraph = 0; marked_paragraph != marked.end() && block.isValid();
       ++paragraph, block = block.next()) {
    if (marked_paragraph->first != paragraph) continue;
    // The marks are the paragraphs' layouts' own formats, not the
    // document's: the box lays out and draws only the lines it shows, and
    // a batch of marked lines costs hardly more than a plain one.
    QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    formats += marked_paragraph->second;
    block.layout()->setFormats(formats);
    marked_ = true;
    ++marked_paragraph;
  }
  if (!marked.empty()) {
    // New formats are a change of the document that it would report with
    // the user's next edit, as if the user had edited every paragraph that
    // holds marks; told to the box's layout now, they are not.
    const OwnChange own(*this);
    document.markContentsDirty(first.position(), document.characterCount() - first.position());
  }
  if (std::any_of(paragraph_lines.begin(), paragraph_lines.end(),
                  [](int lines_in) { return lines_in > 1; })) {
    EstimateLineCounts(document, first);
    estimated_rows_ = document.lineCount();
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
    text += FromQString(block.text().replace(kLineEnd, QStringLiteral("\r\n")));
  }
  return text;
}

int PlainTextLog::Count() const {
  const QTextDocument& document = *box_.document();
  int lines = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    lines += LinesOf(block);
  }
  return lines - (EndsInLineEnd(document) ? 1 : 0);
}

std::string PlainTextLog::Line(int index) const {
  if (index < 0 || index >= Count()) ThrowListIndexError(index);
  const QTextCursor at = LogLineCursor(*box_.document(), index);
  const QString text = at.block().text();
  const qsizetype from = at.positionInBlock();
  const qsizetype end = text.indexOf(kLineEnd, from);
  return FromQString(text.mid(from, end < 0 ? -1 : end - from));
}

}  // namespace kw::qt
