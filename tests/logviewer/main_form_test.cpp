/*
 * Drives the Qt event-log window TFMainForm through real mouse clicks. Each test writes a
 * secondary and a primary log into a temporary folder and points the form at that folder through
 * an environment variable. It then opens the form and checks the grid model, header, filter lists
 * and status text. Rows may appear only once events are processed, so tests wait for them with
 * QTRY_COMPARE before acting. Helper objects answer modal boxes and catch browser calls, so no
 * test blocks on a dialog or opens a real browser.
 */
#include "logviewer/main_form.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "model/logging_manager.h"

namespace selvane::logview {
namespace {

// The fields of one log line that vary between test events; LineOf fixes the rest of the header.
struct Event {
  int32_t category;
  int32_t severityCode;
  int32_t time;
  const char* user;
  const char* message;
};

std::string LineOf(const Event& e) {
  // A user other than "n/a" counts as authenticated, which the grid shows as a blank Authenticated
  // cell.
  const TOVNLogContext context{e.user, "10.0.0.1", std::string(e.user) != "n/a"};
  return BuildLogHeader(20080303, e.time, e.category, e.severityCode, 1, context) + e.message;
}

void WriteLog(const QString& path, const std::vector<std::string>& lines) {
  QFile file(path);
  // QVERIFY only returns from this void helper on failure, so a file that will not open leaves the
  // test running with no log written.
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  for (const std::string& line : lines) {
    file.write(line.data(), static_cast<qint64>(line.size()));
    // CRLF after every line, as the writer ends its lines.
    file.write("\r\n");
  }
}

// Records 1 to 3 in the secondary file, 4 to 7 in the primary file; record 5 has category 9.
const Event kSecondary[] = {
    {3, 11, 8000000, "n/a", "Service Started"},
    {4, 10, 8010000, "fred", "User Logon"},
    {5, 11, 8020000, "n/a", "Task Started"},
};
// Times rise through both arrays, so reading order and time order agree; the category 9 record is
// the one the grid never shows.
const Event kPrimary[] = {
    {5, 19, 9000000, "n/a", "Task Failed"},
    {9, 11, 9010000, "n/a", "Unknown Category"},
    {5, 11, 9050725, "n/a", "Task Started"},
    {7, 12, 9100000, "n/a", "Slow Request"},
};

// Answers the next message box that opens: keeps its title and text, then closes it.
class MessageBoxCatcher : public QObject {
 public:
  // Polls every 10 ms because the box's exec runs its own event loop and blocks the caller. The
  // timer still fires inside that loop, finds the box as the active modal widget, records it and
  // accepts it. Polling stops after the first box, so one catcher answers one box.
  MessageBoxCatcher() {
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // No modal box is open yet, so polling goes on.
      if (box == nullptr) return;
      title = box->windowTitle();
      text = box->text();
      box->accept();
      timer_.stop();
    });
    timer_.start(10);
  }
  // Stays empty until a box is caught; tests wait for text to become non-empty.
  QString title;
  QString text;

 private:
  QTimer timer_;
};

// Receives the addresses that QDesktopServices would open.
class UrlCatcher : public QObject {
  Q_OBJECT

 public slots:
  // QDesktopServices calls this slot by name, so it must be a slot of a Q_OBJECT class.
  void OpenUrl(const QUrl& url) { urls.push_back(url); }

 public:
  std::vector<QUrl> urls;
};

}  // namespace

// Qt Test runs init before every private slot, so each test gets its own folder and freshly
// written logs.
class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void WindowShowsTheLogsInItsColumns();
  void HeaderClickedTwiceAndInfoUncheckedShowTheRightRows();
  void BadLineIsReportedAndTheRecordsBeforeStayLoaded();
  void HelpOpensTheConfiguredAddressAndAboutShowsTheBox();
  void RefreshRereadsAndExitCloses();

 private:
  std::unique_ptr<TFMainForm> OpenForm();
  // Both files share one base name and differ only by extension: Log for the primary file, Lg2 for
  // the secondary file.
  QString Path(const char* extension) const {
    return dir_->filePath(QStringLiteral("SelvaneScheduler.") + extension);
  }
  // Cell texts come from the grid's model DisplayRole, not from painted cells.
  static QStringList Row(const TFMainForm& form, int row);
  static QStringList Column(const TFMainForm& form, int column);
  // The texts of the list's rows, each unchecked one marked "(unchecked)".
  static QStringList CheckedRows(const QListWidget& list);
  // Clicks a header section where it shows on screen, so the form's own header handling runs.
  static void ClickHeader(QTableView* grid, int column);
  static void ClickCheckBox(QListWidget* list, const QString& text);

  // Replaced in init; destroying the previous QTemporaryDir removes the previous test's files.
  std::unique_ptr<QTemporaryDir> dir_;
};

void MainFormTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  // The form takes its data folder from this variable, so it must be set before any form is
  // constructed.
  qputenv("SELVANE_DATA_DIR", dir_->path().toLocal8Bit());
  std::vector<std::string> lines;
  for (const Event& e : kSecondary) lines.push_back(LineOf(e));
  WriteLog(Path("Lg2"), lines);
  lines.clear();
  for (const Event& e : kPrimary) lines.push_back(LineOf(e));
  WriteLog(Path("Log"), lines);
}

std::unique_ptr<TFMainForm> MainFormTest::OpenForm() {
  auto form = std::make_unique<TFMainForm>();
  // Showing the form gives the header real geometry for clicks; the form is destroyed when the
  // caller's pointer leaves scope.
  form->show();
  return form;
}

QStringList MainFormTest::Row(const TFMainForm& form, int row) {
  QStringList texts;
  const QAbstractItemModel* model = form.VSTEvents()->model();
  for (int column = 0; column < model->columnCount(); ++column) {
    texts << model->index(row, column).data().toString();
  }
  return texts;
}

QStringList MainFormTest::Column(const TFMainForm& form, int column) {
  QStringList texts;
  const QAbstractItemModel* model = form.VSTEvents()->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    texts << model->index(row, column).data().toString();
  }
  return texts;
}

QStringList MainFormTest::CheckedRows(const QListWidget& list) {
  QStringList rows;
  for (int row = 0; row < list.count(); ++row) {
    const QListWidgetItem& item = *list.item(row);
    rows << item.text() + (item.checkState() == Qt::Checked ? "" : " (unchecked)");
  }
  return rows;
}

void MainFormTest::ClickHeader(QTableView* grid, int column) {
  // Scrolls the column into view first, since Message may start beyond the viewport. The section's
  // edges are then clamped to the visible area and the middle of the visible part is clicked.
  grid->scrollTo(grid->model()->index(0, column));
  QHeaderView* header = grid->horizontalHeader();
  const int left = std::max(0, header->sectionViewportPosition(column));
  const int right = std::min(header->viewport()->width(),
                             header->sectionViewportPosition(column) + header->sectionSize(column));
  // A section with no visible width could not be clicked.
  QVERIFY(right > left);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint((left + right) / 2, header->height() / 2));
}

void MainFormTest::ClickCheckBox(QListWidget* list, const QString& text) {
  const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
  QCOMPARE(found.size(), 1);
  // The rectangle is in list viewport coordinates, matching the widget the click is sent to. The
  // indicator is taken as roughly a row-height square at the left, so half the height plus 2
  // pixels lands inside it.
  const QRect rect = list->visualItemRect(found.front());
  // The check box sits at the left of the item.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    QPoint(rect.left() + rect.height() / 2 + 2, rect.center().y()));
}

void MainFormTest::WindowShowsTheLogsInItsColumns() {
  const auto form = OpenForm();
  // 7 records are read, and hiding the category 9 one leaves 6 rows.
  QTRY_COMPARE(form->VSTEvents()->model()->rowCount(), 6);

  QCOMPARE(form->windowTitle(),
           QStringLiteral("Holvard & Penrick - SelvaneScheduler - Service Event Log Viewer"));
  // At least the standard width, and wide enough that every column and the message are in
  // sight without scrolling.
  QVERIFY(form->width() >= 612);
  // The height is fixed, while the width only has a lower bound because it grows with the font.
  QCOMPARE(form->height(), 426);
  QVERIFY(form->font().bold());
  QCOMPARE(form->font().pointSize(), 8);
  QCOMPARE(form->DataFolderPath(), dir_->path());

  QHeaderView* header = form->VSTEvents()->horizontalHeader();
  const QStringList titles = {"Category", "Severity",      "Date",     "Time",
                              "User Id",  "Authenticated", "RemoteIP", "Message"};
  // -1 and 0 let any width pass, so Authenticated and Message have no fixed minimum here.
  const int widths[] = {75, 60, 80, 60, 80, -1, 80, 0};
  const QList<bool> centred = {true, true, false, false, false, true, false, false};
  const QAbstractItemModel* model = form->VSTEvents()->model();
  QCOMPARE(model->columnCount(), 8);
  QStringList shownTitles;
  QList<bool> shownCentred;
  for (int column = 0; column < 8; ++column) {
    shownTitles << model->headerData(column, Qt::Horizontal).toString();
    // At least the column's standard width; wider only where this machine's font needs the room.
    const int width = header->sectionSize(column);
    QVERIFY2(width >= widths[column],
             qPrintable(titles[column] + " is " + QString::number(width) + " wide"));
    // Alignment is read from the first row's cell data, not from the header.
    const int alignment = model->index(0, column).data(Qt::TextAlignmentRole).toInt();
    shownCentred << bool(alignment & Qt::AlignHCenter);
  }
  QCOMPARE(shownTitles, titles);
  QCOMPARE(shownCentred, centred);
  // Dates and times are never cut.
  const QFontMetrics metrics = form->VSTEvents()->fontMetrics();
  QVERIFY(header->sectionSize(2) > metrics.horizontalAdvance(QStringLiteral("May 30, 2008")));
  QVERIFY(header->sectionSize(3) > metrics.horizontalAdvance(QStringLiteral("23:59:59")));
  // Nor the user id the utility writes.
  QVERIFY(header->sectionSize(4) > metrics.horizontalAdvance(QStringLiteral("Config Applet")));
  // The message is readable at the first size: it starts in sight and has room.
  const int viewport = form->VSTEvents()->viewport()->width();
  // The Message column must start at least 300 pixels before the viewport's right edge.
  QVERIFY(header->sectionViewportPosition(7) + 300 <= viewport);
  // The sections together fill the viewport exactly, with no blank strip and no horizontal
  // overflow.
  QCOMPARE(header->length(), viewport);
  QVERIFY(header->sectionsMovable());
  // Section 2 is Date, so the grid opens sorted by date descending, like EventLog's default.
  QCOMPARE(header->sortIndicatorSection(), 2);
  QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
  QCOMPARE(form->VSTEvents()->selectionBehavior(), QAbstractItemView::SelectRows);
  QVERIFY(form->VSTEvents()->showGrid());

  // Newest event of the primary file on top; category 9 never shown.
  QCOMPARE(Column(*form, 7), (QStringList{"Slow Request", "Task Started", "Task Failed",
                                          "Task Started", "User Logon", "Service Started"}));
  // Row 0 is the last primary line. Category 7 is shown as Http Trace, code 12 as Warning, time
  // 9100000 as " 9:10:00", and user "n/a" gets the '*' flag.
  QCOMPARE(Row(*form, 0), (QStringList{"Http Trace", "Warning", "Mar  3, 2008", " 9:10:00", "n/a",
                                       "*", "10.0.0.1", "Slow Request"}));

  // Every filter row checked.
  QCOMPARE(CheckedRows(*form->CategoryList()),
           (QStringList{"Security", "Exceptions", "Core Audit", "User Audit", "Task Audit",
                        "Http Audit", "Http Trace", "Batch Task"}));
  QCOMPARE(CheckedRows(*form->SeverityList()),
           (QStringList{"Success", "Info", "Warning", "Failure"}));
  // The first count includes the hidden category 9 record; the second counts grid rows.
  QCOMPARE(form->StatusPane()->text(), QStringLiteral("7 Events Read - 6 Shown"));
  for (const char* name : {"rzBAbout", "rzBHelp", "rzBRefresh", "rzBDone"}) {
    QVERIFY2(form->findChild<QPushButton*>(name) != nullptr, name);
  }
  QCOMPARE(form->findChild<QPushButton*>("rzBDone")->text(), QStringLiteral("E&xit"));
}

void MainFormTest::HeaderClickedTwiceAndInfoUncheckedShowTheRightRows() {
  const auto form = OpenForm();
  QTRY_COMPARE(form->VSTEvents()->model()->rowCount(), 6);
  QHeaderView* header = form->VSTEvents()->horizontalHeader();

  // A first click on Message sorts ascending.
  ClickHeader(form->VSTEvents(), 7);
  QCOMPARE(header->sortIndicatorSection(), 7);
  QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
  QCOMPARE(Column(*form, 7), (QStringList{"Service Started", "Slow Request", "Task Failed",
                                          "Task Started", "Task Started", "User Logon"}));
  // The equal messages in reading order: 08:02 (secondary file) before 09:05 (primary file).
  QCOMPARE(Column(*form, 3).mid(3, 2), (QStringList{" 8:02:00", " 9:05:07"}));

  // A second click on the same column flips to descending, so the equal Task Started rows swap and
  // the primary one comes first.
  ClickHeader(form->VSTEvents(), 7);
  QCOMPARE(header->sortIndicatorSection(), 7);
  QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
  QCOMPARE(Column(*form, 7), (QStringList{"User Logon", "Task Started", "Task Started",
                                          "Task Failed", "Slow Request", "Service Started"}));
  QCOMPARE(Column(*form, 3).mid(1, 2), (QStringList{" 9:05:07", " 8:02:00"}));

  // Unchecking Info rebuilds at once. With code 11 hidden three rows remain, still in descending
  // message order.
  ClickCheckBox(form->SeverityList(), "Info");
  QCOMPARE(form->SeverityList()->item(1)->checkState(), Qt::Unchecked);
  QCOMPARE(form->VSTEvents()->model()->rowCount(), 3);
  QCOMPARE(Row(*form, 0), (QStringList{"User Audit", "Success", "Mar  3, 2008", " 8:01:00", "fred",
                                       " ", "10.0.0.1", "User Logon"}));
  QCOMPARE(Row(*form, 1), (QStringList{"Task Audit", "Failure", "Mar  3, 2008", " 9:00:00", "n/a",
                                       "*", "10.0.0.1", "Task Failed"}));
  QCOMPARE(Row(*form, 2), (QStringList{"Http Trace", "Warning", "Mar  3, 2008", " 9:10:00", "n/a",
                                       "*", "10.0.0.1", "Slow Request"}));
  QCOMPARE(form->StatusPane()->text(), QStringLiteral("7 Events Read - 3 Shown"));

  // Another column: ascending.
  ClickHeader(form->VSTEvents(), 0);
  QCOMPARE(header->sortIndicatorSection(), 0);
  QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
  // The three rows left are ordered by category name.
  QCOMPARE(Column(*form, 0), (QStringList{"Http Trace", "Task Audit", "User Audit"}));
}

void MainFormTest::BadLineIsReportedAndTheRecordsBeforeStayLoaded() {
  // The first 65 characters of a valid line, one short of the 66-character minimum, so loading
  // stops with the Invalid Log Record message.
  const std::string bad = LineOf(kPrimary[0]).substr(0, 65);
  std::vector<std::string> lines = {LineOf(kPrimary[0]), bad, LineOf(kPrimary[2])};
  WriteLog(Path("Log"), lines);
  // Created before the form, so its timer is already polling when loading opens the error box.
  MessageBoxCatcher catcher;
  const auto form = OpenForm();
  // QTRY_VERIFY processes events, which lets the catcher's timer find and accept the box.
  QTRY_VERIFY(!catcher.text.isEmpty());
  QCOMPARE(catcher.text, QStringLiteral("Invalid Log Record = ") + QString::fromLatin1(bad));
  // Loading stopped: three records of the secondary file and one of the primary file were
  // read, but the grid was not rebuilt.
  QCOMPARE(form->Events().AllCount(), 4);
  QCOMPARE(form->VSTEvents()->model()->rowCount(), 0);
  QVERIFY(form->StatusPane()->text().startsWith(QStringLiteral("4 Events Read - 0 Shown")));
  // A rebuild (here after a check list change) shows the records read.
  ClickCheckBox(form->CategoryList(), "Security");
  // Security matches none of the four records read, so all four show once the grid is rebuilt.
  QCOMPARE(form->VSTEvents()->model()->rowCount(), 4);
}

void MainFormTest::HelpOpensTheConfiguredAddressAndAboutShowsTheBox() {
  const auto form = OpenForm();
  QTRY_COMPARE(form->VSTEvents()->model()->rowCount(), 6);
  // The form starts with the default help address, which uses https.
  QVERIFY(DefaultHelpUrl().startsWith(QStringLiteral("https://")));
  QCOMPARE(form->HelpUrl(), DefaultHelpUrl());

  UrlCatcher urls;
  // Routes https opens to UrlCatcher::OpenUrl instead of the system browser; the handler is
  // removed right after the click so nothing else is redirected.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "OpenUrl");
  form->SetHelpUrl(QStringLiteral("https://help.example.invalid/eventlogviewer.html"));
  QTest::mouseClick(form->findChild<QPushButton*>("rzBHelp"), Qt::LeftButton);
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  QCOMPARE(urls.urls.size(), size_t{1});
  QCOMPARE(urls.urls.front(),
           QUrl(QStringLiteral("https://help.example.invalid/eventlogviewer.html")));

  MessageBoxCatcher catcher;
  QTest::mouseClick(form->findChild<QPushButton*>("rzBAbout"), Qt::LeftButton);
  QTRY_VERIFY(!catcher.text.isEmpty());
  QVERIFY(catcher.text.contains(QStringLiteral("Event Log Viewer")));
  // The about text names the data folder in use, here the temporary one.
  QVERIFY(catcher.text.contains(dir_->path()));
}

void MainFormTest::RefreshRereadsAndExitCloses() {
  const auto form = OpenForm();
  QTRY_COMPARE(form->VSTEvents()->model()->rowCount(), 6);
  // Rewrites the primary file with a fifth record and leaves the secondary file as it was, so
  // Refresh reads 8 records and shows 7.
  std::vector<std::string> lines;
  for (const Event& e : kPrimary) lines.push_back(LineOf(e));
  lines.push_back(LineOf({1, 19, 9200000, "eve", "Logon Refused"}));
  WriteLog(Path("Log"), lines);
  QTest::mouseClick(form->findChild<QPushButton*>("rzBRefresh"), Qt::LeftButton);
  // The refresh runs within the click, so the rows can be counted without waiting.
  QCOMPARE(form->VSTEvents()->model()->rowCount(), 7);
  // The new record is read last, so date-descending order puts it on top; category 1 shows as
  // Security.
  QCOMPARE(Row(*form, 0).at(7), QStringLiteral("Logon Refused"));
  QCOMPARE(Row(*form, 0).at(0), QStringLiteral("Security"));

  QVERIFY(form->isVisible());
  // Exit hides the form, while the object itself lives until its unique_ptr ends.
  QTest::mouseClick(form->findChild<QPushButton*>("rzBDone"), Qt::LeftButton);
  QVERIFY(!form->isVisible());
}

}  // namespace selvane::logview

// Creates the QApplication the widgets need and runs every private slot of MainFormTest, each
// after init.
QTEST_MAIN(selvane::logview::MainFormTest)
#include "main_form_test.moc"
