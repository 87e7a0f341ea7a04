/*
 * Builds the viewer's main window: a heading, the event grid backed by EventTableModel over the
 * window's EventLog, two check lists, four buttons and a status bar. Construction lays out the
 * widgets and sizes the columns and the window to this machine's font. It then posts FormReady,
 * which fills the check lists and performs the first load once the event loop runs. Header clicks,
 * check-list changes and Refresh all update EventLog and then call RebuildGrid. RebuildGrid has
 * the model rebuild and refreshes the sort indicator and the status text. On destruction the grid
 * drops the model before the event log goes.
 */
#include "logviewer/main_form.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "common/date_routines.h"
#include "logviewer/event_table_model.h"
#include "platform/data_folder.h"

// Both are set by the build (src/logviewer/CMakeLists.txt).
#if !defined(SELVANE_LOGVIEW_HELP_URL) || !defined(SELVANE_VERSION)
#error "SELVANE_LOGVIEW_HELP_URL and SELVANE_VERSION must be defined"
#endif

namespace selvane::logview {
namespace {

// The window's size and the grid's column widths, in pixels of the window's 8-point font.
constexpr int kFormWidth = 612;
constexpr int kFormHeight = 426;
// Widths indexed by Column value; the message's entry is never used because that column stretches,
// and Authenticated's 0 leaves its width to the header's size hint.
constexpr int kColumnWidths[kColumnCount] = {75, 60, 80, 60, 80, 0, 80, 400};

// The widest texts a column of fixed-form values shows; empty for free texts.
std::vector<std::string> SampleTexts(Column column) {
  std::vector<std::string> samples;
  switch (column) {
    case kColumnCategory:
      samples.assign(viewer_texts::kCategoryNames.begin(), viewer_texts::kCategoryNames.end());
      break;
    case kColumnSeverity:
      samples.assign(viewer_texts::kSeverityNames.begin(), viewer_texts::kSeverityNames.end());
      break;
    // A date in each month of one year is measured, so the widest month text sets the column's
    // width.
    case kColumnDate:
      for (int32_t month = 1; month <= 12; ++month) {
        samples.push_back(FormatPackedDate(PackDate(2008, month, 30), false));
      }
      break;
    case kColumnTime:
      samples.push_back(FormatPackedTime(PackTime(23, 59, 59, 0)));
      break;
    case kColumnRemote:
      samples.push_back("255.255.255.255");
      break;
    case kColumnUserId:
      // The longest user id the programs write themselves.
      samples.push_back("Config Applet");
      break;
    default:
      break;
  }
  return samples;
}

// The column's standard width (0: none), widened when this machine's font needs more room for
// the title with its sort glyph or for the column's widest fixed-form text, so that dates,
// times and the programs' own user ids are never cut when the window's font is wider than the
// one the widths were chosen for. Longer user ids are cut with an ellipsis; the message takes
// the rest of the grid's width.
int ColumnWidth(const QTableView& grid, Column column) {
  const QHeaderView& header = *grid.horizontalHeader();
  // Starts from the larger of the standard width and the header's hint, which covers the title and
  // sort glyph; Authenticated's 0 therefore always yields the hint.
  int width = std::max(kColumnWidths[column], header.sectionSizeHint(column));
  // Margin added to each sample's measured width: the style's focus-frame margin plus one on each
  // side, plus four pixels.
  const int margins = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 4;
  for (const std::string& text : SampleTexts(column)) {
    width = std::max(width, grid.fontMetrics().horizontalAdvance(FromProductText(text)) + margins);
  }
  return width;
}

// The least width of the message column at the window's first size.
constexpr int kMessageWidth = 320;

constexpr int kListRows = 4;  // rows shown by each check list

// Items flow top to bottom and wrap into columns with no vertical scroll bar, so a list of fixed
// height scrolls sideways when the names do not fit; items are only checked, never selected.
QListWidget* NewCheckList(const QString& name) {
  auto* list = new QListWidget;
  list->setObjectName(name);
  list->setFlow(QListView::TopToBottom);
  list->setWrapping(true);
  list->setResizeMode(QListView::Adjust);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return list;
}

void FillCheckList(QListWidget* list, const auto& names) {
  // Blocking signals keeps each added checked item from firing itemChanged and rebuilding the
  // grid.
  const QSignalBlocker blocker(list);
  list->clear();
  for (std::string_view name : names) {
    auto* item = new QListWidgetItem(FromProductText(name), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // Every item starts checked, matching EventLog's initial filters.
    item->setCheckState(Qt::Checked);
  }
}

}  // namespace

QString DefaultHelpUrl() { return QStringLiteral(SELVANE_LOGVIEW_HELP_URL); }

TFMainForm::TFMainForm(QWidget* parent) : QMainWindow(parent), help_url_(DefaultHelpUrl()) {
  FormCreate();
}

TFMainForm::~TFMainForm() { FormDestroy(); }

void TFMainForm::FormCreate() {
  setObjectName("TFMainForm");
  setWindowTitle(form_texts::kTitle);
  // The font is set before BuildWindow so that every measurement of columns, rows and lists uses
  // it.
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  font.setBold(true);
  setFont(font);
  BuildWindow();
  // Comes after BuildWindow because FormWidth sums the header sections sized there.
  resize(FormWidth(), kFormHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  const std::string folder = DataFolder();
  data_folder_ = QString::fromLocal8Bit(folder.data(), static_cast<qsizetype>(folder.size()));
  // An empty folder gives EventLog no files, and UpdateStatus then shows kNoDataFolder.
  events_.SetLogFolder(folder);
  // A zero-delay single shot runs FormReady from the event loop, after show() in main, so the
  // window appears before the logs are read.
  QTimer::singleShot(0, this, &TFMainForm::FormReady);
}

void TFMainForm::FormDestroy() {
  // The grid's model reads the event lists, which are freed with this window's members, before
  // its children go: the grid lets go of the model, and the model goes first.
  vst_events_->setModel(nullptr);
  // Deleting a child QObject removes it from its parent, so the window does not delete it a second
  // time.
  delete model_;
  model_ = nullptr;
}

void TFMainForm::BuildWindow() {
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 2);
  layout->setSpacing(4);

  // Heading panel.
  auto* heading = new QFrame;
  heading->setObjectName("pnlHeading");
  heading->setFrameShape(QFrame::StyledPanel);
  auto* headingLayout = new QVBoxLayout(heading);
  headingLayout->setContentsMargins(6, 3, 6, 3);
  headingLayout->setSpacing(1);
  auto* title = new QLabel(form_texts::kHeading);
  QFont titleFont = font();
  titleFont.setPointSize(10);
  title->setFont(titleFont);
  title->setAlignment(Qt::AlignCenter);
  auto* hint = new QLabel(form_texts::kHint);
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  headingLayout->addWidget(title);
  headingLayout->addWidget(hint);
  layout->addWidget(heading);

  // The event grid.
  vst_events_ = new QTableView;
  vst_events_->setObjectName("VSTEvents");
  // The model keeps a pointer to events_, a member that lives as long as the window.
  model_ = new EventTableModel(&events_, this);
  vst_events_->setModel(model_);
  vst_events_->setSelectionBehavior(QAbstractItemView::SelectRows);
  vst_events_->setSelectionMode(QAbstractItemView::SingleSelection);
  vst_events_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vst_events_->setShowGrid(true);
  vst_events_->setWordWrap(false);
  vst_events_->setTextElideMode(Qt::ElideRight);
  vst_events_->setSortingEnabled(false);  // the window sorts (VSTEventsHeaderClick)
  QHeaderView* rows = vst_events_->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  // Fixed row height: one text line plus four pixels.
  rows->setDefaultSectionSize(vst_events_->fontMetrics().height() + 4);
  QHeaderView* header = vst_events_->horizontalHeader();
  // Sections can be moved, but sectionClicked reports logical indexes, which stay Column values
  // whatever the visual order.
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setSectionResizeMode(QHeaderView::Interactive);
  // The message takes whatever width the other columns leave.
  header->setStretchLastSection(true);
  header->setHighlightSections(false);
  header->setSortIndicatorShown(true);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Sizes every column before the message, which stretches.
  for (int32_t column = 0; column < kColumnMessage; ++column) {
    header->resizeSection(column, ColumnWidth(*vst_events_, static_cast<Column>(column)));
  }
  connect(header, &QHeaderView::sectionClicked, this, &TFMainForm::VSTEventsHeaderClick);
  // Shows EventLog's initial order, Date descending, before anything is loaded.
  ShowSortIndicator();
  layout->addWidget(vst_events_, 1);

  // Button panel: the two check lists and the four buttons.
  auto* buttons = new QWidget;
  buttons->setObjectName("pnlButtons");
  auto* buttonsLayout = new QHBoxLayout(buttons);
  buttonsLayout->setContentsMargins(0, 0, 0, 0);
  rz_clb_category_ = NewCheckList("rzCLBCategory");
  rz_clb_severity_ = NewCheckList("rzCLBSeverity");
  const int rowHeight = rz_clb_category_->fontMetrics().height() + 3;
  for (QListWidget* list : {rz_clb_category_, rz_clb_severity_}) {
    // Height for kListRows text rows plus both frame edges and four pixels.
    list->setFixedHeight(kListRows * rowHeight + 2 * list->frameWidth() + 4);
    // Both lists feed the same slot, which rereads both lists whole.
    connect(list, &QListWidget::itemChanged, this, &TFMainForm::rzCLBCategoryChange);
  }
  const auto addList = [buttonsLayout](const char* caption, QListWidget* list, int stretch) {
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* label = new QLabel(caption);
    label->setBuddy(list);
    column->addWidget(label);
    column->addWidget(list);
    buttonsLayout->addLayout(column, stretch);
  };
  // Stretch 5 against 2 gives the eight-name category list more width than the four-name severity
  // list.
  addList(form_texts::kSelectCategories, rz_clb_category_, 5);
  addList(form_texts::kSelectSeverities, rz_clb_severity_, 2);

  rz_b_about_ = new QPushButton(form_texts::kAbout);
  rz_b_about_->setObjectName("rzBAbout");
  rz_b_help_ = new QPushButton(form_texts::kHelp);
  rz_b_help_->setObjectName("rzBHelp");
  rz_b_refresh_ = new QPushButton(form_texts::kRefresh);
  rz_b_refresh_->setObjectName("rzBRefresh");
  rz_b_done_ = new QPushButton(form_texts::kExit);
  rz_b_done_->setObjectName("rzBDone");
  auto* grid = new QGridLayout;
  grid->setSpacing(4);
  grid->addWidget(rz_b_refresh_, 0, 0);
  grid->addWidget(rz_b_about_, 0, 1);
  grid->addWidget(rz_b_help_, 1, 0);
  grid->addWidget(rz_b_done_, 1, 1);
  auto* buttonColumn = new QVBoxLayout;
  buttonColumn->addStretch(1);
  buttonColumn->addLayout(grid);
  buttonsLayout->addLayout(buttonColumn);
  connect(rz_b_about_, &QPushButton::clicked, this, &TFMainForm::rzBAboutClick);
  connect(rz_b_help_, &QPushButton::clicked, this, &TFMainForm::rzBHelpClick);
  connect(rz_b_refresh_, &QPushButton::clicked, this, &TFMainForm::rzBRefreshClick);
  connect(rz_b_done_, &QPushButton::clicked, this, &TFMainForm::rzBDoneClick);
  layout->addWidget(buttons);

  setCentralWidget(central);

  // Status bar: a status pane and a version pane.
  status_pane_ = new QLabel;
  status_pane_->setObjectName("StatusPane");
  version_pane_ = new QLabel(QStringLiteral("Version ") + QStringLiteral(SELVANE_VERSION));
  version_pane_->setObjectName("VersionPane");
  statusBar()->addWidget(status_pane_, 1);
  // As a permanent widget, the version is not covered by temporary status messages.
  statusBar()->addPermanentWidget(version_pane_);
}

int TFMainForm::FormWidth() const {
  const QHeaderView& header = *vst_events_->horizontalHeader();
  int width = kMessageWidth;
  // Sums the sized sections of every column before the message, then adds kMessageWidth so that
  // part of the message shows.
  for (int32_t column = 0; column < kColumnMessage; ++column) width += header.sectionSize(column);
  // The grid's frame and scroll bar, and the margins around it.
  width += 2 * vst_events_->frameWidth() + vst_events_->verticalScrollBar()->sizeHint().width() +
           2 * centralWidget()->layout()->contentsMargins().left() + 4;
  // E.g. a sum of 580 is raised to 612; on a 1000-pixel-wide screen the width is capped at 900,
  // and the cap wins over the minimum.
  width = std::max(width, kFormWidth);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    width = std::min(width, screen->availableGeometry().width() * 9 / 10);
  }
  return width;
}

void TFMainForm::FormReady() {
  FillCheckList(rz_clb_category_, viewer_texts::kCategoryNames);
  FillCheckList(rz_clb_severity_, viewer_texts::kSeverityNames);
  // The lists are filled before the load so that the filters the user sees match EventLog's when
  // the grid first rebuilds.
  LoadLogs();
}

void TFMainForm::LoadLogs() {
  const LoadResult result = events_.Load();
  load_failed_ = !result.ok;
  if (result.ok) {
    RebuildGrid();
    return;
  }
  // A failed load does not rebuild the grid, so the grid keeps the records from before this load
  // while the status already counts the records just read.
  UpdateStatus();
  QMessageBox::critical(this, form_texts::kErrorTitle, FromProductText(result.error));
}

void TFMainForm::RebuildGrid() {
  // The model rebuilds the lists first, because the indicator and the counts read them afterwards.
  model_->Rebuild();
  ShowSortIndicator();
  UpdateStatus();
}

void TFMainForm::ShowSortIndicator() {
  vst_events_->horizontalHeader()->setSortIndicator(
      events_.SortColumn(), events_.SortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TFMainForm::UpdateStatus() {
  if (data_folder_.isEmpty()) {
    status_pane_->setText(form_texts::kNoDataFolder);
    return;
  }
  QString text =
      QStringLiteral("%1 Events Read - %2 Shown").arg(events_.AllCount()).arg(events_.ShownCount());
  if (load_failed_) text += QStringLiteral(" - Loading Stopped At A Bad Record");
  status_pane_->setText(text);
}

void TFMainForm::VSTEventsHeaderClick(int section) {
  // Sections outside the eight columns are ignored before the int is cast to Column.
  if (section < 0 || section >= kColumnCount) return;
  events_.HeaderClick(static_cast<Column>(section));
  RebuildGrid();
}

void TFMainForm::rzBRefreshClick() { LoadLogs(); }

void TFMainForm::rzBDoneClick() { close(); }

void TFMainForm::rzBHelpClick() {
  if (!QDesktopServices::openUrl(QUrl(help_url_))) {
    // The failure box names the address that would not open.
    QMessageBox::warning(this, form_texts::kErrorTitle,
                         QString::fromLatin1(form_texts::kHelpFailed) + help_url_);
  }
}

void TFMainForm::rzBAboutClick() {
  // The data folder is HTML-escaped because the about text is rich text; an empty folder shows a
  // placeholder instead.
  QMessageBox::about(
      this, form_texts::kAboutTitle,
      QStringLiteral("<b>SelvaneScheduler Event Log Viewer</b><br>Version %1<br><br>"
                     "Shows the events of the SelvaneScheduler service and its Configuration "
                     "Utility, read from the log files in<br>%2<br><br>"
                     "Copyright &copy; Holvard &amp; Penrick")
          .arg(QStringLiteral(SELVANE_VERSION), data_folder_.isEmpty()
                                                    ? QStringLiteral("(no data folder)")
                                                    : data_folder_.toHtmlEscaped()));
}

void TFMainForm::rzCLBCategoryChange() {
  for (int row = 0; row < rz_clb_category_->count(); ++row) {
    // Row r holds category r + 1, since FillCheckList adds the names in kCategoryNames order.
    events_.SetCategoryChecked(row + 1, rz_clb_category_->item(row)->checkState() == Qt::Checked);
  }
  for (int row = 0; row < rz_clb_severity_->count(); ++row) {
    events_.SetSeverityChecked(row + 1, rz_clb_severity_->item(row)->checkState() == Qt::Checked);
  }
  RebuildGrid();
}

}  // namespace selvane::logview
