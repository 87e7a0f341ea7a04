/*
 * Tests the scheduler rights set, which has 32 numbered slots, each an access-right item with a
 * name, caption, item number and the letters of the profiles that include it. Slots 1 to 11 hold
 * defined rights. Slots 12 to 32 are "No Remote" entries with no caption, item 0 and profile
 * letter N. The rights travel as four comma-separated bytes, with slot s in byte (s-1)/8 at bit
 * 128>>((s-1)%8), and lookup works by slot or by exact name.
 */
#include "items/scheduler_rights.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace selvane {
namespace {

TEST(SchedulerRightsTest, SlotTable) {
  struct Case {
    int32_t slot;
    const char* rightName;
    const char* caption;
    int32_t itemId;
    const char* profiles;
  };
  const Case cases[] = {
      {1, "Core Config", "Core Service Configuration", 206, "A"},
      {2, "User Rights", "User Access Rights Maintenance", 207, "A"},
      {3, "IP Address Rights", "IP Address Access Rights Maintenance", 208, "A"},
      {4, "Queue Config", "Add Or Modify Queue Configurations", 209, "AP"},
      {5, "Queue Status", "Modify Queue Operational Status", 200, "APS"},
      {6, "Task Config", "Modify Existing Task Configurations", 211, "AP"},
      {7, "Schedule Task", "Schedule (Add New) Tasks to Queue(s)", 212, "APS"},
      {8, "Task Status", "Hold or Release Scheduled Tasks", 213, "APS"},
      {9, "Cancel Task", "Cancel Scheduled Tasks", 214, "AP"},
      {10, "Abort Task", "Abort Executing Tasks", 215, "A"},
      {11, "Purge Tasks", "Manually Force Completed Task Purging", 216, "A"},
      {12, "No Remote", "", 0, "N"},
      {32, "No Remote", "", 0, "N"},
  };
  // One rights object serves every row, because these lookups only read it.
  TOVNSchedulerRights rights;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const TOVNAccessRightItem* right = rights.RightAt(c.slot);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->RightName, c.rightName);
    EXPECT_EQ(rights.RightNameAt(c.slot), c.rightName);
    EXPECT_EQ(right->GetCaption(), c.caption);
    EXPECT_EQ(right->ItemId(), c.itemId);
    EXPECT_EQ(right->ProfileLetters, c.profiles);
    // Every slot reports "No Remote" as its required right and starts out reading "No".
    EXPECT_EQ(right->RequiredRight(), "No Remote");
    EXPECT_EQ(right->GetValueText(), "No");
  }
  // Slots start at 1, so 0 and anything past 32 give null, and RightNameAt gives an empty name for
  // them.
  EXPECT_EQ(rights.RightAt(0), nullptr);
  EXPECT_EQ(rights.RightAt(33), nullptr);
  EXPECT_EQ(rights.RightNameAt(33), "");
}

TEST(SchedulerRightsTest, TextForm) {
  TOVNSchedulerRights rights;
  // 255 sets slots 1 to 8, and 224 (128+64+32) sets slots 9 to 11.
  ASSERT_TRUE(rights.SetFromText("255,224,0,0"));
  for (int32_t slot = 1; slot <= 32; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(rights.RightAt(slot)->Value, slot <= 11);
  }
  EXPECT_FALSE(rights.AnyModified());
  // 32 is 128>>2 in the first byte, which is slot 3.
  ASSERT_TRUE(rights.SetFromText("32,0,0,0"));
  EXPECT_TRUE(rights.HasRight("IP Address Rights"));
  EXPECT_FALSE(rights.HasRight("Core Config"));
  // A wrong byte count or a value over 255 is refused, and the rights stay as they were.
  EXPECT_FALSE(rights.SetFromText("1,2,3"));
  EXPECT_FALSE(rights.SetFromText("1,2,3,256"));
  EXPECT_TRUE(rights.HasRight("IP Address Rights"));  // unchanged
}

TEST(SchedulerRightsTest, LookupByName) {
  TOVNSchedulerRights rights;
  // Name lookup is case-sensitive, and "No Remote" finds slot 12, the first slot with that name.
  EXPECT_EQ(rights.FindRight("No Remote"), rights.RightAt(12));
  EXPECT_EQ(rights.FindRight("core config"), nullptr);
  EXPECT_FALSE(rights.HasRight("core config"));
  EXPECT_FALSE(rights.HasRight("No Remote"));  // undefined slots stay "No"
  EXPECT_TRUE(rights.SetRightByName("Abort Task", true));
  EXPECT_FALSE(rights.SetRightByName("Fly", true));
  EXPECT_TRUE(rights.HasRight("Abort Task"));
  EXPECT_TRUE(rights.AnyModified());
  // Abort Task is slot 10, which sits in byte 1 at bit 128>>1 = 64.
  EXPECT_EQ(rights.RightsText(), "0,64,0,0");
  EXPECT_TRUE(rights.AnyModified());  // building the text is a query
  rights.Commit();
  EXPECT_FALSE(rights.AnyModified());
  EXPECT_EQ(rights.RightsText(), "0,64,0,0");
}

TEST(GrantProfileTest, EachProfileGrantsExactlyItsRights) {
  struct Case {
    char letter;
    std::vector<int32_t> granted;
  };
  // Each list holds exactly the slots whose profile letters contain that letter, and a blank
  // letter grants nothing.
  const Case cases[] = {
      {'A', {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {'P', {4, 5, 6, 7, 8, 9}},
      {'S', {5, 7, 8}},
      {' ', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    // Granting a profile also takes away what an earlier one granted.
    TOVNSchedulerRights rights;
    rights.GrantProfile(UserProfile::kAdministrator);
    rights.GrantProfile(ProfileOfLetter(c.letter));
    for (int32_t slot = 1; slot <= TOVNSchedulerRights::kSlots; ++slot) {
      const bool expected = std::find(c.granted.begin(), c.granted.end(), slot) != c.granted.end();
      EXPECT_EQ(rights.RightAt(slot)->Value, expected) << "slot " << slot;
    }
  }
}

}  // namespace
}  // namespace selvane
