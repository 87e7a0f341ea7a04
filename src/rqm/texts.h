/*
 * Every entry is an inline constexpr pointer to a string literal, so each file that includes it
 * shares one definition and nothing is computed at run time. The texts are grouped by where they
 * appear: main window, menus, status messages, about box, connect dialog and client settings. A
 * last message covers a request asked for while another is out; TTaskPageLoader::Load returns it
 * as a client failure when a load is already busy. Where Qt takes a text as a button or menu
 * caption, an & marks the next letter as the keyboard shortcut and && stands for one ampersand.
 */
#pragma once
// The Remote Queue Manager's own texts, in one place. Texts the system shows are used exactly
// as they stand, misspellings included.

namespace selvane::rqm::texts {

// Main window.
inline constexpr const char* kApplicationTitle =
    "SelvaneScheduler Remote Queue Manager by Holvard & Penrick";
// A second, differently worded title beside kApplicationTitle; neither is built from the other.
inline constexpr const char* kMainTitle =
    "Holvard & Penrick - SelvaneScheduler -- Remote Queue Manager";
// The letter after & in each tool caption is its keyboard shortcut, and the six letters (x, H, C,
// R, M, T) all differ.
inline constexpr const char* kExitTool = "E&xit";
inline constexpr const char* kHelpTool = "&Help";
inline constexpr const char* kConnectTool = "&Connect";
inline constexpr const char* kRefreshTool = "&Refresh";
inline constexpr const char* kModifyTool = "&Modify";
inline constexpr const char* kNewTaskTool = "New &Task";
inline constexpr const char* kQueueListHeading = "Queue List";
inline constexpr const char* kTaskListHeading = "Task List";
// Ends in a space so that the text written straight after it stands apart.
inline constexpr const char* kQueuesForSystem = "Queues For System: ";
// Ends in '#' for a number written straight after it.
inline constexpr const char* kTaskListForQueue = "Task List For Queue #";
inline constexpr const char* kTaskListHint =
    "Click on a column heading to sort the task list on that column";
inline constexpr const char* kHelpButton = "Help";
inline constexpr const char* kAutoRefreshGroup = "Auto Refresh Settings ";
inline constexpr const char* kAutoRefreshEvery = "Auto Refresh Every ";
inline constexpr const char* kSeconds = "seconds";
inline constexpr const char* kRefreshButton = "Refresh";
inline constexpr const char* kExitButton = "Exit";

// Menus.
inline constexpr const char* kServiceConfiguration = "&Service Configuration";
// The & letters pick menu entries from the keyboard; kAbout, kOnlineHelp and kCustomerSupport have
// none.
inline constexpr const char* kQueueConfiguration = "Current &Queue Configuration";
inline constexpr const char* kTaskConfiguration = "Current &Task Configuration";
inline constexpr const char* kAddNewTask = "&Add New Task To Current Queue";
inline constexpr const char* kAddNewQueue = "Add &New Queue To Configuration";
inline constexpr const char* kUsersAndRights = "&Users And Access Rights";
inline constexpr const char* kPurgeTasks = "&Purge Completed Tasks";
inline constexpr const char* kClientConfiguration = "&Client Configuration";
inline constexpr const char* kAbout = "About SelvaneScheduler";
inline constexpr const char* kOnlineHelp = "Online Help Contents";
inline constexpr const char* kCustomerSupport = "Customer Support";

// Status line and messages of the main window.
inline constexpr const char* kUpdating = "Updating";
inline constexpr const char* kConnected = "Connected";
inline constexpr const char* kNoDataFolder = "Unable to determine application home folder";
inline constexpr const char* kFailedQueueListSynch = "Failed Queue List Synchonization";
inline constexpr const char* kSelectQueueToConfigure = "Please select a queue to configure.";
inline constexpr const char* kSelectTaskToConfigure = "Please select a task to configure.";
inline constexpr const char* kSelectQueueForNewTask =
    "Please select a queue before attempting to add a new task.";
inline constexpr const char* kQueueDisabled =
    "Selected Queue is disabled - adding new tasks is not allowed";
inline constexpr const char* kMaxQueues = "Maximum Number Of Queues may not be exceeded";

// About box.
inline constexpr const char* kAboutTitle = "About SelvaneScheduler Remote Queue Manager";
inline constexpr const char* kProductName = "SelvaneScheduler Remote Queue Manager";
inline constexpr const char* kConnectedTo = "Connected To SelvaneScheduler Service On:";
inline constexpr const char* kNotConnected = "Not Connected";
inline constexpr const char* kConnectedAs = "Connected As User:";
inline constexpr const char* kNoUser = "n/a";

// Connect dialog.
inline constexpr const char* kConnectHeading = "Connect Dialog";
// Written with && so that Qt shows one ampersand instead of taking the next letter as a shortcut;
// the quoted names match the Connect and Change Password captions without their &.
inline constexpr const char* kConnectHint =
    "Select Host, Enter User && Password, then Click \"Connect\" or \"Change Password\"";
inline constexpr const char* kHostLabel = "Enter Host Name Or IP Address:";
inline constexpr const char* kUserLabel = "User Id:";
inline constexpr const char* kPasswordLabel = "Password:";
inline constexpr const char* kNewPasswordLabel = "Enter New Password:";
inline constexpr const char* kConfirmLabel = "Confirm New Password:";
inline constexpr const char* kChangePasswordButton = "Change &Password";
inline constexpr const char* kConnectButton = "Connect";
inline constexpr const char* kCancelButton = "Cancel";
inline constexpr const char* kLocalHost = "LocalHost";
// Messages of the connect dialog, shown as written; the last four concern the new password and its
// confirming copy.
inline constexpr const char* kHostRequired = "Host Name or IP Address Required";
inline constexpr const char* kInvalidUserName = "Invalid User Name";
inline constexpr const char* kInvalidPassword = "Invalid Password";
inline constexpr const char* kMustChangePassword =
    "Your password must be changed - please supply a new password.";
inline constexpr const char* kPasswordNotDifferent =
    "Your new password must be different from your old one - please re-enter.";
inline constexpr const char* kConfirmDiffers =
    "Confirming Password differs from New Password - please re-enter.";
inline constexpr const char* kPasswordUpdated = "Your password has been updated.";

// Client settings dialog.
inline constexpr const char* kClientConfigHeading = "Remote Queue Manager - Client Configuration";
inline constexpr const char* kClientConfigHint =
    "Select a Default TCP Port For Connections & Manage Host History List";
inline constexpr const char* kUncheckToRemove =
    "Uncheck any Host Name that you want to remove from the history list.";
inline constexpr const char* kDefaultPortLabel = "Default TCP Port:";
// The port number appears only inside this message; no constant here holds it as a number.
inline constexpr const char* kDefaultPortHint =
    "Enter the TCP Port # to use when none is specified (system default is 61762).";

// A request asked for while another is still out.
inline constexpr const char* kAnotherRequestRunning = "Another Request Is Still Running";

}  // namespace selvane::rqm::texts
