/*
 * Holds the configuration utility's user-facing strings as inline constexpr pointers, so every
 * translation unit that includes this file shares one definition. The dialogs use them directly as
 * titles, headings, button texts, column headers and report messages. Some are only the first part
 * of a text that code completes, which is why several end in a space or a dash. In a button text,
 * a '&' marks Qt's mnemonic letter: it is not shown, and that letter is underlined as the Alt
 * shortcut.
 */
#pragma once
// The Configuration Utility's own texts, in one place. Texts the system shows are used exactly
// as they stand, misspellings included.

namespace selvane::cfgutil::texts {

// Main window.
inline constexpr const char* kApplicationTitle =
    "SelvaneAScheduler Configuration Utility by Holvard & Penrick";
// Besides the main window, the user list uses this as the title of its delete question.
inline constexpr const char* kMainTitle =
    "Holvard & Penrick - SelvaneScheduler Configuration Utility";
inline constexpr const char* kOptionsHeading = "Configuration Options";
inline constexpr const char* kQueuesHeading = "Queue Definitions";
inline constexpr const char* kGroupQueues = "Queues";
inline constexpr const char* kGroupAccessRights = "Access Rights";
inline constexpr const char* kGroupConfigOptions = "Config Options";
inline constexpr const char* kGroupHelp = "Help";
inline constexpr const char* kAddQueue = "Add A New Queue";
inline constexpr const char* kModifyQueue = "View/Modify Attributes of the Selected Queue";
inline constexpr const char* kUserRights = "User Access Rights";
inline constexpr const char* kSetPassword = "Password Protect Configuration";
inline constexpr const char* kClearPassword = "Clear Configuration Password";
inline constexpr const char* kSaveChanges = "Save Configuration Changes To File";
inline constexpr const char* kAbout = "About SelvaneScheduler";
inline constexpr const char* kOnlineHelp = "Online Help";
inline constexpr const char* kCustomerSupport = "Customer Support";
inline constexpr const char* kQuickStartItem = "Quick Start Wizard";
inline constexpr const char* kExit = "Exit Configuration Utility";

// Status line.
inline constexpr const char* kStatusModified = "Configuration Has Been Modified But Not Saved";
// The four status texts cover modified, password supplied, not protected and locked.
inline constexpr const char* kStatusSupplied = "Password has been supplied - Updates Allowed";
inline constexpr const char* kStatusNotProtected =
    "Configuration Is Not Password Protected - Updates Allowed";
inline constexpr const char* kStatusLocked =
    "Password Protected Configuration - Click Here To Enable Updates";

// Messages of the reporting routine.
inline constexpr const char* kNoDataFolder =
    "Unable To Determine Configuration Location - Application Can Not Function";
inline constexpr const char* kSelectQueue = "Please Select A Queue From the List";
// The queue dialog and the rights dialog both report this when Select is pressed with no row
// selected.
inline constexpr const char* kSelectOption = "Please Select A Configuration Option From the List";
inline constexpr const char* kUpdatesNotAllowed =
    "*** Configuration Updates are not allowed without Supplying Password ***";
inline constexpr const char* kNotSaved = "Configuration Changes Have Not Been Saved!!";
inline constexpr const char* kSaveQuestion =
    "Configuration Has Been Modified - Do you want to save changes before exiting?";
inline constexpr const char* kClearQuestion =
    "Are you sure you want to clear the configuration password?";

// Password dialogs.
inline constexpr const char* kSupplyHeading = "Configuration Password";
inline constexpr const char* kSupplyHint =
    "Enter the Configuration Password below to enable allow configuration updates.";
inline constexpr const char* kEnterPassword = "Enter Password:";
inline constexpr const char* kConfirmPassword = "Confirm Password:";
inline constexpr const char* kHelp = "Help";
inline constexpr const char* kPasswordSupplied = "Password Supplied - Enable Updates";
inline constexpr const char* kSkipPassword = "Skip Password - Updates Not Allowed";
// The "\r\n" splits the text into two lines. The 8 to 16 range is only stated here; nothing in
// this file checks it.
inline constexpr const char* kSupplyRule =
    "Please enter a password consisting of 8 to 16 standard\r\n"
    "(7 bit) ASCII characters - spaces are not allowed.";
inline constexpr const char* kApplyHeading = "Configuration Password Administration";
inline constexpr const char* kApplyHint =
    "Enter and confirm configuration password - then click \"Apply\"";
inline constexpr const char* kApply = "Apply";
inline constexpr const char* kCancel = "Cancel";
// Its wording differs from kSupplyRule; each rule text is kept as its own string.
inline constexpr const char* kApplyRule =
    "Please enter a password consisting of 8 to 16 standard\r\n"
    "ASCII characters (7 bit).  Spaces are not allowed";
inline constexpr const char* kConfirmMismatch =
    "Confirming Password does not match - Please re-enter";
inline constexpr const char* kPasswordSet =
    "Password has been set. Please save configuration to make password permanent.";

// Quick start.
inline constexpr const char* kQuickStartHeading =
    "Quick Start - Basic SelvaneScheduler Configuration";
inline constexpr const char* kQuickStartHint = "How to get SelvaneScheduler Up And Running Quickly";
// WelcomeText puts this in as %1, so the folder name appears in quotes in the welcome page.
inline constexpr const char* kTaskFolderName = "SelvaneScheduler Tasks";
inline constexpr const char* kNext = "Next";
inline constexpr const char* kDone = "Done";
// Ends in a space, so text appended to it stays apart; kSetTaskFolderFailed below ends in "= " for
// the same reason.
inline constexpr const char* kCreateFolderFailed = "Unable to create folder ";
inline constexpr const char* kSetTaskFolderFailed = "Unable to set Default Queue Task Folder = ";

// About box.
inline constexpr const char* kAboutTitle = "About SelvaneScheduler";
inline constexpr const char* kProductName = "SelvaneScheduler Configuration Utility";

// One-setting editor.
inline constexpr const char* kConfigurationSuffix = " Configuration";
inline constexpr const char* kEnterOrSelectTime = "Enter Or Select Time:";
inline constexpr const char* kEnterOrSelectDate = "Enter Or Select Date:";
inline constexpr const char* kDateNotSet = "Not Set";
// The trailing space keeps a word appended after it apart.
inline constexpr const char* kSelect = "Select ";
inline constexpr const char* kCancelAmp = "&Cancel";
inline constexpr const char* kValueOutOfRange = "Value Out Of Range";
inline constexpr const char* kInvalidPassword = "Invalid Password";
inline constexpr const char* kPasswordMismatch = "Confirming password does not match password";
inline constexpr const char* kInvalidString = "Invalid String value";
inline constexpr const char* kInvalidFolder = "Invalid Folder Path";
// Sixteen characters, the same as the upper bound named in the password rule texts.
inline constexpr const char* kPasswordHidden = "################";

// Queue options.
inline constexpr const char* kQueueHeadingPrefix = "Queue Id #";
inline constexpr const char* kQueueHint =
    "Select A Queue From the List Below - then Click \"Select\" to Edit Its Properties";
// The queue and rights lists both use these two headers, at widths of 250 and 350.
inline constexpr const char* kOptionColumn = "Configuration Option";
inline constexpr const char* kValueColumn = "Current Value";
inline constexpr const char* kSelectButton = "Select";

// User list.
inline constexpr const char* kUserListHeading = "User And Access Rights Management";
inline constexpr const char* kUserListHint =
    "Select A User And Click \"Select\" To View or Edit Properties - or Click \"Add User\"";
// The '&' gives Alt shortcuts D, A, S and D. kDoneAmp is used by the rights and user lists, plain
// kDone by the queue dialog and the quick start.
inline constexpr const char* kDeleteUser = "&Delete User";
inline constexpr const char* kAddUserAmp = "&Add User";
inline constexpr const char* kSelectAmp = "&Select";
inline constexpr const char* kDoneAmp = "&Done";
// The user list reports this from Select and kSelectUser from Delete when no row is selected.
inline constexpr const char* kSelectUserId = "Please Select A User Id From the List";
inline constexpr const char* kSelectUser = "Please Select A User From the List.";
// Asked as a warning question only before deleting an active user. Reinstating a deleted user asks
// nothing.
inline constexpr const char* kDeleteQuestion = "Are you sure you want to delete this user??";

// New user.
inline constexpr const char* kNewUserHeading = "Add A New User";
inline constexpr const char* kNewUserHint = "Enter User Information and Press \"Add User\"";
inline constexpr const char* kUserIdLabel = "User Id:";
inline constexpr const char* kUserDescriptionLabel = "User Description:";
inline constexpr const char* kForcePassword = "Force User To Select New Password At Next Logon";
// Ends in two spaces, kept exactly as they stand.
inline constexpr const char* kProfileGroup = "Set Initial User Access Rights To  ";
inline constexpr const char* kProfileAdministrator = "System Administrator";
inline constexpr const char* kProfilePower = "Power User";
inline constexpr const char* kProfileStandard = "Standard Operator";
inline constexpr const char* kAddUser = "Add User";
// These three prefixes end in " - ", so the reason appended after them reads as one line.
inline constexpr const char* kInvalidUserId = "Invalid User Id - ";
inline constexpr const char* kInvalidDescription = "Invalid User Description - ";
inline constexpr const char* kInvalidPasswordPrefix = "Invalid Password - ";
inline constexpr const char* kUserPasswordMismatch =
    "Confirming Password does not match original password";

// Rights of a user.
inline constexpr const char* kRightsHeading = "Access Rights Configuration For User Id ";
inline constexpr const char* kRightsHint =
    "Select An Access Right From The List then Click \"Select\" to Change Value";
// The mnemonic letters are A, P and U, distinct from the D of "&Done" in the same button row.
inline constexpr const char* kAdministratorButton = "&Administrator";
inline constexpr const char* kPowerUserButton = "&Power User";
inline constexpr const char* kStandardUserButton = "Stnd &User";

}  // namespace selvane::cfgutil::texts
