// recent_completer.h: a box's recent inputs as a completion list.
//
// RecentCompleter gives a single-line box a QCompleter over the values
// handed to SetValues, in their order (newest first): the list shows the
// values that begin with what is typed, and Alt+Down in the box shows them
// all. The list is as wide as its longest value, however narrow the box.
// Delete in the open list takes the value under the cursor out of it
// and hands it to `remove` (the owner updates its lists and calls
// SetValues again). Values are byte strings (byte_text.h).
//
//   RecentCompleter folders(edit1, [&](const std::string& value) { ... });
//   folders.SetValues(recent.Of(kw::InputKind::kFolder));
#pragma once

#include <QCompleter>
#include <QLineEdit>
#include <QObject>
#include <QStringList>
#include <QStringListModel>

#include <functional>
#include <string>
#include <vector>

namespace kw::qt {

class RecentCompleter final : public QObject {
 public:
  using RemoveValue = std::function<void(const std::string& value)>;
  // The box must outlive this object.
  RecentCompleter(QLineEdit& box, RemoveValue remove);

  void SetValues(const std::vector<std::string>& values);
  QStringList Values() const { return model_->stringList(); }
  QCompleter& Completer() { return *completer_; }
  // ShowAll opens the list with every value, as Alt+Down does.
  void ShowAll();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void WidenPopup();

  QLineEdit& box_;
  RemoveValue remove_;
  QStringListModel* model_;
  QCompleter* completer_;
};

}  // namespace kw::qt
