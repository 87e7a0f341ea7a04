#pragma once
// TFMainForm: the Event Log Viewer's window. It reads the two log files from the
// data folder (platform/data_folder.h), shows their events in the grid VSTEvents and filters
// them with the check lists. The window owns its event log and every widget; one thread.

#include <QMainWindow>
#include <QString>

#include "logviewer/log_records.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableView;

namespace selvane::logview {

class EventTableModel;

namespace form_texts {
inline constexpr const char* kTitle =
    "Holvard & Penrick - SelvaneScheduler - Service Event Log Viewer";
inline constexpr const char* kHeading = "SelvaneScheduler Log Contents";
inline constexpr const char* kHint =
    "Sort By Clicking Column Headings - Filter Using Check Boxes Below - Refresh To Re-read Logs";
inline constexpr const char* kSelectCategories = "Select Categories";
inline constexpr const char* kSelectSeverities = "Select Severities";
inline constexpr const char* kAbout = "&About";
inline constexpr const char* kHelp = "&Help";
inline constexpr const char* kRefresh = "&Refresh";
inline constexpr const char* kExit = "E&xit";
// The about box's and error boxes' titles, and the messages of a help page that does not open
// and of a data folder that cannot be found.
inline constexpr const char* kAboutTitle = "About SelvaneScheduler Event Log Viewer";
inline constexpr const char* kErrorTitle = "SelvaneScheduler Event Log Viewer";
inline constexpr const char* kHelpFailed = "Unable To Open The Help Page = ";
inline constexpr const char* kNoDataFolder = "Unable To Determine Log Location - No Events Shown";
}  // namespace form_texts

// The help page's address: the build setting SELVANE_LOGVIEW_HELP_URL.
QString DefaultHelpUrl();

class TFMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // See FormCreate.
  explicit TFMainForm(QWidget* parent = nullptr);
  // See FormDestroy.
  ~TFMainForm() override;
  TFMainForm(const TFMainForm&) = delete;
  TFMainForm& operator=(const TFMainForm&) = delete;

  const QString& HelpUrl() const { return help_url_; }
  void SetHelpUrl(const QString& url) { help_url_ = url; }
  const QString& DataFolderPath() const { return data_folder_; }
  const EventLog& Events() const { return events_; }

  // The widgets, for tests.
  QTableView* VSTEvents() const { return vst_events_; }
  QListWidget* CategoryList() const { return rz_clb_category_; }
  QListWidget* SeverityList() const { return rz_clb_severity_; }
  QLabel* StatusPane() const { return status_pane_; }

 public slots:
  void VSTEventsHeaderClick(int section);
  void rzBRefreshClick();
  void rzBDoneClick();
  void rzBHelpClick();
  void rzBAboutClick();
  // The change event of both check lists.
  void rzCLBCategoryChange();

 private slots:
  void FormReady();  // the posted message

 private:
  // Builds the window, finds the data folder and posts itself a message on which the check
  // lists are filled and the logs loaded (FormReady).
  void FormCreate();
  // Frees the grid's model before the event lists it shows.
  void FormDestroy();
  void BuildWindow();
  // The first width: the standard one, or wider (within the screen) so that every column and
  // a readable part of the message are in sight without scrolling.
  int FormWidth() const;
  void LoadLogs();
  void RebuildGrid();
  void ShowSortIndicator();
  void UpdateStatus();

  EventLog events_;
  EventTableModel* model_ = nullptr;  // owned by this window (Qt parent)
  QString data_folder_;
  QString help_url_;
  QTableView* vst_events_ = nullptr;
  QListWidget* rz_clb_category_ = nullptr;
  QListWidget* rz_clb_severity_ = nullptr;
  QPushButton* rz_b_about_ = nullptr;
  QPushButton* rz_b_help_ = nullptr;
  QPushButton* rz_b_refresh_ = nullptr;
  QPushButton* rz_b_done_ = nullptr;
  QLabel* status_pane_ = nullptr;
  QLabel* version_pane_ = nullptr;
  bool load_failed_ = false;
};

}  // namespace selvane::logview
