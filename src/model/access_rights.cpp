#include "model/access_rights.h"

#include <optional>
#include <vector>

#include "common/error.h"
#include "common/text_routines.h"
#include "common/xml_line.h"
#include "model/access_rights_format.h"

namespace selvane {

namespace fmt = access_rights_format;

namespace {

constexpr std::size_t kMaxText = ShortText::kMaxLength;

// The hash text of a clear password that the password rules of `item` accept; nothing when
// they refuse it. The clear text does not stay in the item.
std::optional<std::string> HashClearPassword(TOVNPasswordHash& item, std::string_view password) {
  TOVNPassword& clear = item.Password;
  if (!clear.IsValidValue(password)) return std::nullopt;
  clear.Value = password;
  std::string hash = clear.HashText();
  clear.Value = ShortText();
  return hash;
}

// Compares two hash texts in a time that does not depend on where they differ.
bool SameHash(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

// Adds a row for every right that can be granted remotely.
void AddRightRows(TOVNEditList& list, std::string_view group, TOVNSchedulerRights& rights) {
  for (int32_t slot = 1; slot <= TOVNSchedulerRights::kSlots; ++slot) {
    const std::string name = rights.RightNameAt(slot);
    if (name.empty() || name == kNoRemote) continue;
    AddEditItem(list, group, std::string(fmt::kRightLabel) + std::to_string(slot),
                *rights.RightAt(slot));
  }
}

// Grants exactly the rights whose profile letters hold `profile`; a letter that names no
// profile grants nothing.
void GrantProfile(TOVNSchedulerRights& rights, char profile) {
  const bool known = fmt::kProfileLetters.find(profile) != std::string_view::npos;
  for (int32_t slot = 1; slot <= TOVNSchedulerRights::kSlots; ++slot) {
    TOVNAccessRightItem& right = *rights.RightAt(slot);
    right.Value = known && right.ProfileLetters.view().find(profile) != std::string_view::npos;
  }
}

std::vector<Attribute> Attributes(std::string_view text) {
  return SplitAttributes(text, kMaxText, kMaxText);
}

int32_t IntegerOr(std::string_view text, const char* error) {
  int32_t value = 0;
  if (!ParseInt32(text, value)) throw SelvaneError(error);
  return value;
}

// ` name="value"`
std::string Attr(std::string_view name, std::string_view value) {
  std::string text = " ";
  text += name;
  text += "=\"";
  text += value;
  text += '"';
  return text;
}

std::string OnOff(bool on) { return ChooseText(on, fmt::kOn, fmt::kOff); }

void WriteLine(std::ostream& out, int indent, std::string_view text) {
  out << std::string(static_cast<std::size_t>(indent), ' ') << text << fmt::kLineEnd;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOVNUserRights

bool TOVNUserRights::SetUserId(int32_t id) {
  if (!UserId.IsValidValue(id) || UserId.Value != 0) return false;
  UserId.Value = id;
  Modified = true;
  return true;
}

bool TOVNUserRights::SetUserName(std::string_view name) {
  if (!UserName.IsValidValue(name) || !UserName.Value.empty()) return false;
  UserName.Value = name;
  Modified = true;
  return true;
}

bool TOVNUserRights::SetUserTitle(std::string_view title) {
  if (!UserTitle.IsValidValue(title)) return false;
  if (UserTitle.Value != title) {
    UserTitle.Value = title;
    Modified = true;
  }
  return true;
}

bool TOVNUserRights::SetPassword(std::string_view password) {
  const std::optional<std::string> hash = HashClearPassword(PasswordHash, password);
  if (!hash) return false;
  if (PasswordHash.Value.view() != *hash) {
    PasswordHash.Value = *hash;
    Modified = true;
  }
  return true;
}

bool TOVNUserRights::SetPasswordHash(std::string_view hash) {
  if (!PasswordHash.IsValidValue(hash)) return false;
  PasswordHash.Value = hash;
  return true;
}

bool TOVNUserRights::SetDeleted(bool deleted) {
  if (Deleted.Value != deleted) {
    Deleted.Value = deleted;
    Modified = true;
  }
  return true;
}

bool TOVNUserRights::SetForceNewPassword(bool force) {
  if (ForceNewPassword.Value != force) {
    ForceNewPassword.Value = force;
    Modified = true;
  }
  return true;
}

bool TOVNUserRights::LoadUser(int32_t id, int32_t version, std::string_view rightsText,
                              std::string_view hash, std::string_view title, std::string_view name,
                              bool force) {
  if (!UserId.IsValidValue(id) || !UserName.IsValidValue(name) || !UserTitle.IsValidValue(title) ||
      !PasswordHash.IsValidValue(hash) || !Version.IsValidValue(version)) {
    return false;
  }
  UserId.Value = id;
  Version.Value = version;
  PasswordHash.Value = hash;
  UserTitle.Value = title;
  UserName.Value = name;
  ForceNewPassword.Value = force;
  CommitAll();
  if (!UserRights.SetFromText(rightsText)) return false;
  BuildEditItems();
  return true;
}

bool TOVNUserRights::PasswordMatches(std::string_view hash) const {
  return !hash.empty() && PasswordHash.IsValidValue(hash) && SameHash(hash, PasswordHash.Value);
}

bool TOVNUserRights::IsValidUser() const {
  return UserName.IsValid() && UserTitle.IsValid() && PasswordHash.IsValid();
}

bool TOVNUserRights::IsModified() const {
  return Modified || UserId.IsModified() || UserName.IsModified() || UserTitle.IsModified() ||
         PasswordHash.IsModified() || ForceNewPassword.IsModified() || UserRights.AnyModified();
}

void TOVNUserRights::BuildEditItems() {
  EditItems.Reset();
  AddEditItem(EditItems, fmt::kUserGroup, fmt::kTitleLabel, UserTitle);
  AddEditItem(EditItems, fmt::kUserGroup, fmt::kPasswordLabel, PasswordHash);
  AddEditItem(EditItems, fmt::kUserGroup, fmt::kForceLabel, ForceNewPassword);
  AddRightRows(EditItems, fmt::kUserGroup, UserRights);
}

void TOVNUserRights::CommitAll() {
  UserId.Commit();
  UserName.Commit();
  UserTitle.Commit();
  PasswordHash.Commit();
  ForceNewPassword.Commit();
  Version.Commit();
  Deleted.Commit();
  UserRights.RightsText();
  Modified = false;
}

// ---------------------------------------------------------------------------------------------
// TOVNAddressRights

bool TOVNAddressRights::LoadAddress(std::string_view mask, std::string_view title,
                                    std::string_view rightsText) {
  if (!Address.Parse(mask, true) || !AddressTitle.IsValidValue(title)) return false;
  Address.SetFromText(mask);
  AddressTitle.Value = title;
  CommitAll();
  if (!AddressRights.SetFromText(rightsText)) return false;
  BuildEditItems();
  return true;
}

void TOVNAddressRights::SetDeleted(bool deleted) {
  if (Deleted != deleted) {
    Deleted = deleted;
    Modified = true;
  }
}

bool TOVNAddressRights::IsValidAddress() const { return Address.IsValid(); }

bool TOVNAddressRights::IsModified() const {
  return Modified || Address.IsModified() || AddressTitle.IsModified() ||
         AddressRights.AnyModified();
}

void TOVNAddressRights::BuildEditItems() {
  EditItems.Reset();
  AddEditItem(EditItems, fmt::kAddressGroup, fmt::kTitleLabel, AddressTitle);
  AddRightRows(EditItems, fmt::kAddressGroup, AddressRights);
}

void TOVNAddressRights::CommitAll() {
  Address.Commit();
  AddressTitle.Commit();
  AddressRights.RightsText();
  Modified = false;
}

// ---------------------------------------------------------------------------------------------
// TOVNAccessRights: users and masks

bool TOVNAccessRights::AddUser(std::string_view name, std::string_view title, char profile,
                               bool force, bool passwordIsHash, std::string_view password) {
  SetResult(fmt::kSuccess);
  if (UserCount() >= MaxUsers) return SetResult(fmt::kTooManyUsers);
  if (FindUser(name)) return SetResult(fmt::kDuplicateUser);
  if (!scratch_user_.UserName.IsValidValue(name)) return SetResult(fmt::kInvalidUserName);
  if (!scratch_user_.UserTitle.IsValidValue(title)) return SetResult(fmt::kInvalidUserTitle);
  const bool passwordValid = passwordIsHash
                                 ? scratch_user_.PasswordHash.IsValidValue(password)
                                 : scratch_user_.PasswordHash.Password.IsValidValue(password);
  if (!passwordValid) return SetResult(fmt::kInvalidPassword);
  if (MaxUserId.Value >= MaxUserId.MaxValue || !MaxUserId.IsValidValue(MaxUserId.Value + 1)) {
    return SetResult(fmt::kNoUserId);
  }
  ++MaxUserId.Value;

  auto& slot = users_.InsertListItem(UpperText(name));
  slot = std::make_unique<TOVNUserRights>();
  Modified = true;
  TOVNUserRights& user = *slot;
  if (!user.SetUserId(MaxUserId.Value)) return SetResult(fmt::kNoUserId);
  if (!user.SetUserName(name)) return SetResult(fmt::kInvalidUserName);
  if (!user.SetUserTitle(title)) return SetResult(fmt::kInvalidUserTitle);
  const bool passwordSet =
      passwordIsHash ? user.SetPasswordHash(password) : user.SetPassword(password);
  if (!passwordSet) return SetResult(fmt::kInvalidPassword);
  user.SetForceNewPassword(force);
  GrantProfile(user.UserRights, profile);
  user.BuildEditItems();
  return true;
}

bool TOVNAccessRights::AddAddress(std::string_view mask, std::string_view title) {
  SetResult(fmt::kSuccess);
  TOVNIPV4Address& probe = scratch_address_.Address;
  if (!probe.Parse(mask, true)) return SetResult(fmt::kInvalidAddress);
  if (!scratch_address_.AddressTitle.IsValidValue(title)) {
    return SetResult(fmt::kInvalidAddressTitle);
  }
  if (!probe.SetFromText(mask)) return SetResult(fmt::kInvalidAddress);
  const std::string key = probe.GetValueText();
  if (addresses_.FindKey(key)) return SetResult(fmt::kDuplicateAddress);

  auto& slot = addresses_.InsertListItem(key);
  slot = std::make_unique<TOVNAddressRights>();
  Modified = true;
  TOVNAddressRights& address = *slot;
  if (!address.Address.SetFromText(mask)) return SetResult(fmt::kInvalidAddress);
  if (!address.AddressTitle.IsValidValue(title)) return SetResult(fmt::kInvalidAddressTitle);
  address.AddressTitle.Value = title;
  address.BuildEditItems();
  return true;
}

bool TOVNAccessRights::RemoveUser(std::string_view name) {
  if (!users_.FindKey(UpperText(name))) return false;
  users_.DeleteCurrent();
  current_user_number_ = 0;
  Modified = true;
  return true;
}

bool TOVNAccessRights::FindUser(std::string_view name) {
  if (!users_.FindKey(UpperText(name))) return false;
  current_user_number_ = users_.CurrentNumber();
  return true;
}

bool TOVNAccessRights::FindUserById(int32_t id) {
  for (int32_t n = 1; n <= users_.Count(); ++n) {
    if ((*users_.DataAt(n - 1))->UserId.Value == id) return SelectUser(n, true);
  }
  return false;
}

bool TOVNAccessRights::SelectUser(int32_t n, bool remember) {
  if (!users_.SelectNumber(n)) return false;
  if (remember) current_user_number_ = n;
  return true;
}

bool TOVNAccessRights::SelectAddress(int32_t n, bool remember) {
  if (!addresses_.SelectNumber(n)) return SetResult(fmt::kAddressNotFound);
  if (remember) current_address_number_ = n;
  return true;
}

TOVNUserRights* TOVNAccessRights::CurrentUser() {
  auto* user = users_.CurrentData();
  return user != nullptr ? user->get() : nullptr;
}

TOVNAddressRights* TOVNAccessRights::CurrentAddress() {
  auto* address = addresses_.CurrentData();
  return address != nullptr ? address->get() : nullptr;
}

const TOVNAddressRights* TOVNAccessRights::MatchAddress(std::string_view address) const {
  for (int32_t i = 0; i < addresses_.Count(); ++i) {
    const TOVNAddressRights& mask = **addresses_.DataAt(i);
    if (!mask.Deleted && mask.Address.Matches(address)) return &mask;
  }
  return nullptr;
}

void TOVNAccessRights::SetIPSecurity(bool on) {
  if (IPSecurity.Value == on) return;
  IPSecurity.Value = on;
  Modified = true;
}

// ---------------------------------------------------------------------------------------------
// TOVNAccessRights: configuration password

bool TOVNAccessRights::UnlockConfig(std::string_view password) {
  if (config_unlocked_) return SetResult(fmt::kSuccess);
  if (password.empty()) return SetResult(fmt::kConfigPasswordMissing);
  const std::optional<std::string> hash = HashClearPassword(ConfigPassword, password);
  if (!hash || !SameHash(*hash, ConfigPassword.Value)) {
    return SetResult(fmt::kConfigPasswordWrong);
  }
  config_unlocked_ = true;
  return SetResult(fmt::kSuccess);
}

bool TOVNAccessRights::SetConfigPassword(std::string_view password) {
  if (!config_unlocked_) return SetResult(fmt::kConfigLocked);
  if (password.empty()) {
    ConfigPassword.Value = ShortText();
  } else {
    const std::optional<std::string> hash = HashClearPassword(ConfigPassword, password);
    if (!hash) return false;
    ConfigPassword.Value = *hash;
  }
  Modified = true;
  return SetResult(fmt::kSuccess);
}

// ---------------------------------------------------------------------------------------------
// TOVNAccessRights: state and results

bool TOVNAccessRights::IsModified() const {
  if (Modified || IPSecurity.IsModified()) return true;
  for (int32_t i = 0; i < users_.Count(); ++i) {
    if ((*users_.DataAt(i))->IsModified()) return true;
  }
  for (int32_t i = 0; i < addresses_.Count(); ++i) {
    if ((*addresses_.DataAt(i))->IsModified()) return true;
  }
  return false;
}

bool TOVNAccessRights::SetResult(int32_t code) {
  std::string message(fmt::kUndefinedResult);
  for (const fmt::ResultMessage& entry : fmt::kResultMessages) {
    if (entry.code != code) continue;
    message = entry.text;
    if (entry.withStreamError) message += StreamError.str();
  }
  ResultCode = code;
  ResultText = "(" + std::to_string(code) + ") " + message;
  if (code == fmt::kSuccess) return true;
  throw SelvaneError(ResultText);
}

void TOVNAccessRights::AddIPSecurityRow() {
  if (edit_list_ == nullptr || edit_level_ <= fmt::kIPSecurityEditLevel) return;
  AddEditItem(*edit_list_, fmt::kAccessGroup, fmt::kIPSecurityLabel, IPSecurity);
}

// ---------------------------------------------------------------------------------------------
// TOVNAccessRights: reading the document

bool TOVNAccessRights::LoadFromStream(std::istream& in, TOVNEditList* editList, int32_t editLevel) {
  edit_list_ = editList;
  edit_level_ = editLevel;
  ResetForRead();
  try {
    std::string line;
    while (std::getline(in, line)) ReadLine(line);
    if (in.bad()) throw SelvaneError(fmt::kReadFailed);
    CheckComplete();
  } catch (const std::exception& error) {
    StreamError = error.what();
    LoadResult = false;
    return SetResult(fmt::kStreamFailed);
  }
  LoadResult = true;
  return SetResult(fmt::kSuccess);
}

// A read replaces everything the document holds, so reading into a used object gives what
// reading into a new one gives.
void TOVNAccessRights::ResetForRead() {
  users_.Reset();
  addresses_.Reset();
  parse_ = ParseState();
  IPSecurity.ResetToDefault();
  ConfigPassword.ResetToDefault();
  MaxUserId.ResetToDefault();
  Version.ResetToDefault();
  config_unlocked_ = true;
  Modified = false;
  current_user_number_ = 0;
  current_address_number_ = 0;
}

void TOVNAccessRights::ReadLine(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::string text = TrimLeadingBlanks(line);
  if (text.empty()) return;
  // Lines are not cut: a padded title may make a valid line longer than 255 characters.
  const Element element = SplitElement(text, kMaxText, text.size());
  const std::string_view name = element.name;
  if (name.starts_with(fmt::kCommentName)) return;
  if (name == fmt::kDeclarationName) {
    if (parse_.declaration) throw SelvaneError(fmt::kSecondDeclaration);
    parse_.declaration = true;
    return;
  }
  if (!parse_.declaration) throw SelvaneError(fmt::kBeforeDeclaration);

  const bool closing = name.starts_with(fmt::kClosingMark);
  const std::string_view tag = closing ? name.substr(1) : name;
  if (tag == fmt::kRoot) {
    if (closing) {
      parse_.root.Close(fmt::kRootCloseWithoutOpen);
    } else {
      parse_.root.Open(fmt::kSecondRoot);
      ReadRoot(element.attributes);
    }
    return;
  }
  parse_.root.CheckInside(fmt::kBeforeRoot, fmt::kAfterRoot);

  if (closing) {
    if (tag == fmt::kUsers) {
      parse_.users.Close(fmt::kUsersCloseWithoutOpen);
    } else if (tag == fmt::kAddresses) {
      parse_.addresses.Close(fmt::kAddressesOpenClose);
    } else {
      throw SelvaneError(fmt::kUnknownElement);
    }
  } else if (tag == fmt::kConfig) {
    if (parse_.config) throw SelvaneError(fmt::kSecondConfig);
    parse_.config = true;
    ReadConfig(element.attributes);
  } else if (tag == fmt::kUsers) {
    parse_.users.Open(fmt::kSecondUsers);
    ReadUsers(element.attributes);
  } else if (tag == fmt::kUser) {
    parse_.users.CheckInside(fmt::kUserBeforeUsers, fmt::kUserAfterUsers);
    ReadUser(element.attributes);
  } else if (tag == fmt::kAddresses) {
    parse_.addresses.Open(fmt::kAddressesOpenClose);
    ReadAddresses(element.attributes);
  } else if (tag == fmt::kAddress) {
    parse_.addresses.CheckInside(fmt::kAddressBeforeAddresses, fmt::kAddressAfterAddresses);
    ReadAddress(element.attributes);
  } else {
    throw SelvaneError(fmt::kUnknownElement);
  }
}

void TOVNAccessRights::Section::Open(const char* second) {
  if (opened) throw SelvaneError(second);
  opened = true;
}

// Closing twice is closing what is no longer open.
void TOVNAccessRights::Section::Close(const char* withoutOpen) {
  if (!opened || closed) throw SelvaneError(withoutOpen);
  closed = true;
}

void TOVNAccessRights::Section::CheckInside(const char* before, const char* after) const {
  if (!opened) throw SelvaneError(before);
  if (closed) throw SelvaneError(after);
}

// Values outside their items' ranges are refused too: a user id counter below the ids in use
// would hand them out again.
void TOVNAccessRights::ReadRoot(std::string_view attributes) {
  for (const Attribute& attribute : Attributes(attributes)) {
    const int32_t value = IntegerOr(attribute.value, fmt::kBadRootAttributes);
    if (attribute.name == fmt::kRootVersion && Version.IsValidValue(value)) {
      Version.Value = value;
    } else if (attribute.name == fmt::kRootMaxUserId && MaxUserId.IsValidValue(value)) {
      MaxUserId.Value = value;
    } else {
      throw SelvaneError(fmt::kBadRootAttributes);
    }
  }
  Version.Commit();
  MaxUserId.Commit();
}

// Only a non-empty password locks the configuration: an empty one could never be unlocked.
void TOVNAccessRights::ReadConfig(std::string_view attributes) {
  for (const Attribute& attribute : Attributes(attributes)) {
    if (attribute.name != fmt::kConfigPassword || !ConfigPassword.IsValidValue(attribute.value)) {
      throw SelvaneError(fmt::kBadConfig);
    }
    ConfigPassword.Value = attribute.value;
  }
  ConfigPassword.Commit();
  config_unlocked_ = !HasConfigPassword();
}

void TOVNAccessRights::ReadUsers(std::string_view attributes) {
  bool counted = false;
  for (const Attribute& attribute : Attributes(attributes)) {
    if (attribute.name != fmt::kCount) throw SelvaneError(fmt::kBadUsersCount);
    parse_.users_count = IntegerOr(attribute.value, fmt::kBadUsersCount);
    counted = true;
  }
  if (!counted) throw SelvaneError(fmt::kBadUsersCount);
}

// A user must also keep the ids unique and within the id counter, so that no id is handed
// out twice.
void TOVNAccessRights::ReadUser(std::string_view attributes) {
  std::optional<int32_t> id;
  std::optional<int32_t> version;
  std::string name;
  std::string title;
  std::string hash;
  std::string rights;
  bool force = false;
  for (const Attribute& attribute : Attributes(attributes)) {
    if (attribute.name == fmt::kUserId) {
      id = IntegerOr(attribute.value, fmt::kBadUser);
    } else if (attribute.name == fmt::kUserVersion) {
      version = IntegerOr(attribute.value, fmt::kBadUser);
    } else if (attribute.name == fmt::kUserName) {
      name = attribute.value;
    } else if (attribute.name == fmt::kUserTitle) {
      title = attribute.value;
    } else if (attribute.name == fmt::kUserPassword) {
      hash = attribute.value;
    } else if (attribute.name == fmt::kUserForce) {
      force = attribute.value == fmt::kOn;
    } else if (attribute.name == fmt::kUserRights) {
      rights = attribute.value;
    } else {
      throw SelvaneError(fmt::kBadUser);
    }
  }
  if (!id || !version || *id > MaxUserId.Value) throw SelvaneError(fmt::kBadUser);
  auto user = std::make_unique<TOVNUserRights>();
  if (!user->LoadUser(*id, *version, rights, hash, title, name, force)) {
    throw SelvaneError(fmt::kBadUser);
  }
  const std::string key = UpperText(name);
  if (users_.FindKey(key)) throw SelvaneError(fmt::kBadUser);
  for (int32_t i = 0; i < users_.Count(); ++i) {
    if ((*users_.DataAt(i))->UserId.Value == *id) throw SelvaneError(fmt::kBadUser);
  }
  users_.InsertListItem(key) = std::move(user);
  ++parse_.users_read;
}

void TOVNAccessRights::ReadAddresses(std::string_view attributes) {
  for (const Attribute& attribute : Attributes(attributes)) {
    if (attribute.name == fmt::kIPSecurity) {
      IPSecurity.Value = attribute.value == fmt::kOn;
      parse_.ip_security = true;
    } else if (attribute.name == fmt::kCount) {
      parse_.addresses_count = IntegerOr(attribute.value, fmt::kBadAddressesAttributes);
    } else {
      throw SelvaneError(fmt::kBadAddressesAttributes);
    }
  }
  IPSecurity.Commit();
  if (parse_.ip_security) AddIPSecurityRow();
}

void TOVNAccessRights::ReadAddress(std::string_view attributes) {
  std::string mask;
  std::string title;
  std::string rights;
  for (const Attribute& attribute : Attributes(attributes)) {
    if (attribute.name == fmt::kAddressMask) {
      mask = attribute.value;
    } else if (attribute.name == fmt::kAddressTitle) {
      title = attribute.value;
    } else if (attribute.name == fmt::kAddressRights) {
      rights = attribute.value;
    } else {
      throw SelvaneError(fmt::kBadAddress);
    }
  }
  auto address = std::make_unique<TOVNAddressRights>();
  if (!address->LoadAddress(mask, title, rights)) throw SelvaneError(fmt::kBadAddress);
  const std::string key = address->Address.GetValueText();
  if (addresses_.FindKey(key)) throw SelvaneError(fmt::kBadAddress);
  addresses_.InsertListItem(key) = std::move(address);
  ++parse_.addresses_read;
}

void TOVNAccessRights::CheckComplete() const {
  const ParseState& p = parse_;
  const bool complete = p.declaration && p.root.Complete() && p.users.Complete() &&
                        p.addresses.Complete() && p.ip_security && p.users_read == p.users_count &&
                        p.addresses_read == p.addresses_count;
  if (!complete) throw SelvaneError(fmt::kIncomplete);
}

// ---------------------------------------------------------------------------------------------
// TOVNAccessRights: writing the document

bool TOVNAccessRights::SaveToStream(std::ostream& out, TOVNEditList* editList, int32_t editLevel) {
  edit_list_ = editList;
  edit_level_ = editLevel;
  try {
    WriteDocument(out);
    out.flush();
    if (!out) throw SelvaneError(fmt::kWriteFailed);
  } catch (const std::exception& error) {
    StreamError = error.what();
    return SetResult(fmt::kStreamFailed);
  }
  AddIPSecurityRow();
  IPSecurity.Commit();
  ConfigPassword.Commit();
  MaxUserId.Commit();
  Version.Commit();
  Modified = false;
  return SetResult(fmt::kSuccess);
}

// Deleted users and masks, and any that would not read back, are left out; every record is
// committed whether or not it is written.
void TOVNAccessRights::WriteDocument(std::ostream& out) {
  auto writtenUser = [](const TOVNUserRights& user) {
    return !user.Deleted.Value && user.IsValidUser() && user.UserId.IsValid();
  };
  auto writtenAddress = [](const TOVNAddressRights& address) {
    return !address.Deleted && address.IsValidAddress() && address.AddressTitle.IsValid();
  };
  int32_t userCount = 0;
  for (int32_t i = 0; i < users_.Count(); ++i) {
    if (writtenUser(**users_.DataAt(i))) ++userCount;
  }
  int32_t addressCount = 0;
  for (int32_t i = 0; i < addresses_.Count(); ++i) {
    if (writtenAddress(**addresses_.DataAt(i))) ++addressCount;
  }

  WriteLine(out, 0, fmt::kDeclaration);
  WriteLine(out, 0, fmt::kComment);
  WriteLine(out, 0,
            "<" + std::string(fmt::kRoot) + Attr(fmt::kRootVersion, Version.NextVersionText()) +
                Attr(fmt::kRootMaxUserId, std::to_string(MaxUserId.Value)) + ">");
  if (HasConfigPassword()) {
    WriteLine(
        out, 1,
        "<" + std::string(fmt::kConfig) + Attr(fmt::kConfigPassword, ConfigPassword.Value) + "/>");
  }

  WriteLine(out, 1,
            "<" + std::string(fmt::kUsers) + Attr(fmt::kCount, std::to_string(userCount)) + ">");
  for (int32_t i = 0; i < users_.Count(); ++i) {
    TOVNUserRights& user = **users_.DataAt(i);
    if (writtenUser(user)) {
      const std::string version =
          user.IsModified() ? user.Version.NextVersionText() : std::to_string(user.Version.Value);
      WriteLine(out, 2,
                "<" + std::string(fmt::kUser) +
                    Attr(fmt::kUserId, std::to_string(user.UserId.Value)) +
                    Attr(fmt::kUserName, user.UserName.Value) +
                    Attr(fmt::kUserTitle, user.UserTitle.Value) +
                    Attr(fmt::kUserPassword, user.PasswordHash.Value) +
                    Attr(fmt::kUserForce, OnOff(user.ForceNewPassword.Value)) +
                    Attr(fmt::kUserVersion, version) +
                    Attr(fmt::kUserRights, user.UserRights.RightsText()) + "/>");
    }
    user.CommitAll();
  }
  WriteLine(out, 1, "</" + std::string(fmt::kUsers) + ">");

  WriteLine(out, 1,
            "<" + std::string(fmt::kAddresses) + Attr(fmt::kIPSecurity, OnOff(IPSecurity.Value)) +
                Attr(fmt::kCount, std::to_string(addressCount)) + ">");
  for (int32_t i = 0; i < addresses_.Count(); ++i) {
    TOVNAddressRights& address = **addresses_.DataAt(i);
    if (writtenAddress(address)) {
      WriteLine(out, 2,
                "<" + std::string(fmt::kAddress) +
                    Attr(fmt::kAddressMask, address.Address.GetValueText()) +
                    Attr(fmt::kAddressTitle, address.AddressTitle.Value) +
                    Attr(fmt::kAddressRights, address.AddressRights.RightsText()) + "/>");
    }
    address.CommitAll();
  }
  WriteLine(out, 1, "</" + std::string(fmt::kAddresses) + ">");
  WriteLine(out, 0, "</" + std::string(fmt::kRoot) + ">");
}

}  // namespace selvane
