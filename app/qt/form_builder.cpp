#include "app/qt/form_builder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTextOption>

#include <algorithm>
#include <limits>
#include <vector>

#include "app/qt/byte_text.h"
#include "app/qt/plain_text_log.h"
#include "common/text_lines.h"

namespace kw::qt {

namespace {

QWidget* CreateEdit(const ControlDescription& control, QWidget& window) {
  auto* edit = new QLineEdit(FromUtf8(control.text), &window);
  // Qt's default limit of 32767 characters would cut a long folder text
  // read from "zj.ini" without a word.
  edit->setMaxLength(std::numeric_limits<int>::max());
  return edit;
}

QWidget* CreateMemo(const ControlDescription& control, QWidget& window) {
  auto* memo = new LogBox(&window);
  QString lines;
  for (const std::string& line : SplitLines(control.text)) {
    if (!lines.isEmpty()) lines += QLatin1Char('\n');
    lines += FromUtf8(line);
  }
  memo->setPlainText(lines);
  memo->setTabChangesFocus(true);
  if (control.word_wrap) {
    // Wrap at the box's width, between words where it can, and inside a
    // word (a long path) where it must.
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  } else {
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  }
  const bool wants_vertical =
      control.scroll_bars == ScrollBars::kVertical || control.scroll_bars == ScrollBars::kBoth;
  const bool wants_horizontal =
      control.scroll_bars == ScrollBars::kHorizontal || control.scroll_bars == ScrollBars::kBoth;
  memo->setVerticalScrollBarPolicy(wants_vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // Wrapped lines never reach past the box, so a horizontal bar would
  // have nothing to scroll.
  memo->setHorizontalScrollBarPolicy(wants_horizontal && !control.word_wrap ? Qt::ScrollBarAlwaysOn
                                                                            : Qt::ScrollBarAlwaysOff);
  return memo;
}

QWidget* CreateButton(const ControlDescription& control, QWidget& window) {
  auto* button = new QPushButton(FromUtf8(control.text), &window);
  // Neither default nor cancel button: Enter and Escape in the boxes
  // start nothing.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QWidget* CreateLabel(const ControlDescription& control, QWidget& window) {
  auto* label = new QLabel(FromUtf8(control.text), &window);
  label->setTextFormat(Qt::PlainText);
  label->setAutoFillBackground(!control.parent_color);
  return label;
}

QWidget* CreateControl(const ControlDescription& control, QWidget& window) {
  switch (control.control_class) {
    case ControlClass::kEdit:
      return CreateEdit(control, window);
    case ControlClass::kMemo:
      return CreateMemo(control, window);
    case ControlClass::kButton:
      return CreateButton(control, window);
    case ControlClass::kLabel:
      return CreateLabel(control, window);
  }
  return nullptr;
}

}  // namespace

void BuildForm(const FormDescription& form, int screen_ppi, QWidget& window) {
  const auto scale = [&](int pixels) { return ScaleToPpi(pixels, screen_ppi, form.design_ppi); };

  window.setWindowTitle(FromUtf8(form.caption));
  window.resize(scale(form.client_width), scale(form.client_height));
  window.move(form.left, form.top);

  std::vector<std::pair<int, QWidget*>> tab_stops;
  for (const ControlDescription& control : form.controls) {
    QWidget* widget = CreateControl(control, window);
    widget->setObjectName(FromUtf8(control.name));
    widget->move(scale(control.left), scale(control.top));
    if (control.auto_size) {
      widget->adjustSize();
    } else {
      widget->resize(scale(control.width), scale(control.height));
    }
    if (control.tab_order == kNoTabStop) {
      widget->setFocusPolicy(Qt::NoFocus);
    } else {
      tab_stops.emplace_back(control.tab_order, widget);
    }
  }
  std::sort(tab_stops.begin(), tab_stops.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < tab_stops.size(); ++i) {
    QWidget::setTabOrder(tab_stops[i - 1].second, tab_stops[i].second);
  }
}

}  // namespace kw::qt
