// The check boxes of how the keyword is compared ("不区分大小写",
// "不区分全半角", "不区分简繁", "全字匹配"): where they stand, that they
// start off, that each changes what the search finds (alone and together),
// that they are disabled during a search, and that the window remembers
// them in "zj-options.ini" without touching "zj.ini".
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <optional>
#include <string>

#include "app/tests/qt/option_box_window.h"
#include "app/window/comparison_boxes.h"
#include "settings/search_choices.h"
#include "tests/support/temp_tree.h"

namespace kw::qt::testing {

namespace {

using kw::testing::ReadWholeFile;

QString Q(std::string_view text) { return OptionBoxWindow::Text(text); }

}  // namespace

class ComparisonBoxesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    w_.Tree().File("data/exact.txt", "电子发票 cat\n");
    w_.Tree().File("data/upper.txt", "电子发票 CAT\n");
    w_.Tree().File("data/wide.txt", "电子发票 ｃａｔ\n");
    w_.Tree().File("data/traditional.txt", "電子發票 cat\n");
    w_.Tree().File("data/word.txt", "电子发票 concat\n");
    w_.Tree().File("run/zj.ini", w_.Tree().Path("data") + "\r\n电子发票 cat\r\n*.txt\r\n");
    w_.Enter();
  }
  void cleanup() { w_.Reset(); }

  void theBoxesStandInTheOptionColumnUncheckedByDefault() {
    MakeWindow();
    for (const ComparisonBox& entry : kComparisonBoxes) {
      const OptionPlace& place = *entry.place;
      QCheckBox& box = Box(place);
      QCOMPARE(box.text(), Q(place.text));
      QCOMPARE(box.geometry(), QRect(place.left, place.top, place.width, place.height));
      QVERIFY(box.isEnabled());
      QVERIFY(!box.isChecked());
    }
  }

  void eachBoxChangesWhatIsFound_data() {
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("found");
    const QString exact = "exact.txt", upper = "upper.txt", wide = "wide.txt",
                  traditional = "traditional.txt", word = "word.txt";
    QTest::newRow("none") << QStringList{} << "电子发票 cat" << QStringList{exact};
    QTest::newRow("case") << QStringList{Q(kIgnoreCaseBox.name)} << "电子发票 cat"
                          << QStringList{exact, upper};
    QTest::newRow("width") << QStringList{Q(kFoldWidthBox.name)} << "电子发票 cat"
                           << QStringList{exact, wide};
    QTest::newRow("width and case")
        << QStringList{Q(kFoldWidthBox.name), Q(kIgnoreCaseBox.name)} << "电子发票 CAT"
        << QStringList{exact, upper, wide};
    QTest::newRow("chinese") << QStringList{Q(kFoldChineseBox.name)} << "电子发票 cat"
                             << QStringList{exact, traditional};
    QTest::newRow("whole words off") << QStringList{} << "电子发票 c" << QStringList{exact, word};
    QTest::newRow("whole words") << QStringList{Q(kWholeWordsBox.name)} << "电子发票 c"
                                 << QStringList{};
    QTest::newRow("all four")
        << QStringList{Q(kIgnoreCaseBox.name), Q(kFoldWidthBox.name), Q(kFoldChineseBox.name),
                       Q(kWholeWordsBox.name)}
        << "電子發票 Cat" << QStringList{exact, upper, wide, traditional};
  }
  void eachBoxChangesWhatIsFound() {
    QFETCH(QStringList, checked);
    QFETCH(QString, keyword);
    QFETCH(QStringList, found);
    MakeWindow();
    for (const QString& name : checked) {
      Click(*w_.Window().findChild<QCheckBox*>(name));
    }
    w_.Window().findChild<QLineEdit*>("Edit2")->setText(keyword);
    ClickSearch();
    QStringList listed;
    const QString data = Q(w_.Tree().Path("data"));
    for (const QString& line : Q(w_.Window().Form().Memo1().Text()).split("\r\n")) {
      if (line.startsWith(data)) listed << line.mid(data.size() + 1);
    }
    listed.sort();
    found.sort();
    QCOMPARE(listed, found);
  }

  void theBoxesAreDisabledDuringASearch() {
    MakeWindow();
    const auto any_enabled = [&] {
      return std::any_of(kComparisonBoxes.begin(), kComparisonBoxes.end(),
                         [&](const ComparisonBox& entry) { return Box(*entry.place).isEnabled(); });
    };
    QCOMPARE(w_.EnabledWhileSearching(any_enabled), std::optional<bool>(false));
    for (const ComparisonBox& entry : kComparisonBoxes) QVERIFY(Box(*entry.place).isEnabled());
  }

  void theWindowRemembersEachBox_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("line");
    QTest::newRow("ignore case") << 0 << "ignore_case=1\r\n";
    QTest::newRow("width") << 1 << "fold_width=1\r\n";
    QTest::newRow("chinese") << 2 << "fold_chinese=1\r\n";
    QTest::newRow("whole words") << 3 << "whole_words=1\r\n";
  }
  void theWindowRemembersEachBox() {
    QFETCH(int, index);
    QFETCH(QString, line);
    const ComparisonBox& entry = kComparisonBoxes[static_cast<std::size_t>(index)];
    const std::string settings = ReadWholeFile("zj.ini");
    MakeWindow();
    Click(Box(*entry.place));
    QVERIFY(w_.Window().close());
    const SearchChoices choices = LoadSearchChoices(platform::NativeFileSystem());
    QVERIFY(choices.*entry.choice);
    for (const ComparisonBox& other : kComparisonBoxes) {
      if (&other != &entry) QVERIFY(!(choices.*other.choice));
    }
    QVERIFY(ReadWholeFile("zj-options.ini").find(line.toStdString()) != std::string::npos);
    QCOMPARE(ReadWholeFile("zj.ini"), settings);
    MakeWindow();
    QVERIFY(Box(*entry.place).isChecked());
  }

 private:
  static void Click(QCheckBox& box) { OptionBoxWindow::ClickIndicator(box); }
  void MakeWindow() { w_.Make(); }
  void ClickSearch() { w_.ClickSearch(); }
  QCheckBox& Box(const OptionPlace& place) { return w_.Box(place); }

  OptionBoxWindow w_;
};

int RunComparisonBoxesTests(int argc, char** argv) {
  ComparisonBoxesTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace kw::qt::testing

#include "comparison_boxes_test.moc"
