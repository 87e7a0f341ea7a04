/*
 * Builds and runs the main window: a toolbar, a vertical splitter with a queue list over a task
 * list, both table views over models that read model_, and a bottom panel with the refresh and
 * auto-refresh controls. FormReady runs once after start-up. It shows the connect dialog,
 * synchronizes the queue list and opens the first queue. Refresh re-synchronizes the queue list
 * and then the current queue's tasks, with the commands disabled around the blocking requests.
 * Configuration windows go through OpenWindow, which stops the timer and refreshes before and
 * after. Status codes of 900 and up blink red in the status line.
 */
#include "rqm/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/form_parts.h"
#include "gui/interaction.h"
#include "gui/product_text.h"
#include "rqm/about_box.h"
#include "rqm/client_config.h"
#include "rqm/connect_dialog.h"
#include "rqm/form_parts.h"
#include "rqm/new_task.h"
#include "rqm/options_window.h"
#include "rqm/texts.h"
#include "rqm/user_list.h"
#include "rqm/view_rows.h"

namespace selvane::rqm {
namespace {

// The spin box allows 5 to 120 seconds and starts at 15; the timer interval is that value times
// 1000, so 15 gives 15000 ms.
constexpr int kLowestRefreshSeconds = 5;
constexpr int kHighestRefreshSeconds = 120;
constexpr int kInitialRefreshSeconds = 15;
// The most tasks a queue may hold and still be refreshed by its versions.
constexpr int32_t kTasksSyncedByVersion = 1000;
constexpr int kMillisecondsPerSecond = 1000;
constexpr int kBlinkMilliseconds = 500;
// Codes from here up are failures the client itself detected.
constexpr int32_t kFirstBlinkingCode = 900;
// A refresh that ends with this code clears the status so no success text is left showing.
constexpr int32_t kServiceSuccess = 200;
// Queues that take new tasks: Ready and Held.
constexpr int32_t kQueueReady = 1;
constexpr int32_t kQueueHeld = 2;

// A list view over `model` with the given columns: whole rows selected one at a time, each
// column at its width or wider when its heading (and sort mark, when `sortable`) needs more.
template <std::size_t N>
QTableView* NewListView(const char* name, QAbstractItemModel& model,
                        const std::array<TColumn, N>& columns, bool sortable) {
  auto* view = new QTableView;
  view->setObjectName(name);
  view->setModel(&model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setAlternatingRowColors(true);
  view->setWordWrap(false);
  view->verticalHeader()->hide();
  // Rows are one text line plus 6 pixels high; the last column stretches to fill the view.
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
  view->horizontalHeader()->setHighlightSections(false);
  view->horizontalHeader()->setStretchLastSection(true);
  view->horizontalHeader()->setSectionsClickable(sortable);
  view->horizontalHeader()->setSortIndicatorShown(sortable);
  for (std::size_t column = 0; column < N; ++column) {
    const int section = static_cast<int>(column);
    // The size hint covers the heading text and, when sortable, the sort mark; the larger wins, so
    // a 80-pixel column whose heading needs 95 becomes 95 wide.
    const int needed = view->horizontalHeader()->sectionSizeHint(section);
    view->setColumnWidth(section, std::max(columns[column].Width, needed));
  }
  return view;
}

// Widens each column whose shown rows need more room; only the rows in sight are measured.
void WidenToContents(QTableView& view) {
  for (int column = 0; column < view.model()->columnCount(); ++column) {
    const int width = view.columnWidth(column);
    // resizeColumnToContents can shrink a column; putting the old width back keeps columns growing
    // only, so a 120-pixel column whose rows need 90 stays 120.
    view.resizeColumnToContents(column);
    if (view.columnWidth(column) < width) view.setColumnWidth(column, width);
  }
}

// `heading` is set to the new label so the caller can change its text later.
QWidget* ListPanel(QLabel*& heading, const char* headingName, const char* text, QTableView* view) {
  auto* panel = new QWidget;
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  heading = new QLabel(text);
  heading->setObjectName(headingName);
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
  layout->addWidget(heading);
  layout->addWidget(view, 1);
  return panel;
}

}  // namespace

TFMainForm::TFMainForm(const std::string& dataFolder, const std::string& startUpHost,
                       RequestPoster post, QWidget* parent)
    : QMainWindow(parent),
      settings_(dataFolder),
      runner_(post),
      loader_(std::move(post)),
      connection_(std::make_unique<ClientConnection>(model_, runner_.Poster())),
      queue_model_(model_),
      task_model_(model_) {
  setObjectName("TFMainForm");
  // Stored before FormReady runs the connect dialog, which reads it from the session.
  connection_->Session().StartUpHostText = startUpHost;
  BuildWindow();
  // Everything stays disabled until FormReady has connected and synchronized the queue list.
  DisableCommands();
  // Shown only after the first successful queue-list synchronization in SynchQueueList.
  customer_support_->setVisible(false);
  connect(&timer_, &QTimer::timeout, this, &TFMainForm::TimerTick);
  blink_.setInterval(kBlinkMilliseconds);
  connect(&blink_, &QTimer::timeout, this, &TFMainForm::BlinkTick);
  // A zero-delay shot runs FormReady from the event loop, after the constructor has returned and
  // the window is shown.
  QTimer::singleShot(0, this, &TFMainForm::FormReady);
}

TFMainForm::~TFMainForm() = default;

// Returns the action so callers can keep it and enable or disable it later.
QAction* TFMainForm::AddMenuItem(QMenu& menu, const char* text, void (TFMainForm::*handler)()) {
  QAction* item = menu.addAction(text);
  connect(item, &QAction::triggered, this, handler);
  return item;
}

void TFMainForm::BuildWindow() {
  setWindowTitle(texts::kMainTitle);
  setMinimumSize(400, 200);

  QToolBar* tools = addToolBar(QStringLiteral("Tools"));
  tools->setObjectName("ToolBar");
  tools->setMovable(false);
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QAction* exitTool = tools->addAction(texts::kExitTool);
  connect(exitTool, &QAction::triggered, this, &QWidget::close);

  // The drop-down buttons open their menu at the button's lower right corner.
  const auto dropDown = [this, tools](const char* text, const char* name, QMenu* menu) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(text);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    connect(button, &QToolButton::clicked, this,
            [button, menu] { menu->popup(button->mapToGlobal(button->rect().bottomRight())); });
    tools->addWidget(button);
    return button;
  };
  auto* helpMenu = new QMenu(this);
  AddMenuItem(*helpMenu, texts::kAbout, &TFMainForm::AboutClick);
  connect(helpMenu->addAction(texts::kOnlineHelp), &QAction::triggered, this,
          [this] { OpenHelpPage(this); });
  customer_support_ = helpMenu->addAction(texts::kCustomerSupport);
  connect(customer_support_, &QAction::triggered, this, [this] { OpenSupportPage(this); });
  dropDown(texts::kHelpTool, "tbHelp", helpMenu);
  tools->addSeparator();
  connect_tool_ = tools->addAction(texts::kConnectTool);
  connect(connect_tool_, &QAction::triggered, this, &TFMainForm::ConnectClick);
  tools->addSeparator();
  refresh_tool_ = tools->addAction(texts::kRefreshTool);
  connect(refresh_tool_, &QAction::triggered, this, &TFMainForm::RefreshClick);

  auto* modifyMenu = new QMenu(this);
  AddMenuItem(*modifyMenu, texts::kServiceConfiguration, &TFMainForm::ServiceConfigClick);
  AddMenuItem(*modifyMenu, texts::kQueueConfiguration, &TFMainForm::QueueConfigClick);
  AddMenuItem(*modifyMenu, texts::kTaskConfiguration, &TFMainForm::TaskConfigClick);
  add_task_item_ = AddMenuItem(*modifyMenu, texts::kAddNewTask, &TFMainForm::NewTaskClick);
  add_queue_item_ = AddMenuItem(*modifyMenu, texts::kAddNewQueue, &TFMainForm::AddQueueClick);
  users_item_ = AddMenuItem(*modifyMenu, texts::kUsersAndRights, &TFMainForm::UsersClick);
  purge_item_ = AddMenuItem(*modifyMenu, texts::kPurgeTasks, &TFMainForm::PurgeClick);
  AddMenuItem(*modifyMenu, texts::kClientConfiguration, &TFMainForm::ClientConfigClick);
  modify_tool_ = dropDown(texts::kModifyTool, "tbModify", modifyMenu);
  new_task_tool_ = tools->addAction(texts::kNewTaskTool);
  connect(new_task_tool_, &QAction::triggered, this, &TFMainForm::NewTaskClick);

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 0);
  display_ = BuildLists();
  layout->addWidget(display_, 1);
  layout->addWidget(BuildBottomPanel());
  setCentralWidget(central);

  status_line_ = new QLabel;
  status_line_->setObjectName("StatusLine");
  status_line_->setTextFormat(Qt::PlainText);
  statusBar()->addWidget(status_line_, 1);

  // As wide as most task columns need, within the screen.
  QSize size(1200, 720);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    size = size.boundedTo(available.size());
    resize(size);
    move(available.center() - rect().center());
  } else {
    resize(size);
  }
}

QWidget* TFMainForm::BuildLists() {
  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->setObjectName("Splitter");
  splitter->setChildrenCollapsible(false);
  queues_view_ = NewListView("lvQueues", queue_model_, kQueueColumns, false);
  tasks_view_ = NewListView("lvTasks", task_model_, kTaskColumns, true);
  QHeaderView* taskHeader = tasks_view_->horizontalHeader();
  // The indicator starts from the model's own sort so that the first heading click in
  // TaskHeadingClick turns the right way.
  taskHeader->setSortIndicator(task_model_.SortColumn(), task_model_.SortOrder());
  connect(taskHeader, &QHeaderView::sectionClicked, this, &TFMainForm::TaskHeadingClick);
  connect(queues_view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // selecting_ is set while SelectQueueRow moves the selection, so only a user's change
            // loads tasks here.
            if (!selecting_ && current.isValid()) QueueRowClick(current.row());
          });
  connect(queues_view_, &QTableView::doubleClicked, this, &TFMainForm::QueueConfigClick);
  connect(tasks_view_, &QTableView::doubleClicked, this, &TFMainForm::TaskConfigClick);
  splitter->addWidget(
      ListPanel(queue_heading_, "lblQueueHeading", texts::kQueueListHeading, queues_view_));
  splitter->addWidget(
      ListPanel(task_heading_, "lblTaskHeading", texts::kTaskListHeading, tasks_view_));
  // The task list gets two thirds of the height, the queue list one third.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 2);
  return splitter;
}

QWidget* TFMainForm::BuildBottomPanel() {
  auto* panel = new QWidget;
  panel->setObjectName("pnlBottom");
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->addWidget(gui::NewButton(texts::kHelpButton, "btnHelp"));
  layout->addStretch(1);

  auto_group_ = new QGroupBox(texts::kAutoRefreshGroup);
  auto_group_->setObjectName("gbAutoRefresh");
  auto* group = new QHBoxLayout(auto_group_);
  auto_check_ = new QCheckBox(texts::kAutoRefreshEvery);
  auto_check_->setObjectName("cbAutoRefresh");
  auto_seconds_ = new QSpinBox;
  auto_seconds_->setObjectName("seRefreshSeconds");
  auto_seconds_->setRange(kLowestRefreshSeconds, kHighestRefreshSeconds);
  auto_seconds_->setValue(kInitialRefreshSeconds);
  group->addWidget(auto_check_);
  group->addWidget(auto_seconds_);
  group->addWidget(new QLabel(texts::kSeconds));
  connect(auto_check_, &QCheckBox::clicked, this, &TFMainForm::AutoRefreshClick);
  layout->addWidget(auto_group_);
  layout->addStretch(1);

  refresh_button_ = gui::NewButton(texts::kRefreshButton, "btnRefresh");
  refresh_button_->setDefault(true);
  connect(refresh_button_, &QPushButton::clicked, this, &TFMainForm::RefreshClick);
  QPushButton* exitButton = gui::NewButton(texts::kExitButton, "btnExit");
  connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
  layout->addWidget(refresh_button_);
  layout->addWidget(exitButton);
  return panel;
}

// Finds a child action by its exact text; the first match wins and no match gives null.
QAction* TFMainForm::Action(const char* text) const {
  for (QAction* action : findChildren<QAction*>()) {
    if (action->text() == QLatin1String(text)) return action;
  }
  return nullptr;
}

// Disabling display_ disables both lists; the connect tool is disabled too, so nothing can start a
// second request while one blocks.
void TFMainForm::DisableCommands() {
  for (QWidget* widget :
       {display_, static_cast<QWidget*>(refresh_button_), static_cast<QWidget*>(auto_group_),
        static_cast<QWidget*>(modify_tool_)}) {
    widget->setEnabled(false);
  }
  for (QAction* action : {refresh_tool_, connect_tool_, new_task_tool_}) action->setEnabled(false);
}

void TFMainForm::EnableCommands() {
  for (QWidget* widget :
       {display_, static_cast<QWidget*>(refresh_button_), static_cast<QWidget*>(auto_group_),
        static_cast<QWidget*>(modify_tool_)}) {
    widget->setEnabled(true);
  }
  refresh_tool_->setEnabled(true);
  connect_tool_->setEnabled(true);
  // Which of these commands apply is decided from the model by CommandStates.
  const TCommandStates states = CommandStates(model_);
  new_task_tool_->setEnabled(states.NewTask);
  add_task_item_->setEnabled(states.NewTask);
  add_queue_item_->setEnabled(states.AddQueue);
  users_item_->setEnabled(states.Users);
  purge_item_->setEnabled(states.Purge);
}

void TFMainForm::ApplyAutoRefresh() {
  // While auto refresh runs the seconds box is locked, so a new interval only takes effect by
  // unchecking and checking again.
  if (auto_check_->isChecked()) {
    timer_.setInterval(auto_seconds_->value() * kMillisecondsPerSecond);
    auto_seconds_->setEnabled(false);
    timer_.start();
  } else {
    timer_.stop();
    auto_seconds_->setEnabled(true);
  }
}

void TFMainForm::StopTimer() { timer_.stop(); }

void TFMainForm::RestartTimer() {
  // Restarts with the full interval, and only when auto refresh is checked; pairs with StopTimer.
  if (auto_check_->isChecked()) timer_.start();
}

void TFMainForm::AutoRefreshClick() { ApplyAutoRefresh(); }

void TFMainForm::ShowStatus() {
  status_line_->setText(gui::ToQText(status_.Text.view()));
  // Reset so the first BlinkTick hides the text; codes below 900 stop any blinking and drop the
  // red.
  blink_on_ = true;
  if (status_.Code >= kFirstBlinkingCode) {
    status_line_->setStyleSheet(QStringLiteral("color: red;"));
    blink_.start();
  } else {
    blink_.stop();
    status_line_->setStyleSheet({});
  }
}

void TFMainForm::BlinkTick() {
  // Every 500 ms the text switches between red and transparent; the text itself stays in place.
  blink_on_ = !blink_on_;
  status_line_->setStyleSheet(blink_on_ ? QStringLiteral("color: red;")
                                        : QStringLiteral("color: transparent;"));
}

void TFMainForm::ReportFailure() {
  ShowStatus();
  // With auto refresh running the failure shows only in the status line, so no message box pops up
  // on every tick.
  if (!timer_.isActive()) Say(this, status_.Text.view(), QMessageBox::Critical);
}

bool TFMainForm::RunConnect() {
  TFConnect dialog(*connection_, settings_, this);
  return gui::Interaction::Current().Run(dialog) == QDialog::Accepted;
}

void TFMainForm::FormReady() {
  // Without a data folder the window says so and closes before any connection is tried.
  if (settings_.DataFolder().empty()) {
    Say(this, texts::kNoDataFolder, QMessageBox::Critical);
    close();
    return;
  }
  ClearLists();
  status_.Set(0, texts::kUpdating);
  ShowStatus();
  if (!RunConnect()) {
    close();
    return;
  }
  status_.Set(0, texts::kConnected);
  ShowStatus();
  // The failure has already been reported inside SynchQueueList; the window stays open with every
  // command still disabled.
  if (!SynchQueueList()) {
    Say(this, texts::kFailedQueueListSynch, QMessageBox::Critical);
    return;
  }
  queue_heading_->setText(gui::ToQText(QueueListHeading(model_)));
  ApplyAutoRefresh();
  status_.Clear();
  ShowStatus();
  EnableCommands();
  queues_view_->setFocus();
  // The row is selected without loading tasks, then QueueRowClick loads them once.
  if (queue_model_.rowCount() > 0) {
    SelectQueueRow(0);
    QueueRowClick(0);
  }
}

void TFMainForm::ClearLists() {
  task_model_.Clear();
  queue_model_.Update();
  // With no current queue, Refresh asks for no tasks until a queue is chosen.
  current_queue_ = 0;
  task_heading_->setText(texts::kTaskListHeading);
}

bool TFMainForm::SynchQueueList() {
  const bool synchronized = connection_->RequestQueueListSync(status_);
  // Also after a failure: what the reply brought before it failed is in the model.
  queue_model_.Update();
  WidenToContents(*queues_view_);
  if (!synchronized) {
    ReportFailure();
    return false;
  }
  // Keeps the current queue selected; when it is gone, or none is current, the first row is taken,
  // and -1 on an empty list selects nothing.
  int row = queue_model_.RowOf(current_queue_);
  if (row < 0 && queue_model_.rowCount() > 0) row = 0;
  SelectQueueRow(row);
  if (!synchronized_) {
    synchronized_ = true;
    customer_support_->setVisible(true);
  }
  return true;
}

void TFMainForm::ShowTasks(int32_t queueId) {
  ClientQueue* queue = model_.FindQueue(queueId);
  if (queue == nullptr) return;
  // The focused task is kept only when the same queue is listed again; another queue starts at its
  // first row.
  const int32_t focused = queueId == current_queue_ ? FocusedTaskId() : 0;
  const bool otherQueue = queueId != current_queue_;
  if (otherQueue) {
    task_heading_->setText(gui::ToQText(TaskListHeading(*queue)));
    current_queue_ = queueId;
  }
  // A new logon empties listed_, so every queue gets a first listing again after it.
  if (listed_logon_ != model_.LogonGeneration) {
    listed_.clear();
    listed_logon_ = model_.LogonGeneration;
  }
  // A queue's first listing, and every listing of a large queue, comes in pages parsed off
  // this thread; a small queue once listed is kept current by its versions (a request that
  // names every task it holds, so it stays small only while the queue does).
  const bool firstListing = !listed_.contains(queueId);
  bool synchronized = false;
  // A queue of 1500 tasks is loaded in pages at every refresh, while one of 300 that was already
  // listed is synchronized by its versions.
  if (firstListing || queue->Tasks.Count() > kTasksSyncedByVersion) {
    // A first listing shows what the model holds at once; the callback looks the queue up again by
    // id each time before showing it.
    if (firstListing) task_model_.Show(queue);
    synchronized = loader_.Load(
        connection_->Session(), model_, queueId, firstListing,
        [this, queueId] { task_model_.Show(model_.FindQueue(queueId)); }, status_);
    // Only a successful load counts, so a failed first listing is tried again as a first listing
    // next time.
    if (synchronized) listed_.insert(queueId);
  } else {
    synchronized = connection_->RequestQueueSync(queueId, status_);
  }
  // Why the queue's tasks wait, for their tooltips; a service that cannot tell is not asked
  // again until the next logon, and that is no failure.
  if (synchronized && model_.WaitReasonsKnown) {
    TRequestResult ignored;
    connection_->RequestWaitReasons(queueId, 0, ignored);
  }
  task_model_.Show(queue);
  WidenToContents(*tasks_view_);
  // The task that had focus is found again by id; otherwise the first row is taken.
  int row = task_model_.RowOf(focused);
  if (row < 0 && task_model_.rowCount() > 0) row = 0;
  SelectTaskRow(row);
  // Reported after the list is shown, so whatever did arrive stays in view.
  if (!synchronized) ReportFailure();
}

void TFMainForm::Refresh() {
  // The order matters: commands off and the wait cursor on, then the queue list, then the tasks,
  // then commands back on.
  DisableCommands();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  status_.Set(0, texts::kUpdating);
  ShowStatus();
  const bool synchronized = SynchQueueList();
  // The tasks of the current queue; after a failed queue list the service is not asked again.
  if (synchronized && current_queue_ != 0) ShowTasks(current_queue_);
  if (!synchronized) {
    // A failed queue list turns auto refresh off so the timer does not repeat the failure.
    auto_check_->setChecked(false);
    ApplyAutoRefresh();
  }
  QApplication::restoreOverrideCursor();
  EnableCommands();
  // Any other final code keeps its text in the status line, blinking when it is 900 or higher.
  if (status_.Code == kServiceSuccess) status_.Clear();
  ShowStatus();
}

void TFMainForm::RefreshClick() {
  if (!Busy()) Refresh();
}

void TFMainForm::TimerTick() {
  // A request or a modal window is open: this tick is skipped.
  if (Busy() || QApplication::activeModalWidget() != nullptr) return;
  Refresh();
}

void TFMainForm::QueueRowClick(int row) {
  const ClientQueue* queue = queue_model_.QueueAt(row);
  // A click while Busy() reports true, or on a row with no queue, does nothing.
  if (queue == nullptr || Busy()) return;
  DisableCommands();
  ShowTasks(queue->QueueId.Value);
  EnableCommands();
  queues_view_->setFocus();
}

void TFMainForm::TaskHeadingClick(int column) {
  // A click on the column already sorted ascending sorts it descending; any other click sorts
  // ascending.
  const Qt::SortOrder order =
      column == task_model_.SortColumn() && task_model_.SortOrder() == Qt::AscendingOrder
          ? Qt::DescendingOrder
          : Qt::AscendingOrder;
  task_model_.sort(column, order);
  tasks_view_->horizontalHeader()->setSortIndicator(column, order);
  // Keeps the current task in sight after the rows move.
  if (tasks_view_->currentIndex().isValid()) tasks_view_->scrollTo(tasks_view_->currentIndex());
}

void TFMainForm::SelectQueueRow(int row) {
  // The flag is held for the whole call so the currentRowChanged handler ignores this change; a
  // negative row selects nothing.
  selecting_ = true;
  if (row >= 0) {
    const QModelIndex index = queue_model_.index(row, 0);
    queues_view_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    queues_view_->scrollTo(index);
  }
  selecting_ = false;
}

void TFMainForm::SelectTaskRow(int row) {
  if (row < 0) return;
  const QModelIndex index = task_model_.index(row, 0);
  tasks_view_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  tasks_view_->scrollTo(index);
}

int32_t TFMainForm::FocusedTaskId() const {
  // Gives 0 when no task is found at the current row.
  const ClientTask* task = task_model_.TaskAt(tasks_view_->currentIndex().row());
  return task == nullptr ? 0 : task->TaskId.Value;
}

ClientQueue* TFMainForm::SelectedQueue() const {
  const QModelIndexList rows = queues_view_->selectionModel()->selectedRows();
  return rows.isEmpty() ? nullptr : queue_model_.QueueAt(rows.first().row());
}

const ClientTask* TFMainForm::SelectedTask() const {
  const QModelIndexList rows = tasks_view_->selectionModel()->selectedRows();
  return rows.isEmpty() ? nullptr : task_model_.TaskAt(rows.first().row());
}

// The timer is stopped and the lists refreshed so the window starts from current data; when `make`
// gives null nothing opens and no second refresh happens.
void TFMainForm::OpenWindow(const std::function<std::unique_ptr<QDialog>()>& make) {
  StopTimer();
  Refresh();
  if (std::unique_ptr<QDialog> window = make()) {
    gui::RunHidden(*this, *window);
    Refresh();
  }
  RestartTimer();
}

void TFMainForm::ServiceConfigClick() {
  OpenWindow([this] {
    return std::make_unique<TFOptionsConfig>(*connection_, CoreOptions(model_), this);
  });
}

void TFMainForm::QueueConfigClick() {
  const auto queueOptions = [this]() -> std::unique_ptr<QDialog> {
    ClientQueue* queue = SelectedQueue();
    if (queue == nullptr) {
      Say(this, texts::kSelectQueueToConfigure);
      return nullptr;
    }
    return std::make_unique<TFOptionsConfig>(*connection_, QueueOptions(*queue, model_), this);
  };
  // With no queue selected the lambda is called only to show its message, with no timer stop or
  // refresh.
  if (SelectedQueue() == nullptr) {
    queueOptions();
    return;
  }
  OpenWindow(queueOptions);
}

void TFMainForm::TaskConfigClick() {
  const auto selectedTask = [this]() -> std::pair<ClientQueue*, ClientTask*> {
    const ClientTask* selected = SelectedTask();
    ClientQueue* queue = model_.FindQueue(current_queue_);
    if (selected == nullptr || queue == nullptr) return {nullptr, nullptr};
    // The task is looked up again in the model's queue by id to get a changeable task from the
    // const one the list gives.
    return {queue, queue->FindTask(selected->TaskId.Value)};
  };
  const auto taskOptions = [this, &selectedTask]() -> std::unique_ptr<QDialog> {
    const auto [queue, task] = selectedTask();
    if (task == nullptr) {
      Say(this, texts::kSelectTaskToConfigure);
      return nullptr;
    }
    // The task's run control as the service holds it now; a service without it shows none.
    TRequestResult result;
    if (!connection_->RequestTaskControl(queue->QueueId.Value, task->TaskId.Value, result)) {
      Say(this, result.Text.view(), QMessageBox::Critical);
      return nullptr;
    }
    return std::make_unique<TFOptionsConfig>(*connection_, TaskOptions(*queue, *task, model_),
                                             this);
  };
  // With no task selected the lambda only shows its message, without stopping the timer or
  // refreshing.
  if (selectedTask().second == nullptr) {
    taskOptions();
    return;
  }
  OpenWindow(taskOptions);
}

void TFMainForm::UsersClick() {
  OpenWindow([this] { return std::make_unique<TFUserList>(*connection_, this); });
}

void TFMainForm::NewTaskClick() {
  const ClientQueue* queue = SelectedQueue();
  if (queue == nullptr) {
    Say(this, texts::kSelectQueueForNewTask);
    return;
  }
  // Only queues that are Ready (1) or Held (2) take new tasks.
  if (queue->Status.Value != kQueueReady && queue->Status.Value != kQueueHeld) {
    Say(this, texts::kQueueDisabled);
    return;
  }
  StopTimer();
  TFNewTask dialog(*connection_, queue->QueueId.Value, this);
  gui::RunHidden(*this, dialog);
  Refresh();
  RestartTimer();
}

void TFMainForm::AddQueueClick() {
  if (QueuesAtMaximum(model_)) {
    Say(this, texts::kMaxQueues);
    return;
  }
  StopTimer();
  Refresh();
  TRequestResult result;
  int32_t newId = 0;
  DisableCommands();
  // Counts as added only when the request succeeds and the result code is 0.
  const bool added = connection_->RequestAddQueue(newId, result) && result.Code == 0;
  EnableCommands();
  if (added) {
    Refresh();
  } else {
    Say(this, result.Text.view(), QMessageBox::Critical);
  }
  RestartTimer();
}

void TFMainForm::PurgeClick() {
  StopTimer();
  Refresh();
  TRequestResult result;
  DisableCommands();
  // A failed purge is shown; the lists are refreshed either way.
  const bool purged = connection_->RequestPurge(result);
  EnableCommands();
  if (!purged) Say(this, result.Text.view(), QMessageBox::Critical);
  Refresh();
  RestartTimer();
}

void TFMainForm::ClientConfigClick() {
  StopTimer();
  TFRQMConfig dialog(settings_, this);
  gui::RunHidden(*this, dialog);
  RestartTimer();
}

void TFMainForm::AboutClick() {
  StopTimer();
  TAboutBox box(model_, connection_->Session(), this);
  gui::Interaction::Current().Run(box);
  RestartTimer();
}

void TFMainForm::ConnectClick() {
  if (Busy()) return;
  StopTimer();
  const bool accepted = RunConnect();
  // The status reads Connected whether or not the dialog was accepted.
  status_.Set(0, texts::kConnected);
  ShowStatus();
  if (accepted) {
    ClearLists();
    Refresh();
    queue_heading_->setText(gui::ToQText(QueueListHeading(model_)));
    queues_view_->setFocus();
    if (queue_model_.rowCount() > 0) {
      SelectQueueRow(0);
      QueueRowClick(0);
    }
  } else if (connection_->Session().ForceNewPassword) {
    close();
    return;
  }
  RestartTimer();
}

void TFMainForm::closeEvent(QCloseEvent* event) {
  // Closing is refused while Busy() reports true; otherwise both timers stop so no tick arrives
  // during closing.
  if (Busy()) {
    event->ignore();
    return;
  }
  timer_.stop();
  blink_.stop();
  event->accept();
}

}  // namespace selvane::rqm
