#include "app/qt/plain_text_log.h"

#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "common/text_lines.h"

namespace kw::qt {

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

PlainTextLog::PlainTextLog(QPlainTextEdit& box) : box_(box) { box_.setUndoRedoEnabled(false); }

void PlainTextLog::SetText(std::string_view text) {
  QString paragraphs;
  bool first = true;
  for (const std::string& line : SplitLines(text)) {
    if (!first) paragraphs += QLatin1Char('\n');
    paragraphs += FromUtf8(line);
    first = false;
  }
  if (!text.empty() && IsLineBreak(text.back())) paragraphs += QLatin1Char('\n');
  box_.setPlainText(paragraphs);
}

void PlainTextLog::Append(std::string_view line) {
  QTextCursor cursor(box_.document());
  cursor.movePosition(QTextCursor::End);
  QString addition;
  // A text that does not end in a line end gets one first.
  if (!cursor.block().text().isEmpty()) addition += QLatin1Char('\n');
  addition += FromUtf8(line);
  addition += QLatin1Char('\n');
  cursor.insertText(addition);
  box_.setTextCursor(cursor);
}

std::string PlainTextLog::Text() const {
  std::string text;
  const QTextDocument& document = *box_.document();
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block != document.begin()) text += "\r\n";
    text += block.text().toStdString();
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
  return box_.document()->findBlockByNumber(index).text().toStdString();
}

}  // namespace kw::qt
