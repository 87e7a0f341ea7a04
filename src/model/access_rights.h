#pragma once
// Access control: who may use the service remotely and what they may do. TOVNAccessRights owns
// the users (TOVNUserRights) and the IP address masks (TOVNAddressRights), the IP security
// switch, the user id counter and the optional configuration password, and reads and writes
// them as one document (layout in access_rights_format.h). Passwords are kept only as their
// MD5 hash texts. Not thread-safe: the owner serializes every call.

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "common/linked_list.h"
#include "common/short_text.h"
#include "items/catalogue.h"
#include "items/ipv4_address.h"
#include "items/password.h"
#include "items/scheduler_rights.h"
#include "model/document.h"
#include "model/edit_items.h"
#include "model/result_text.h"

namespace selvane {

// One user: id, name, description, password hash, rights and flags.
class TOVNUserRights {
 public:
  TOVNUserRights() = default;
  TOVNUserRights(const TOVNUserRights&) = delete;
  TOVNUserRights& operator=(const TOVNUserRights&) = delete;

  TOVNUserIdNumber UserId;
  TOVNUserName UserName;
  TOVNUserTitle UserTitle;
  TOVNPasswordHash PasswordHash;
  TOVNSchedulerRights UserRights;
  TOVNForcePassword ForceNewPassword;
  TOVNFileVersionNumber Version;
  TOVNUserDeleted Deleted;
  bool Modified = false;
  // Rows for the editing dialogs; they refer to the items above.
  TOVNEditList EditItems;

  // False when the id is rejected or an id is already set.
  bool SetUserId(int32_t id);
  // False when the name is rejected or a name is already set.
  bool SetUserName(std::string_view name);
  bool SetUserTitle(std::string_view title);
  // Stores the hash of a clear password that the password rules accept; the clear text is not
  // kept.
  bool SetPassword(std::string_view password);
  // Stores a hash text as it stands; does not mark the user modified.
  bool SetPasswordHash(std::string_view hash);
  bool SetDeleted(bool deleted);
  bool SetForceNewPassword(bool force);

  // Fills a user read from the document: every value is checked by its item (false on the
  // first refusal), set and committed, then the rights are taken from `rightsText` (false when
  // it does not parse) and the editable items are built.
  bool LoadUser(int32_t id, int32_t version, std::string_view rightsText, std::string_view hash,
                std::string_view title, std::string_view name, bool force);

  // Whether `hash` is a non-empty hash text equal to the stored one. A user without a
  // password matches nothing.
  bool PasswordMatches(std::string_view hash) const;
  // Name, title and hash are valid.
  bool IsValidUser() const;
  bool IsModified() const;

  // Rebuilds EditItems: title, password, force flag and every remotely usable right.
  void BuildEditItems();
  // Commits every item and the rights and clears Modified.
  void CommitAll();
};

// One IP address mask with its own rights.
class TOVNAddressRights {
 public:
  TOVNAddressRights() = default;
  TOVNAddressRights(const TOVNAddressRights&) = delete;
  TOVNAddressRights& operator=(const TOVNAddressRights&) = delete;

  TOVNIPV4Address Address;
  TOVNAddrTitle AddressTitle;
  TOVNSchedulerRights AddressRights;
  bool Deleted = false;
  bool Modified = false;
  TOVNEditList EditItems;

  // Fills a mask read from the document (wildcards allowed), committed; then the rights and
  // the editable items. False when the mask, the title or the rights text is refused.
  bool LoadAddress(std::string_view mask, std::string_view title, std::string_view rightsText);
  // Flags the mask for removal at the next write, marking it modified when the flag changes.
  void SetDeleted(bool deleted);

  // The display text of the mask parses with wildcards allowed.
  bool IsValidAddress() const;
  bool IsModified() const;

  // Rebuilds EditItems: title and every remotely usable right.
  void BuildEditItems();
  void CommitAll();
};

class TOVNAccessRights : public TRecordResult {
 public:
  // The user limit until the owner sets MaxUsers.
  static constexpr int32_t kDefaultMaxUsers = 50;

  TOVNAccessRights() = default;
  TOVNAccessRights(const TOVNAccessRights&) = delete;
  TOVNAccessRights& operator=(const TOVNAccessRights&) = delete;

  bool Modified = false;
  TOVNIPSecurity IPSecurity;
  // Hash of the configuration password; empty when there is none.
  TOVNPasswordHash ConfigPassword;
  TOVNMaxUserId MaxUserId;
  TOVNFileVersionNumber Version;
  int32_t MaxUsers = kDefaultMaxUsers;

  // Adds a user with the rights `profile` grants (kNone: none).
  // `password` is a hash text when `passwordIsHash`, else a clear password. False, with result
  // 40 to 46, when the user is refused.
  bool AddUser(std::string_view name, std::string_view title, UserProfile profile, bool force,
               bool passwordIsHash, std::string_view password);
  // Adds a mask (wildcards allowed) keyed by its display text. False with result 50 to 52 on
  // refusal.
  bool AddAddress(std::string_view mask, std::string_view title);
  // Takes the user stored under the upper-cased name off the list; false when there is none.
  bool RemoveUser(std::string_view name);

  // The user stored under the upper-cased name, found without changing the current user;
  // nullptr when there is none.
  TOVNUserRights* UserByName(std::string_view name);
  const TOVNUserRights* UserByName(std::string_view name) const;
  // The first user in key order with this id, found without changing the current user;
  // nullptr when there is none.
  TOVNUserRights* UserById(int32_t id);
  // User n (1-based, key order), found without changing the current user; nullptr outside
  // the list.
  TOVNUserRights* UserAt(int32_t n);
  // Makes the user stored under the upper-cased name current.
  bool FindUser(std::string_view name);
  // Makes the first user in key order with this id current.
  bool FindUserById(int32_t id);
  // Makes user n (1-based) current; CurrentUserNumber becomes n when `remember`.
  bool SelectUser(int32_t n, bool remember);
  // As SelectUser for masks; false with result 53 for a position outside the
  // list.
  bool SelectAddress(int32_t n, bool remember);
  TOVNUserRights* CurrentUser();
  TOVNAddressRights* CurrentAddress();
  int32_t CurrentUserNumber() const { return current_user_number_; }
  int32_t CurrentAddressNumber() const { return current_address_number_; }
  // Deleted records included.
  int32_t UserCount() const { return users_.Count(); }
  int32_t AddressCount() const { return addresses_.Count(); }

  // The first mask in key order, not deleted, that a dotted address (digits only) matches
  // digit by digit ("?" in the mask matches any digit); nullptr when none does. With IP
  // security on, a request is allowed only from a matching address, and a right counts only
  // when both the user and the mask hold it.
  const TOVNAddressRights* MatchAddress(std::string_view address) const;

  void SetIPSecurity(bool on);

  bool HasConfigPassword() const { return !ConfigPassword.Value.empty(); }
  // False after a document with a configuration password is read, until UnlockConfig succeeds.
  bool ConfigUnlocked() const { return config_unlocked_; }
  // False with result 91 for an empty password and 92 for a wrong one.
  bool UnlockConfig(std::string_view password);
  // False with result 90 while locked. An empty password removes the configuration password; a
  // non-empty one that the password rules refuse gives false and leaves the result alone.
  bool SetConfigPassword(std::string_view password);

  // Reads the document, replacing every user and mask. A line in error stops the reading and
  // gives false with result 20 and the line's detail code as StreamError(). When `editList` is
  // given and `editLevel` is above 4, the IP security row is added to it; the row refers to
  // IPSecurity and is valid while this object lives.
  bool LoadFromStream(std::istream& in, TOVNEditList* editList, int32_t editLevel);
  // Writes the document: users in key order and masks, deleted or invalid ones left out;
  // commits every record, written or not. A failing stream gives false with result 20. The IP
  // security row is added as for LoadFromStream.
  bool SaveToStream(std::ostream& out, TOVNEditList* editList, int32_t editLevel);

  bool IsModified() const;

  // Sets the result code and text ("(" + code + ") " + message); true only for code 0.
  bool SetResult(int32_t code);

 private:
  // The 1-based position of the first user in key order with this id; 0 when there is none.
  int32_t UserPositionById(int32_t id) const;
  using UserList = TOLinkedList<std::unique_ptr<TOVNUserRights>>;
  using AddressList = TOLinkedList<std::unique_ptr<TOVNAddressRights>>;

  void ResetForRead();
  void ReadLine(std::string_view line);
  void ReadRoot(std::string_view attributes);
  void ReadConfig(std::string_view attributes);
  void ReadUsers(std::string_view attributes);
  void ReadUser(std::string_view attributes);
  void ReadAddresses(std::string_view attributes);
  void ReadAddress(std::string_view attributes);
  void CheckComplete() const;
  void WriteDocument(std::ostream& out);
  void AddIPSecurityRow();

  UserList users_;
  AddressList addresses_;
  bool config_unlocked_ = true;
  TOVNEditList* edit_list_ = nullptr;  // not owned; given for one read or write
  int32_t edit_level_ = 0;
  TOVNUserRights scratch_user_;
  TOVNAddressRights scratch_address_;
  int32_t current_user_number_ = 0;
  int32_t current_address_number_ = 0;

  // What the reader has seen of the document so far.
  struct ParseState {
    bool declaration = false;
    bool config = false;
    bool ip_security = false;
    DocumentSection root;
    DocumentSection users;
    DocumentSection addresses;
    int32_t users_count = 0;
    int32_t addresses_count = 0;
    int32_t users_read = 0;
    int32_t addresses_read = 0;
  };
  ParseState parse_;
};

}  // namespace selvane
