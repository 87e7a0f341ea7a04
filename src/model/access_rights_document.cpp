// The access rights document: TOVNAccessRights's reader and writer (layout in
// access_rights_format.h).

#include <optional>
#include <vector>

#include "common/error.h"
#include "common/text_routines.h"
#include "common/xml_line.h"
#include "model/access_rights.h"
#include "model/access_rights_format.h"

namespace selvane {

namespace fmt = access_rights_format;

namespace {

// Attribute names and values are each capped at the ShortText length.
constexpr std::size_t kMaxText = ShortText::kMaxLength;

// This document refuses a second closing tag as well: closing twice is closing what is no
// longer open.
void CloseOnce(DocumentSection& section, const char* withoutOpen) {
  // Section.Close handles a close without an open; this check makes a repeated close fail with the
  // same detail code.
  if (section.Closed()) throw SelvaneError(withoutOpen);
  section.Close(withoutOpen);
}

std::vector<Attribute> Attributes(std::string_view text) {
  return SplitAttributes(text, kMaxText, kMaxText);
}

int32_t IntegerOr(std::string_view text, const char* error) {
  int32_t value = 0;
  // Text that is not an int32 stops the read with the given detail code.
  if (!ParseInt32(text, value)) throw SelvaneError(error);
  return value;
}

// ` name="value"`
std::string Attr(std::string_view name, std::string_view value) {
  // The leading blank separates attributes. The value is not escaped, so the items must refuse a
  // double quote.
  std::string text = " ";
  text += name;
  text += "=\"";
  text += value;
  text += '"';
  return text;
}

std::string OnOff(bool on) { return ChooseText(on, fmt::kOn, fmt::kOff); }

void WriteLine(std::ostream& out, int indent, std::string_view text) {
  // One blank of indent per nesting level, and each line ends with CR LF.
  out << std::string(static_cast<std::size_t>(indent), ' ') << text << fmt::kLineEnd;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOVNAccessRights: reading the document

bool TOVNAccessRights::LoadFromStream(std::istream& in, TOVNEditList* editList, int32_t editLevel) {
  // Kept for AddIPSecurityRow, which ReadAddresses calls during the read.
  edit_list_ = editList;
  edit_level_ = editLevel;
  // Cleared before reading, so a failed read leaves what was read up to the bad line, not the old
  // content.
  ResetForRead();
  try {
    std::string line;
    while (std::getline(in, line)) ReadLine(line);
    // Completeness is checked only when the stream has not failed; a failed stream is reported
    // below instead.
    if (!in.bad()) CheckComplete();
  } catch (const std::exception& error) {
    // The exception text, a reader detail code, becomes the StreamError shown with result 20.
    NoteStreamError(error.what());
    return SetResult(fmt::kStreamFailed);
  }
  // getline stops quietly on a hard failure, so bad() is checked after the loop.
  if (in.bad()) {
    NoteStreamError(fmt::kReadFailed);
    return SetResult(fmt::kStreamFailed);
  }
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
  // Stays unlocked unless ReadConfig finds a non-empty password.
  config_unlocked_ = true;
  Modified = false;
  current_user_number_ = 0;
  current_address_number_ = 0;
}

void TOVNAccessRights::ReadLine(std::string_view line) {
  // Accepts CR LF as well as LF line ends.
  if (line.ends_with('\r')) line.remove_suffix(1);
  // Leading blanks are indentation only.
  const std::string text = TrimLeadingBlanks(line);
  if (text.empty()) return;
  // Lines are not cut: a padded title may make a valid line longer than 255 characters.
  const Element element = SplitElement(text, kMaxText, text.size());
  const std::string_view name = element.name;
  // Any element whose name starts with the comment mark is skipped wherever it appears, even
  // before the declaration.
  if (name.starts_with(fmt::kCommentName)) return;
  if (name == fmt::kDeclarationName) {
    // Exactly one declaration is allowed, and it must come before every other element.
    if (parse_.declaration) throw SelvaneError(fmt::kSecondDeclaration);
    parse_.declaration = true;
    return;
  }
  if (!parse_.declaration) throw SelvaneError(fmt::kBeforeDeclaration);

  const bool closing = name.starts_with(fmt::kClosingMark);
  // A closing tag's name is compared without its leading slash.
  const std::string_view tag = closing ? name.substr(1) : name;
  if (tag == fmt::kRoot) {
    if (closing) {
      CloseOnce(parse_.root, fmt::kRootCloseWithoutOpen);
    } else {
      // Open fails with kSecondRoot when the root was opened before.
      parse_.root.Open(fmt::kSecondRoot);
      ReadRoot(element.attributes);
    }
    return;
  }
  // Every other element must lie between the root's opening and closing tags.
  parse_.root.CheckInside(fmt::kBeforeRoot, fmt::kAfterRoot);

  // Only Users and IPAddresses have closing tags; Config, User and IPAddress are single
  // self-closed lines.
  if (closing) {
    if (tag == fmt::kUsers) {
      CloseOnce(parse_.users, fmt::kUsersCloseWithoutOpen);
    } else if (tag == fmt::kAddresses) {
      CloseOnce(parse_.addresses, fmt::kAddressesOpenClose);
    } else {
      throw SelvaneError(fmt::kUnknownElement);
    }
  } else if (tag == fmt::kConfig) {
    // Config is optional but may appear only once.
    if (parse_.config) throw SelvaneError(fmt::kSecondConfig);
    parse_.config = true;
    ReadConfig(element.attributes);
  } else if (tag == fmt::kUsers) {
    parse_.users.Open(fmt::kSecondUsers);
    ReadUsers(element.attributes);
  } else if (tag == fmt::kUser) {
    // A User line must sit inside an open Users section, and likewise IPAddress inside
    // IPAddresses.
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

// Values outside their items' ranges are refused too: a user id counter below the ids in use
// would hand them out again.
void TOVNAccessRights::ReadRoot(std::string_view attributes) {
  // Each attribute must be an integer, a known name and within its item's range; an attribute left
  // out keeps the reset default.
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
  // Committed so the values read count as unmodified.
  Version.Commit();
  MaxUserId.Commit();
}

// Only a non-empty password locks the configuration: an empty one could never be unlocked.
void TOVNAccessRights::ReadConfig(std::string_view attributes) {
  for (const Attribute& attribute : Attributes(attributes)) {
    // Password is the only attribute allowed, and its text must pass the hash item's rules.
    if (attribute.name != fmt::kConfigPassword || !ConfigPassword.IsValidValue(attribute.value)) {
      throw SelvaneError(fmt::kBadConfig);
    }
    ConfigPassword.Value = attribute.value;
  }
  ConfigPassword.Commit();
  // A Config line with no Password attribute leaves the configuration unlocked.
  config_unlocked_ = !HasConfigPassword();
}

void TOVNAccessRights::ReadUsers(std::string_view attributes) {
  bool counted = false;
  for (const Attribute& attribute : Attributes(attributes)) {
    // Count is the only attribute and is required; CheckComplete later compares it with the number
    // of users read.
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
  // Attributes may come in any order, and a repeated one overwrites the earlier value.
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
      // Any value other than the On text reads as off.
      force = attribute.value == fmt::kOn;
    } else if (attribute.name == fmt::kUserRights) {
      rights = attribute.value;
    } else {
      throw SelvaneError(fmt::kBadUser);
    }
  }
  // Id and Version are required. An id above the root's MaxUsId is refused; for example, with
  // MaxUsId="10", Id="11" fails the line.
  if (!id || !version || *id > MaxUserId.Value) throw SelvaneError(fmt::kBadUser);
  auto user = std::make_unique<TOVNUserRights>();
  // LoadUser checks each value with its item; a name missing from the line reaches it as empty
  // text.
  if (!user->LoadUser(*id, *version, rights, hash, title, name, force)) {
    throw SelvaneError(fmt::kBadUser);
  }
  const std::string key = UpperText(name);
  // Names are unique without regard to case, as in AddUser.
  if (users_.FindKey(key)) throw SelvaneError(fmt::kBadUser);
  // Ids must be unique too, checked against every user read so far.
  for (int32_t i = 0; i < users_.Count(); ++i) {
    if ((*users_.DataAt(i))->UserId.Value == *id) throw SelvaneError(fmt::kBadUser);
  }
  // Inserted only after every check, so a refused line adds nothing.
  users_.InsertListItem(key) = std::move(user);
  ++parse_.users_read;
}

void TOVNAccessRights::ReadAddresses(std::string_view attributes) {
  for (const Attribute& attribute : Attributes(attributes)) {
    // The IPSecurity attribute is required (CheckComplete needs it); Count stays 0 when it is
    // absent.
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
  // The edit row is added only after the switch has taken its value from the document.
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
  // LoadAddress checks the mask, the title and the rights text.
  if (!address->LoadAddress(mask, title, rights)) throw SelvaneError(fmt::kBadAddress);
  // Keyed by the display text, as AddAddress keys masks, so duplicates are caught in the same way.
  const std::string key = address->Address.GetValueText();
  if (addresses_.FindKey(key)) throw SelvaneError(fmt::kBadAddress);
  addresses_.InsertListItem(key) = std::move(address);
  ++parse_.addresses_read;
}

void TOVNAccessRights::CheckComplete() const {
  const ParseState& p = parse_;
  // Each section must have been opened and closed, the IPSecurity attribute seen, and the counts
  // must match the records read; for example, Count="3" with two User lines fails.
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
  } catch (const std::exception& error) {
    NoteStreamError(error.what());
    return SetResult(fmt::kStreamFailed);
  }
  // Reached only after a successful write; on failure these top-level items stay uncommitted and
  // Modified stays set.
  AddIPSecurityRow();
  IPSecurity.Commit();
  ConfigPassword.Commit();
  MaxUserId.Commit();
  Version.Commit();
  Modified = false;
  return SetResult(fmt::kSuccess);
}

// Deleted users and masks, and any that would not read back, are left out; every record is
// committed whether or not it is written. The stream is flushed; one that failed is kWriteFailed.
void TOVNAccessRights::WriteDocument(std::ostream& out) {
  // A record is written only when it would read back: not deleted, with valid values and a valid
  // id.
  auto writtenUser = [](const TOVNUserRights& user) {
    return !user.Deleted.Value && user.IsValidUser() && user.UserId.IsValid();
  };
  auto writtenAddress = [](const TOVNAddressRights& address) {
    return !address.Deleted && address.IsValidAddress() && address.AddressTitle.IsValid();
  };
  // The counts are taken first because the Users and IPAddresses lines carry them ahead of their
  // records.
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
  // The root is written with Version's next version text rather than its current value.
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
      // A modified user gets its next version text; an unchanged one keeps its stored version.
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
    // Committed whether written or not, so skipped records no longer count as modified.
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
  out.flush();
  // Flushed first so that a failure writing out buffered lines is seen; the exception becomes
  // result 20 in SaveToStream.
  if (!out) throw SelvaneError(fmt::kWriteFailed);
}

}  // namespace selvane
