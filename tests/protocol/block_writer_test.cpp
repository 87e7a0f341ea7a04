/*
 * Checks that BlockWriter lays out each protocol block byte for byte, and that it refuses texts
 * longer than their fields. Expected bytes are built separately with the samples helpers: Image
 * places values at fixed offsets, HeaderImage builds an 8-byte block header, and SameBytes reports
 * the first offset that differs. A writer collects everything written into Body(), so several
 * tests write a run of blocks and compare the joined result. A refused write must return false,
 * set Error() and leave Body() exactly as it was.
 */
#include "protocol/block_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "protocol/protocol_texts.h"
#include "sample_blocks.h"

namespace selvane::protocol {
namespace {

using samples::Filled;
using samples::HeaderImage;
using samples::Image;
using samples::RequestHeader;
using samples::SameBytes;

TEST(BlockWriterTest, EveryBlockIsLaidOutAsItsKnownImageWithItsLongestTexts) {
  // LargestSamples fills every block with extreme numbers and long texts, so a field written at
  // the wrong offset or cut short shows up as a byte mismatch.
  for (const samples::Sample& sample : samples::LargestSamples()) {
    SCOPED_TRACE(sample.name);
    BlockWriter writer;
    // Writes that cannot fail are wrapped to return true, so this assertion only trips when a text
    // is refused.
    ASSERT_TRUE(sample.write(writer)) << writer.Error();
    EXPECT_TRUE(SameBytes(writer.Body(), sample.image));
  }
}

TEST(BlockWriterTest, RequestOfHeaderAndTerminatorIs165PlainBytes) {
  BlockWriter writer;
  ASSERT_TRUE(writer.Write(RequestHeader(1, 1, 0)));
  writer.Write(kTerminator);
  // The 157-byte request MH plus the 8-byte terminator header make 165 bytes.
  ASSERT_EQ(writer.Body().size(), 165u);
  // The terminator is a bare header of kind 9999 with zero target and length, so it starts right
  // after the 157 bytes of the MH.
  EXPECT_TRUE(SameBytes(writer.Body().substr(157), HeaderImage(9999, 0, 0)));
}

TEST(BlockWriterTest, FixedPartsAreZeroFilledAndEmptyTextsTakeOneZeroByte) {
  struct Case {
    const char* name;
    std::function<bool(BlockWriter&)> write;
    std::string image;
  };
  const Case cases[] = {
      {"short texts leave the rest of their fields zero",
       [](BlockWriter& w) {
         // URSV is two 256-byte fields at 0 and 256. Writing "ab" stores length 2 and two
         // characters, and the other bytes of the 512 stay zero, including the empty new value's
         // length byte at 256.
         return w.Write(URSV{"ab", ""});
       },
       Image(512).Text(0, "ab")},
      {"empty texts of a fixed part are a zero length byte",
       [](BlockWriter& w) {
         // The number passed with the block becomes the header's target, while the kind 3 and the
         // fixed length 264 come from the block itself. The empty reason is a single zero length
         // byte at offset 8.
         return w.Write(3, URRB{1, 2, ""});
       },
       HeaderImage(3, 3, 264) + Image(264).I32(0, 1).I32(4, 2).str()},
      {"eight empty texts of ATVB are eight zero bytes",
       [](BlockWriter& w) { return w.Write(ATRB{}); },
       HeaderImage(4, 30, 38) + Image(38).I32(34, 8).str() + std::string(8, '\0')},
      {"an empty file name is one zero byte",
       [](BlockWriter& w) {
         // The header length 12 counts only the fixed part. The size of the variable part, 1 for
         // the single empty name, goes into the fixed part at offset 8, and that one zero byte
         // follows.
         return w.Write(SCLRB{4, {""}});
       },
       HeaderImage(2, 114, 12) + Image(12).I32(0, 4).I32(8, 1).str() + std::string(1, '\0')},
      {"the reserved text of SMVB is written empty",
       [](BlockWriter& w) {
         // The writer adds an empty text after the computer name, so three texts become four: 5 +
         // 1 + 1 + 3 = 10 bytes of variable part.
         return w.Write(SQMRB{.texts = {"HOST", "", "/b"}});
       },
       HeaderImage(2, 110, 89) + Image(89).Variable(85, {"HOST", "", "", "/b"}).str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockWriter writer;
    ASSERT_TRUE(c.write(writer)) << writer.Error();
    EXPECT_TRUE(SameBytes(writer.Body(), c.image));
  }
}

TEST(BlockWriterTest, HeadersAndBlocksWithoutTextsFollowEachOther) {
  BlockWriter writer;
  // NMB writes only the 8-byte header it holds and adds no body.
  writer.Write(NMB{4, 31, 0});
  // 1030 becomes the target, and ANARB supplies kind 4 and body length 8.
  writer.Write(1030, ANARB{1, 12});
  // The zero middle field of URM{1, 0, 54} leaves bytes 4 to 7 of its 12-byte body zero.
  writer.Write(23, URM{1, 0, 54});
  // URIV and URBV add no header of their own; they append only their 8-byte and 2-byte bodies.
  writer.Write(URIV{60, 120});
  writer.Write(URBV{false, true});
  writer.Write(kTerminator);
  EXPECT_TRUE(SameBytes(writer.Body(), HeaderImage(4, 31, 0) + HeaderImage(4, 1030, 8) +
                                           Image(8).I32(0, 1).I32(4, 12).str() +
                                           HeaderImage(3, 23, 12) +
                                           Image(12).I32(0, 1).I32(8, 54).str() +
                                           Image(8).I32(0, 60).I32(4, 120).str() +
                                           Image(2).U8(1, 1).str() + HeaderImage(9999, 0, 0)));
  // Successful writes must leave no error text behind.
  EXPECT_TRUE(writer.Error().empty());
}

TEST(BlockWriterTest, TextLongerThanItsFieldIsRefusedAndNothingIsWritten) {
  // Starts from a valid request header and changes one field, so each case below overflows exactly
  // one field.
  const auto header_with = [](const std::function<void(MH&)>& change) {
    MH header = RequestHeader(1, 1, 0);
    change(header);
    return header;
  };
  struct Case {
    const char* name;
    std::function<bool(BlockWriter&)> write;
    std::string_view error;
  };
  // Each text is one character longer than the text the matching sample in LargestSamples writes
  // successfully in the same field. Together, the two tables pin every limit exactly, for example
  // 16 user-name characters accepted and 17 refused.
  const Case cases[] = {
      {"MH marker of 9",
       [&](BlockWriter& w) { return w.Write(header_with([](MH& h) { h.marker += "$"; })); },
       text::kPartialWriteMH},
      {"MH user name of 17",
       [&](BlockWriter& w) {
         return w.Write(header_with([](MH& h) { h.user_name = Filled(17, 'u'); }));
       },
       text::kPartialWriteMH},
      {"MH password hash of 33",
       [&](BlockWriter& w) { return w.Write(header_with([](MH& h) { h.password_hash += "0"; })); },
       text::kPartialWriteMH},
      {"MH host text of 31",
       [&](BlockWriter& w) {
         return w.Write(header_with([](MH& h) { h.host_text = Filled(31, 'h'); }));
       },
       text::kPartialWriteMH},
      {"MH computer name of 31",
       [&](BlockWriter& w) {
         return w.Write(header_with([](MH& h) { h.computer_name = Filled(31, 'c'); }));
       },
       text::kPartialWriteMH},
      {"response status text of 31",
       [](BlockWriter& w) { return w.Write(ResponseHeader{.status_text = Filled(31, 's')}); },
       text::kPartialResponseHeaderWrite},
      {"URSV old value of 256",
       [](BlockWriter& w) {
         // An overflow in either URSV text refuses the whole block, not just that field.
         return w.Write(URSV{Filled(256, 'o'), ""});
       },
       text::kPartialURSVWrite},
      {"URSV new value of 256",
       [](BlockWriter& w) {
         return w.Write(URSV{"", Filled(256, 'n')});
       },
       text::kPartialURSVWrite},
      {"URRV new rule of 256",
       [](BlockWriter& w) {
         // URRV has the same two 256-byte fields as URSV but reports its own error text.
         return w.Write(URRV{{"", Filled(256, 'r')}});
       },
       text::kPartialURRVWrite},
      {"ATVB title of 31",
       [](BlockWriter& w) { return w.Write(ATRB{.texts = {.title = Filled(31, 't')}}); },
       text::kATVBLengthMismatch},
      {"ATVB command of 256",
       [](BlockWriter& w) { return w.Write(ATRB{.texts = {.command = Filled(256, 'c')}}); },
       text::kATVBLengthMismatch},
      {"ATVB week mask of 4",
       [](BlockWriter& w) { return w.Write(ATRB{.texts = {.week_mask = "1234"}}); },
       text::kATVBLengthMismatch},
      {"ATVB month mask of 16",
       [](BlockWriter& w) { return w.Write(ATRB{.texts = {.month_mask = Filled(16, '1')}}); },
       text::kATVBLengthMismatch},
      {"ATVB submitting user of 17",
       [](BlockWriter& w) { return w.Write(ATRB{.texts = {.submit_user = Filled(17, 'u')}}); },
       text::kATVBLengthMismatch},
      {"ATVB submitting address of 31",
       [](BlockWriter& w) { return w.Write(ATRB{.texts = {.submit_address = Filled(31, '1')}}); },
       text::kATVBLengthMismatch},
      {"AUVB password hash of 256",
       [](BlockWriter& w) { return w.Write(AURB{.texts = {.password_hash = Filled(256, 'H')}}); },
       text::kAUVBLengthMismatch},
      {"LRB user name of 17",
       [](BlockWriter& w) { return w.Write(LRB{.user_name = Filled(17, 'u')}); },
       text::kPartialLRBWrite},
      {"LRB user title of 31",
       [](BlockWriter& w) { return w.Write(LRB{.user_title = Filled(31, 't')}); },
       text::kPartialLRBWrite},
      {"LRB rights text of 16",
       [](BlockWriter& w) { return w.Write(LRB{.rights_text = "255,255,255,2550"}); },
       text::kPartialLRBWrite},
      {"SMVB backup folder of 256",
       [](BlockWriter& w) { return w.Write(SQMRB{.texts = {.backup_folder = Filled(256, 'b')}}); },
       text::kSMVBLengthMismatch},
      {"SQVB title of 31",
       [](BlockWriter& w) { return w.Write(111, SQRB{.texts = {.title = Filled(31, 'q')}}); },
       text::kSQVBLengthMismatch},
      {"SQVB task folder of 256",
       [](BlockWriter& w) {
         return w.Write(111, SQRB{.texts = {.task_folder = Filled(256, 'f')}});
       },
       text::kSQVBLengthMismatch},
      {"STVB title of 31",
       [](BlockWriter& w) {
         // Only the title is set; every other field of the STRB keeps its default.
         STRB block;
         block.texts.title = Filled(31, 't');
         return w.Write(block);
       },
       text::kSTVBLengthMismatch},
      {"STVB run host of 256",
       [](BlockWriter& w) {
         STRB block;
         block.texts.run_host = Filled(256, 'h');
         return w.Write(block);
       },
       text::kSTVBLengthMismatch},
      {"SCLVB file name of 256",
       [](BlockWriter& w) {
         return w.Write(SCLRB{1, {Filled(256, 'x')}});
       },
       text::kSCLVBLengthMismatch},
      {"SUVB rights text of 256",
       [](BlockWriter& w) { return w.Write(SURB{.texts = {.rights_text = Filled(256, '1')}}); },
       text::kSUVBLengthMismatch},
      {"URRB reason of 256",
       [](BlockWriter& w) {
         return w.Write(120, URRB{0, 1, Filled(256, 'w')});
       },
       text::kPartialURRBWrite},
      {"ANRRB reason of 256",
       [](BlockWriter& w) {
         return w.Write(130, ANRRB{1, Filled(256, 'y')});
       },
       text::kPartialANRRBWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockWriter writer;
    // A block already in the body lets the check below show that a refused write neither appends
    // nor removes bytes.
    writer.Write(NMB{2, 10, 8});
    const std::string before = writer.Body();
    EXPECT_FALSE(c.write(writer));
    EXPECT_EQ(writer.Error(), c.error);
    // Comparing the whole body, not only its length, catches bytes that were overwritten as well
    // as bytes that were appended.
    EXPECT_EQ(writer.Body(), before);
  }
}

}  // namespace
}  // namespace selvane::protocol
