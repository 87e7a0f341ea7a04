/*
 * Implements the utility's main window. On the left is a tool box of grouped command buttons; on
 * the right are an options list and a queues list, with a clickable status line below. The
 * constructor builds the widgets and creates the TConfigSession. It then defers FormReady with a
 * zero timer, so that FormReady runs once the event loop has started, after main has shown the
 * window. FormReady takes the lock, loads the store, runs a first-run quick start and asks for a
 * password. Each command handler checks the session, runs a dialog through RunHidden and then
 * calls RefreshAll, which rebuilds the button states, both lists and the status line from the
 * session.
 */
#include "cfgutil/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "cfgutil/about_box.h"
#include "cfgutil/modify_config.h"
#include "cfgutil/password_dialogs.h"
#include "cfgutil/queue_config.h"
#include "cfgutil/quick_start.h"
#include "cfgutil/texts.h"
#include "cfgutil/user_list.h"
#include "gui/interaction.h"
#include "gui/product_text.h"

namespace selvane::cfgutil {

using gui::ToQText;

namespace {

// These are the initial window size in pixels; the constructor then centres the window on the
// primary screen.
constexpr int kFormWidth = 1080;
constexpr int kFormHeight = 600;
// This is the least width of the group bar; BuildGroupBar widens it when a longer caption needs
// more room.
constexpr int kGroupBarWidth = 250;

// Options list: the caption column and its least width.
constexpr int kOptionCaption = 1;
// This is a least width: RefreshOptions widens the caption column beyond it when the captions need
// more room.
constexpr int kOptionCaptionWidth = 220;

// Queue list columns.
enum QueueColumn { kQueueId, kQueueTitle, kQueueStatus, kQueueTasks, kQueuePoll, kQueueFolder };

// The status line's colour and text in each state.
struct StatusLook {
  const char* colour;
  const char* textColour;
  const char* text;
};

// Each listed state has its own colours and text. kUpdatesNotAllowed, and any value outside the
// listed ones, falls through to the red locked look.
StatusLook LookOf(StatusState state) {
  switch (state) {
    case StatusState::kModified:
      return {"olive", "white", texts::kStatusModified};
    case StatusState::kPasswordSupplied:
      return {"lime", "black", texts::kStatusSupplied};
    case StatusState::kNotProtected:
      return {"lime", "black", texts::kStatusNotProtected};
    case StatusState::kUpdatesNotAllowed:
      break;
  }
  return {"red", "white", texts::kStatusLocked};
}

QLabel* NewListHeading(const char* text) {
  auto* heading = new QLabel(text);
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
  heading->setFrameShape(QFrame::StyledPanel);
  heading->setContentsMargins(6, 2, 6, 2);
  return heading;
}

}  // namespace

// The session is created after BuildWindow because RefreshAll needs the widgets. With no data
// folder the failure is reported and FormReady is never scheduled, so the window stays with empty
// lists.
TFMainForm::TFMainForm(const std::string& dataFolder, QWidget* parent) : QMainWindow(parent) {
  setObjectName("TFMainForm");
  setWindowTitle(texts::kMainTitle);
  BuildWindow();
  resize(kFormWidth, kFormHeight);
  // The frame, title bar included, is centred on the primary screen's available area; with no
  // screen the window stays where Qt placed it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  session_ = std::make_unique<TConfigSession>(sink_, dataFolder);
  RefreshAll();
  if (!session_->HasDataFolder()) {
    session_->ReportEvent(texts::kNoDataFolder, LogSeverity::kFailure);
    return;
  }
  QTimer::singleShot(0, this, &TFMainForm::FormReady);
}

// The session (and with it the store and the configuration lock) goes with the window.
TFMainForm::~TFMainForm() = default;

void TFMainForm::BuildWindow() {
  auto* central = new QWidget;
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  BuildGroupBar();
  layout->addWidget(rz_group_bar_);

  auto* lists = new QVBoxLayout;
  lists->addWidget(NewListHeading(texts::kOptionsHeading));
  vst_options_ = NewOptionList("VSTOptions",
                               {{"Module", 110}, {"Option", kOptionCaptionWidth}, {"Value", 250}});
  connect(vst_options_, &QTreeWidget::itemDoubleClicked, this, &TFMainForm::VSTOptionsDblClick);
  lists->addWidget(vst_options_, 3);
  lists->addWidget(NewListHeading(texts::kQueuesHeading));
  vst_queues_ = NewOptionList("VSTQueues", {{"Queue", 55},
                                            {"Queue Title", 150},
                                            {"Status", 60},
                                            {"Tasks", 0},
                                            {"Poll Int", 60},
                                            {"Task Exe Folder", 250}});
  // The header alignments match the ones RefreshQueues sets on each row, so each title sits over
  // its numbers.
  QTreeWidgetItem* header = vst_queues_->headerItem();
  header->setTextAlignment(kQueueId, Qt::AlignCenter);
  header->setTextAlignment(kQueueStatus, Qt::AlignCenter);
  header->setTextAlignment(kQueueTasks, Qt::AlignRight | Qt::AlignVCenter);
  header->setTextAlignment(kQueuePoll, Qt::AlignRight | Qt::AlignVCenter);
  connect(vst_queues_, &QTreeWidget::itemDoubleClicked, this, &TFMainForm::VSTQueuesDblClick);
  lists->addWidget(vst_queues_, 2);
  layout->addLayout(lists, 1);
  setCentralWidget(central);

  status_line_ = new QLabel;
  status_line_->setObjectName("StatusLine");
  status_line_->setAlignment(Qt::AlignCenter);
  status_line_->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so eventFilter turns a left-button release on it into
  // StatusLineClick.
  status_line_->installEventFilter(this);
  statusBar()->addWidget(status_line_, 1);
  statusBar()->setSizeGripEnabled(false);
}

void TFMainForm::BuildGroupBar() {
  rz_group_bar_ = new QToolBox;
  rz_group_bar_->setObjectName("rzGroupBar");
  // Wide enough for the longest item.
  rz_group_bar_->setFixedWidth(
      std::max(kGroupBarWidth, fontMetrics().horizontalAdvance(texts::kModifyQueue) + 48));
  // addGroup returns the new page's layout by reference. The page owns the layout, and the tool
  // box takes the page through addItem.
  const auto addGroup = [this](const char* caption) -> QVBoxLayout& {
    auto* page = new QWidget;
    auto* items = new QVBoxLayout(page);
    items->setContentsMargins(2, 2, 2, 2);
    items->setSpacing(1);
    rz_group_bar_->addItem(page, caption);
    return *items;
  };
  // Every group ends with a stretch and its own Exit button, so Exit stays at the bottom of
  // whichever page is open.
  const auto finishGroup = [this](QVBoxLayout& items) {
    items.addStretch(1);
    AddGroupItem(items, texts::kExit, &TFMainForm::ExitClick);
  };

  QVBoxLayout& queues = addGroup(texts::kGroupQueues);
  add_queue_ = AddGroupItem(queues, texts::kAddQueue, &TFMainForm::AddQueueClick);
  modify_queue_ = AddGroupItem(queues, texts::kModifyQueue, &TFMainForm::ModifyQueueClick);
  finishGroup(queues);

  QVBoxLayout& access = addGroup(texts::kGroupAccessRights);
  user_rights_ = AddGroupItem(access, texts::kUserRights, &TFMainForm::UserRightsClick);
  finishGroup(access);

  QVBoxLayout& options = addGroup(texts::kGroupConfigOptions);
  set_password_ = AddGroupItem(options, texts::kSetPassword, &TFMainForm::SetPasswordClick);
  clear_password_ = AddGroupItem(options, texts::kClearPassword, &TFMainForm::ClearPasswordClick);
  save_changes_ = AddGroupItem(options, texts::kSaveChanges, &TFMainForm::SaveChangesClick);
  finishGroup(options);

  QVBoxLayout& help = addGroup(texts::kGroupHelp);
  AddGroupItem(help, texts::kAbout, &TFMainForm::AboutClick);
  AddGroupItem(help, texts::kOnlineHelp, &TFMainForm::OnlineHelpClick);
  // Customer support has no page of its own: the item stays hidden and disabled.
  QPushButton* support = AddGroupItem(help, texts::kCustomerSupport, nullptr);
  support->setEnabled(false);
  support->setVisible(false);
  quick_start_ = AddGroupItem(help, texts::kQuickStartItem, &TFMainForm::QuickStartClick);
  finishGroup(help);
}

QPushButton* TFMainForm::AddGroupItem(QLayout& group, const char* caption,
                                      void (TFMainForm::*handler)()) {
  auto* item = new QPushButton(caption);
  item->setFlat(true);
  item->setAutoDefault(false);
  item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  item->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 8px; }"));
  // With a null handler the button is not connected, but it is still added to the layout.
  if (handler != nullptr) connect(item, &QPushButton::clicked, this, handler);
  group.addWidget(item);
  return item;
}

QPushButton* TFMainForm::GroupItem(const char* caption) const {
  // All buttons under the bar are searched by exact caption, and the first match or null is
  // returned. For a caption that repeats, such as each group's Exit, only the first one found is
  // returned.
  for (QPushButton* item : rz_group_bar_->findChildren<QPushButton*>()) {
    if (item->text() == QLatin1String(caption)) return item;
  }
  return nullptr;
}

void TFMainForm::FormReady() {
  // Without the configuration lock the window closes at once and nothing is loaded.
  if (!session_->AcquireConfigLock()) {
    close();
    return;
  }
  // The first-run quick start runs only after a successful load of a store that needs it, and
  // RefreshAll then shows its result.
  if (session_->Load() && session_->NeedsQuickStart()) RunQuickStart(true);
  RefreshAll();
  // A password-protected store asks for the password after the lists are filled, so the dialog
  // opens over a populated window.
  if (session_->HasPassword()) AskForPassword();
}

void TFMainForm::RefreshAll() {
  RefreshGroupBar();
  RefreshOptions();
  RefreshQueues();
  RefreshStatus();
}

void TFMainForm::RefreshGroupBar() {
  TConfigSession& s = *session_;
  add_queue_->setEnabled(s.CanAddQueue());
  set_password_->setEnabled(s.CanSetPassword());
  clear_password_->setEnabled(s.CanClearPassword());
  save_changes_->setEnabled(s.CanSave());
  quick_start_->setEnabled(s.CanQuickStart());
}

void TFMainForm::RefreshOptions() {
  const int selected = SelectedRow(*vst_options_);
  vst_options_->clear();
  const TOVNEditList& rows = session_->Directory();
  // The Loaded() test in the loop condition leaves the list empty before a successful load; the
  // width adjustment below still runs.
  for (int32_t i = 0; session_->Loaded() && i < rows.Count(); ++i) {
    const TOVNEditItem& row = *rows.DataAt(i);
    new QTreeWidgetItem(
        vst_options_, {ToQText(row.Group), ToQText(row.Item->GetCaption()), ValueText(*row.Item)});
  }
  if (selected >= 0 && selected < vst_options_->topLevelItemCount()) {
    vst_options_->setCurrentItem(vst_options_->topLevelItem(selected));
  }
  // Captions are long: the option column widens to show them whole.
  vst_options_->resizeColumnToContents(kOptionCaption);
  // resizeColumnToContents may shrink the column below 220, and the max keeps it at least that
  // wide: short captions give 220, and captions needing 300 give 300.
  vst_options_->setColumnWidth(
      kOptionCaption, std::max(kOptionCaptionWidth, vst_options_->columnWidth(kOptionCaption)));
}

void TFMainForm::RefreshQueues() {
  const int selected = SelectedRow(*vst_queues_);
  vst_queues_->clear();
  if (!session_->Loaded()) return;
  TOVNQueueManager& manager = session_->Manager();
  // std::as_const selects the const Queues() overload, so the loop only reads the queues.
  for (const TOVNQueueDetails& queue : std::as_const(manager).Queues()) {
    auto* row = new QTreeWidgetItem(vst_queues_);
    row->setText(kQueueId, QString::number(queue.QueueId.Value));
    row->setText(kQueueTitle, ToQText(queue.Title.Value));
    row->setText(kQueueStatus, ToQText(queue.StatusText()));
    row->setText(kQueueTasks, QString::number(queue.ActiveTaskCount()));
    row->setText(kQueuePoll, QString::number(queue.PollSeconds.Value));
    row->setText(kQueueFolder, ToQText(queue.TaskFolder.Value));
    row->setTextAlignment(kQueueId, Qt::AlignCenter);
    row->setTextAlignment(kQueueStatus, Qt::AlignCenter);
    row->setTextAlignment(kQueueTasks, Qt::AlignRight | Qt::AlignVCenter);
    row->setTextAlignment(kQueuePoll, Qt::AlignRight | Qt::AlignVCenter);
  }
  if (selected >= 0 && selected < vst_queues_->topLevelItemCount()) {
    vst_queues_->setCurrentItem(vst_queues_->topLevelItem(selected));
  }
}

void TFMainForm::RefreshStatus() {
  if (!session_->Loaded()) {
    status_line_->clear();
    // The "colour" property is kept in step with the style sheet: null while nothing is loaded,
    // and the look's colour name otherwise.
    status_line_->setProperty("colour", QVariant());
    status_line_->setStyleSheet({});
    return;
  }
  const StatusLook look = LookOf(session_->Status());
  status_line_->setText(look.text);
  status_line_->setProperty("colour", QString::fromLatin1(look.colour));
  status_line_->setStyleSheet(
      QStringLiteral("QLabel { background-color: %1; color: %2; font-weight: bold; padding: 3px; }")
          .arg(QLatin1String(look.colour), QLatin1String(look.textColour)));
}

void TFMainForm::RunQuickStart(bool firstRun) {
  TFQuickStart dialog(*session_, this);
  // A cancelled dialog changes nothing.
  if (RunHidden(*this, dialog) != QDialog::Accepted) return;
  // From the Help group a task folder is set up only when none is set: a queue needs one.
  if (firstRun || session_->Manager().DefaultTaskFolder.Value.empty()) {
    // A failed folder set-up returns before a queue is added. On the first run the folder is set
    // up even when a default already exists.
    if (!session_->SetUpTaskFolder(session_->QuickStartFolder())) return;
  }
  session_->AddQueue();
}

void TFMainForm::AskForPassword() {
  TFSupplyPassword dialog(*session_, this);
  RunHidden(*this, dialog);
  RefreshAll();
}

void TFMainForm::AddQueueClick() {
  if (!session_->CanAddQueue()) return;
  session_->AddQueue();
  RefreshAll();
}

bool TFMainForm::StoreLoaded() {
  if (session_->Loaded()) return true;
  session_->ReportEvent(session_->LoadFailure(), LogSeverity::kFailure);
  return false;
}

void TFMainForm::ModifyQueueClick() {
  if (!StoreLoaded()) return;
  const int row = SelectedRow(*vst_queues_);
  if (row < 0) {
    session_->ReportEvent(texts::kSelectQueue);
    return;
  }
  // List rows count from 0 and queue indexes from 1 here, so row 0 selects queue 1.
  session_->Manager().SelectQueueByIndex(row + 1);
  TFQueueConfig dialog(*session_, this);
  RunHidden(*this, dialog);
  RefreshAll();
}

void TFMainForm::VSTQueuesDblClick(QTreeWidgetItem* row) {
  // The clicked row is made current so that ModifyQueueClick edits that row.
  if (row != nullptr) vst_queues_->setCurrentItem(row);
  ModifyQueueClick();
}

void TFMainForm::VSTOptionsDblClick(QTreeWidgetItem* row) {
  // Unlike ModifyQueueClick, this returns without a message when nothing is loaded.
  if (!session_->Loaded()) return;
  if (row != nullptr) vst_options_->setCurrentItem(row);
  const int selected = SelectedRow(*vst_options_);
  if (selected < 0) {
    session_->ReportEvent(texts::kSelectOption);
    return;
  }
  // The list rows follow the session's Directory one for one, so the row index is also the
  // directory index.
  TFModifyConfig editor(*session_, *session_->Directory().DataAt(selected), this);
  RunHidden(*this, editor);
  RefreshAll();
}

void TFMainForm::UserRightsClick() {
  if (!StoreLoaded()) return;
  TFUserList dialog(*session_, this);
  RunHidden(*this, dialog);
  RefreshAll();
}

void TFMainForm::SetPasswordClick() {
  if (!session_->CanSetPassword()) return;
  TFApplyPassword dialog(*session_, this);
  RunHidden(*this, dialog);
  RefreshAll();
}

void TFMainForm::ClearPasswordClick() {
  if (!session_->CanClearPassword()) return;
  // A password that was not supplied in this run must be supplied before it can be cleared.
  if (!session_->UpdatesAllowed()) AskForPassword();
  // If the password was not supplied, updates are still not allowed and nothing is cleared.
  if (!session_->UpdatesAllowed()) return;
  if (gui::Interaction::Current().Question(this, QMessageBox::Warning, texts::kMainTitle,
                                           texts::kClearQuestion)) {
    session_->ClearPassword();
  }
  RefreshAll();
}

void TFMainForm::SaveChangesClick() {
  session_->SaveChanges();
  RefreshAll();
}

void TFMainForm::AboutClick() {
  TAboutBox about(this);
  RunHidden(*this, about);
}

void TFMainForm::OnlineHelpClick() { OpenHelpPage(this); }

void TFMainForm::QuickStartClick() {
  if (!session_->CanQuickStart()) return;
  RunQuickStart(false);
  RefreshAll();
}

void TFMainForm::ExitClick() { close(); }

void TFMainForm::StatusLineClick() {
  // Clicking the status line asks for a password only when a store is loaded but updates are not
  // allowed.
  if (!session_->Loaded() || session_->UpdatesAllowed()) return;
  AskForPassword();
}

bool TFMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == status_line_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    StatusLineClick();
    // Returning true consumes the release, so the label gets no further handling of it.
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TFMainForm::closeEvent(QCloseEvent* event) {
  // The window closes at once when nothing is modified or the save question is declined. Only a
  // failed save keeps it open, so the changes stay in memory.
  if (!session_->IsModified() ||
      !gui::Interaction::Current().Question(this, QMessageBox::Warning, texts::kMainTitle,
                                            texts::kSaveQuestion)) {
    event->accept();
    return;
  }
  if (session_->Save()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace selvane::cfgutil
