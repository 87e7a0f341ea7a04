#pragma once
// The access rights document and its texts: element and attribute names, the reader's detail
// codes, the result messages and the editable-item captions. Constants only; the reader and
// writer live in access_rights.cpp.
//
// The document, one element per line, each nesting level indented by one blank:
//   <?xml version="1.0"?>
//   <!-- comment -->
//   <VNAccessRights Version=".." MaxUsId="..">
//    <Config Password=".."/>                      only when a configuration password is set
//    <Users Count="..">
//     <User Id=".." Name=".." Title=".." Password=".." Force="On|Off" Version=".." Rights=".."/>
//    </Users>
//    <IPAddresses IPSecurity="On|Off" Count="..">
//     <IPAddress IPV4=".." Title=".." Rights=".."/>
//    </IPAddresses>
//   </VNAccessRights>
// Names and titles are written as they stand (their items refuse a double quote).

#include <cstdint>
#include <string_view>

#include "model/result_text.h"

namespace selvane::access_rights_format {

// Lines are written with CR LF, as the stores of earlier releases hold them; the reader takes
// LF or CR LF.
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kDeclaration = "<?xml version=\"1.0\"?>";
inline constexpr std::string_view kComment = "<!-- SelvaneScheduler Access Rights -->";

inline constexpr std::string_view kDeclarationName = "?xml";
inline constexpr std::string_view kCommentName = "!--";
inline constexpr char kClosingMark = '/';

inline constexpr std::string_view kRoot = "VNAccessRights";
inline constexpr std::string_view kRootVersion = "Version";
inline constexpr std::string_view kRootMaxUserId = "MaxUsId";

inline constexpr std::string_view kConfig = "Config";
inline constexpr std::string_view kConfigPassword = "Password";

inline constexpr std::string_view kUsers = "Users";
inline constexpr std::string_view kCount = "Count";

inline constexpr std::string_view kUser = "User";
inline constexpr std::string_view kUserId = "Id";
inline constexpr std::string_view kUserName = "Name";
inline constexpr std::string_view kUserTitle = "Title";
inline constexpr std::string_view kUserPassword = "Password";
inline constexpr std::string_view kUserForce = "Force";
inline constexpr std::string_view kUserVersion = "Version";
inline constexpr std::string_view kUserRights = "Rights";

inline constexpr std::string_view kAddresses = "IPAddresses";
inline constexpr std::string_view kIPSecurity = "IPSecurity";

inline constexpr std::string_view kAddress = "IPAddress";
inline constexpr std::string_view kAddressMask = "IPV4";
inline constexpr std::string_view kAddressTitle = "Title";
inline constexpr std::string_view kAddressRights = "Rights";

inline constexpr std::string_view kOn = "On";
inline constexpr std::string_view kOff = "Off";

// Reader detail codes, the StreamError of result 20.
inline constexpr const char* kSecondDeclaration = "PALX0";
inline constexpr const char* kBeforeDeclaration = "PALX1";
inline constexpr const char* kRootCloseWithoutOpen = "PALR1";
inline constexpr const char* kSecondRoot = "PALR2";
inline constexpr const char* kBadRootAttributes = "PALR3";
inline constexpr const char* kBeforeRoot = "PALR4";
inline constexpr const char* kAfterRoot = "PALR5";
inline constexpr const char* kSecondConfig = "PALC1";
inline constexpr const char* kBadConfig = "PALC2";
inline constexpr const char* kUsersCloseWithoutOpen = "PALU1";
inline constexpr const char* kSecondUsers = "PALU2";
inline constexpr const char* kBadUsersCount = "PALU3";
inline constexpr const char* kUserBeforeUsers = "PALU4";
inline constexpr const char* kUserAfterUsers = "PALU5";
inline constexpr const char* kBadUser = "PALU6";
inline constexpr const char* kAddressesOpenClose = "PALA1";
inline constexpr const char* kBadAddressesAttributes = "PALA3";
inline constexpr const char* kAddressBeforeAddresses = "PALA4";
inline constexpr const char* kAddressAfterAddresses = "PALA5";
inline constexpr const char* kBadAddress = "PALA6";
inline constexpr const char* kUnknownElement = "PAL99";
inline constexpr const char* kIncomplete = "PLLXX";

// The StreamError of result 20 when the stream itself fails.
inline constexpr const char* kReadFailed = "Access Rights Stream Read Error";
inline constexpr const char* kWriteFailed = "Access Rights Stream Write Error";

// Result codes and their messages; the detail follows "Unable to Locate " and the stream failure.
enum ResultCode : int32_t {
  kSuccess = 0,
  kNotFound = 2,
  kNoDefault = 5,
  kStreamFailed = 20,
  kDuplicateUser = 40,
  kInvalidUserName = 41,
  kInvalidUserTitle = 42,
  kInvalidPassword = 43,
  kUserNotFound = 44,
  kTooManyUsers = 45,
  kNoUserId = 46,
  kDuplicateAddress = 50,
  kInvalidAddress = 51,
  kInvalidAddressTitle = 52,
  kAddressNotFound = 53,
  kConfigLocked = 90,
  kConfigPasswordMissing = 91,
  kConfigPasswordWrong = 92,
};

inline constexpr ResultMessage kResultMessages[] = {
    {kSuccess, "Operation Successful"},
    {kNotFound, "Unable to Locate ", true},
    {kNoDefault, "Unable to Create Default Access Rights"},
    {kStreamFailed, "Failed Access Rights Stream Operation - ", true},
    {kDuplicateUser, "Duplicate User Name - Add Not Allowed"},
    {kInvalidUserName, "Invalid User Name"},
    {kInvalidUserTitle, "Invalid User Description"},
    {kInvalidPassword, "Invalid Password"},
    {kUserNotFound, "Unable to Locate Specified User"},
    {kTooManyUsers, "Maximum User Count Reached - Add not Allowed"},
    {kNoUserId, "Unable To Increment User Id Number"},
    {kDuplicateAddress, "Duplicate IP Address mask - Add Not Allowed"},
    {kInvalidAddress, "Invalid IP Address"},
    {kInvalidAddressTitle, "Invalid IP Address Description"},
    {kAddressNotFound, "Unable to Locate Specified IP Address"},
    {kConfigLocked, "Configuration Updates Not Allowed"},
    {kConfigPasswordMissing, "Password required to allow configuration updates"},
    {kConfigPasswordWrong, "Invalid Configuration Password"},
};

// Editable-item rows.
inline constexpr std::string_view kUserGroup = "User Access Rights";
inline constexpr std::string_view kAddressGroup = "IP Address Access Rights";
inline constexpr std::string_view kAccessGroup = "Access Rights";
inline constexpr std::string_view kTitleLabel = "Title";
inline constexpr std::string_view kPasswordLabel = "Password";
inline constexpr std::string_view kForceLabel = "Force New Password";
inline constexpr std::string_view kRightLabel = "Right #";
inline constexpr std::string_view kIPSecurityLabel = "IPSecurity";
// The IP security row is added to the caller's list only above this edit level.
inline constexpr int32_t kIPSecurityEditLevel = 4;

}  // namespace selvane::access_rights_format
