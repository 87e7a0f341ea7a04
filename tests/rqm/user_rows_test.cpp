// What the user list, the new user dialog and the rights window decide without a window.

#include "rqm/user_rows.h"

#include "common/text_routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace selvane::rqm {
namespace {

// Inserts a user into the model's list under the upper-cased name and fills in id and name. It
// then builds the edit items that RightsRows turns into one row each.
TOVNUserRights& AddUser(ClientModel& model, const std::string& name, int32_t id) {
  TOVNUserRights& user = model.Users.InsertListItem(UpperText(name));
  user.UserId.Value = id;
  user.UserName.Value = name;
  user.BuildEditItems();
  return user;
}

// ShownRightSlots keeps only slots with a real right name: no shown slot is named "No Remote" or
// the empty text.
TEST(UserRowsTest, RightColumnsAndRowTexts) {
  TOVNSchedulerRights rights;
  const std::vector<int32_t> shown = ShownRightSlots(rights);
  ASSERT_FALSE(shown.empty());
  for (const int32_t slot : shown) {
    EXPECT_NE("No Remote", rights.RightNameAt(slot));
    EXPECT_NE("", rights.RightNameAt(slot));
  }
  // Undefined slots are named "No Remote" and stay hidden.
  EXPECT_LT(shown.size(), static_cast<std::size_t>(TOVNSchedulerRights::kSlots));

  ClientModel model;
  TOVNUserRights& user = AddUser(model, "sam", 2);
  user.UserTitle.Value = "Sam Operator";
  user.Deleted.Value = true;
  user.ForceNewPassword.Value = true;
  user.UserRights.RightAt(shown[0])->Value = true;
  const std::vector<std::string> texts = UserRowTexts(user, shown);
  // A row has four leading columns, then one "Yes" or "No" per shown right: name, deleted state,
  // title and forced new password, then the first shown right set and the second not.
  ASSERT_EQ(4 + shown.size(), texts.size());
  EXPECT_EQ((std::vector<std::string>{"sam", "Deleted", "Sam Operator", "Yes", "Yes", "No"}),
            std::vector<std::string>(texts.begin(), texts.begin() + 6));
}

// With MaxUsers at 2, no user disables Select. A single user can be selected but not deleted. A
// second user enables Delete, while Add turns off at the maximum.
TEST(UserRowsTest, ButtonsAndRefusals) {
  ClientModel model;
  model.MaxUsers = 2;
  EXPECT_FALSE(UserListStates(model).Select);
  TOVNUserRights& ann = AddUser(model, "ann", 1);
  TUserListStates one = UserListStates(model);
  EXPECT_TRUE(one.Select);
  EXPECT_FALSE(one.Delete);
  EXPECT_TRUE(one.Add);
  TOVNUserRights& sam = AddUser(model, "sam", 2);
  TUserListStates two = UserListStates(model);
  EXPECT_TRUE(two.Delete);
  EXPECT_FALSE(two.Add);

  EXPECT_EQ("Please Select A User From the List.", DeleteRefusal(nullptr, "ann"));
  // Names are compared without regard to case, so "ANN" is ann's own id; an empty text means no
  // refusal.
  EXPECT_EQ("You may not delete your own user id.", DeleteRefusal(&ann, "ANN"));
  EXPECT_EQ("", DeleteRefusal(&sam, "ann"));
  EXPECT_EQ("You may not modify your own access rights.", OwnRecordRefusal(ann, "Ann"));
  EXPECT_EQ("", OwnRecordRefusal(sam, "ann"));
}

TEST(UserRowsTest, NewUserChecksInOrder) {
  ClientModel model;
  AddUser(model, "ann", 1);
  struct Case {
    TNewUserEntry entry;
    TNewUserField field;
    const char* message;
  };
  // Each case is valid up to the field under test, which shows the order: user id, description,
  // password, confirmation, then the duplicate check against the model. The duplicate check also
  // ignores case, so "ANN" matches ann.
  const Case cases[] = {
      {{"a b", "Desc", "password1", "password1"}, TNewUserField::kUserId, "Invalid User Id - "},
      {{"x", "", "", ""}, TNewUserField::kUserId, "Invalid User Id - "},
      {{"bob", "", "password1", "password1"},
       TNewUserField::kDescription,
       "Invalid User Description - "},
      {{"bob", "Bob", "x", "x"}, TNewUserField::kPassword, "Invalid Password - "},
      {{"bob", "Bob", "password1", "password2"},
       TNewUserField::kConfirm,
       "Confirming Password does not match original password"},
      {{"ANN", "Ann Again", "password1", "password1"},
       TNewUserField::kUserId,
       "This user already exists - add not allowed."},
  };
  for (const Case& c : cases) {
    protocol::AURB block;
    TNewUserRefusal refusal;
    EXPECT_FALSE(CheckNewUser(c.entry, model, block, refusal)) << c.entry.UserId;
    EXPECT_EQ(c.field, refusal.Field) << c.entry.UserId;
    EXPECT_EQ(0u, refusal.Message.find(c.message)) << refusal.Message;
  }
  // The last two members, the forced-new-password flag and the profile letter, go into the block
  // as given. The description is trimmed, and the block carries the hash TOVNPassword::HashText
  // gives, not the password.
  TNewUserEntry good{"bob", " Bob Builder ", "password1", "password1", false, 'P'};
  protocol::AURB block;
  TNewUserRefusal refusal;
  ASSERT_TRUE(CheckNewUser(good, model, block, refusal)) << refusal.Message;
  EXPECT_FALSE(block.force_new_password);
  EXPECT_EQ('P', block.profile_letter);
  EXPECT_EQ("bob", block.texts.user_name);
  EXPECT_EQ("Bob Builder", block.texts.user_title);
  TOVNPassword clear;
  clear.Value = "password1";
  EXPECT_EQ(clear.HashText(), block.texts.password_hash);
}

TEST(UserRowsTest, RightsRowsShowNoHash) {
  ClientModel model;
  TOVNUserRights& user = AddUser(model, "sam", 2);
  // A stored hash of 32 characters is shown as 16 '#' characters, so neither its text nor its
  // length shows.
  user.PasswordHash.Value = std::string(32, 'A');
  const std::vector<TOptionRow> rows = RightsRows(user);
  ASSERT_EQ(static_cast<std::size_t>(user.EditItems.Count()), rows.size());
  const auto hash = std::find_if(rows.begin(), rows.end(), [&](const TOptionRow& row) {
    return row.Item == &user.PasswordHash;
  });
  ASSERT_NE(rows.end(), hash);
  EXPECT_EQ("################", RightsValueText(*hash->Item));
  EXPECT_EQ(std::string(kUpdateAllowed), hash->Status);
  // The edit context of a row targets the user record, keyed by the user's id, 2 here.
  const TEditContext context = UserContext(user, *hash);
  EXPECT_EQ(kUserTarget, context.Target);
  EXPECT_EQ(2, context.Key1);
}

}  // namespace
}  // namespace selvane::rqm
