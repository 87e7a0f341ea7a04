/*
 * Tests BlockReader on byte images built by hand with the sample helpers and on bodies written by
 * BlockWriter. The tests cover reading known images whole, the distinct error text that each
 * failed check leaves in Error(), lengths that would run past a block or field, the ReplyBlock
 * alternative chosen for each reply code, and a full request read from its message header to the
 * terminator. Most cases build a block header image followed by a block body and read the header
 * first. The block read is then expected to fail with a given text while Position() stays just
 * past the header.
 */
#include "protocol/block_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "protocol/block_writer.h"
#include "protocol/protocol_texts.h"
#include "sample_blocks.h"

namespace selvane::protocol {
namespace {

using samples::Filled;
using samples::HeaderImage;
using samples::Image;
using samples::RequestHeader;

// The failure text of reading one block header and the reply block it announces; empty when
// both read.
std::string_view ReplyBlockFailure(BlockReader& reader) {
  // Both reads use one reader, so the reply block read starts right after the header. The && stops
  // at the first failure, and Error() then holds that read's text.
  NMB header;
  ReplyBlock block;
  return reader.Read(header) && reader.ReadReplyBlock(header, block) ? std::string_view()
                                                                     : reader.Error();
}

// Like ReplyBlockFailure, but reads the announced block as an LRB through the Read overload that
// takes the header.
std::string_view LogonReplyFailure(BlockReader& reader) {
  NMB header;
  LRB block;
  return reader.Read(header) && reader.Read(header, block) ? std::string_view() : reader.Error();
}

// The 1 is the sequence number the cases treat as sent. An image whose first field and its copy at
// 37 both hold 2 therefore reads whole but fails this check.
std::string_view ResponseHeaderFailure(BlockReader& reader) {
  ResponseHeader header;
  return reader.Read(header) ? ResponseHeaderFault(header, 1) : reader.Error();
}

// Reads only the block header, for images that fail before any block.
std::string_view BlockHeaderFailure(BlockReader& reader) {
  NMB header;
  return reader.Read(header) ? std::string_view() : reader.Error();
}

// A zero-filled fixed part of `size` bytes whose variable length, at `length_offset`, declares
// `declared` bytes, followed by `part`.
std::string WithVariablePart(std::size_t size, std::size_t length_offset, int32_t declared,
                             std::string_view part) {
  // Example: WithVariablePart(89, 85, 4, Filled(4, 0)) gives 89 zero bytes with 4 written by I32
  // at offset 85, followed by the 4 part bytes, 93 bytes in all.
  return Image(size).I32(length_offset, declared).str() + std::string(part);
}

TEST(BlockReaderTest, EveryKnownImageReadsAsItsBlock) {
  // Each sample pairs an image with a read_equal check that reads it and compares the result. The
  // read must succeed and consume the whole image.
  for (const samples::Sample& sample : samples::LargestSamples()) {
    SCOPED_TRACE(sample.name);
    BlockReader reader(sample.image);
    EXPECT_TRUE(sample.read_equal(reader)) << reader.Error();
    EXPECT_EQ(reader.Remaining(), 0u);
  }
}

TEST(BlockReaderTest, UrrvAndUrsvReadAlike) {
  // The same values are written once as a URRV and once viewed as a URSV. Equal bodies show that
  // both use one layout, so a URSV read of the URRV body returns the rule's values.
  const URRV rule{{"T;F;2;1;0;0,0,0,0;", "F;F;0;0;0;0,0,0,0;"}};
  BlockWriter as_rule;
  BlockWriter as_string;
  ASSERT_TRUE(as_rule.Write(rule));
  ASSERT_TRUE(as_string.Write(static_cast<const URSV&>(rule)));
  EXPECT_EQ(as_rule.Body(), as_string.Body());

  BlockReader reader(as_rule.Body());
  URSV read;
  ASSERT_TRUE(reader.Read(read)) << reader.Error();
  EXPECT_EQ(read, rule);
  EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(BlockReaderTest, EachClientCheckHasItsOwnMessage) {
  struct Case {
    const char* name;
    std::string plain;
    std::function<std::string_view(BlockReader&)> failure;
    std::string_view message;
  };
  // 73 zero bytes, the size that the logon reply cases declare in their headers.
  const std::string lrb(73, '\0');
  // The response header cases use 76-byte images with the sequence number at 0, its copy at 37 and
  // a status text length byte at 45. Each reply block then gets a case whose header length differs
  // from the block's fixed size and a case whose body ends one byte short. Blocks with a variable
  // part add a case where the part is short of its declared length and one where its texts leave
  // declared bytes unused.
  const Case cases[] = {
      {"reply shorter than a response header", std::string(75, '\0'), ResponseHeaderFailure,
       text::kInvalidResponseHeader},
      {"status text longer than its field",
       Image(76).I32(0, 1).I32(37, 1).U8(45, 31).str() + Filled(31, 's'), ResponseHeaderFailure,
       text::kResponseHeaderPartialRead},
      {"sequence copy differs", Image(76).I32(0, 1).I32(37, 2), ResponseHeaderFailure,
       text::kResponseHeaderCorrupt},
      {"sequence number is not the one sent", Image(76).I32(0, 2).I32(37, 2), ResponseHeaderFailure,
       text::kResponseHeaderInvalid},
      {"block header cut short", std::string(7, '\0'), BlockHeaderFailure, text::kPartialNMBRead},
      {"logon reply that starts with the terminator", HeaderImage(9999, 0, 0), LogonReplyFailure,
       text::kPrematureEndOfData},
      {"logon reply under another code", HeaderImage(1, 2, 73) + lrb, LogonReplyFailure,
       text::kInvalidLRB},
      {"logon reply of another length", HeaderImage(1, 1, 72) + lrb, LogonReplyFailure,
       text::kInvalidNMBNextLen},
      {"logon reply cut short", HeaderImage(1, 1, 73) + lrb.substr(1), LogonReplyFailure,
       text::kLRBPartialRead},
      {"SQMRB length not 89", HeaderImage(2, 110, 88) + WithVariablePart(89, 85, 4, Filled(4, 0)),
       ReplyBlockFailure, text::kInvalidNMBLenForSQMR},
      {"SQMRB cut short", HeaderImage(2, 110, 89) + std::string(88, '\0'), ReplyBlockFailure,
       text::kPartialSQMRRead},
      {"SMVB cut short", HeaderImage(2, 110, 89) + WithVariablePart(89, 85, 4, Filled(3, 0)),
       ReplyBlockFailure, text::kPartialSQMVRRead},
      {"SMVB texts do not fill it",
       HeaderImage(2, 110, 89) + WithVariablePart(89, 85, 5, Filled(5, 0)), ReplyBlockFailure,
       text::kInvalidSQMVRRead},
      {"SQRB length not 21", HeaderImage(2, 111, 20) + WithVariablePart(21, 17, 2, Filled(2, 0)),
       ReplyBlockFailure, text::kInvalidNMBLenForSQR},
      {"SQRB cut short", HeaderImage(2, 111, 21) + std::string(20, '\0'), ReplyBlockFailure,
       text::kPartialSQRRead},
      {"SQVB cut short", HeaderImage(2, 111, 21) + WithVariablePart(21, 17, 2, Filled(1, 0)),
       ReplyBlockFailure, text::kPartialSQVRRead},
      {"SQVB texts do not fill it",
       HeaderImage(2, 112, 21) + WithVariablePart(21, 17, 3, Filled(3, 0)), ReplyBlockFailure,
       text::kInvalidSQVRRead},
      {"STRB length not 90", HeaderImage(2, 113, 89) + WithVariablePart(90, 86, 9, Filled(9, 0)),
       ReplyBlockFailure, text::kInvalidNMBLenForSTFR},
      {"STRB cut short", HeaderImage(2, 113, 90) + std::string(89, '\0'), ReplyBlockFailure,
       text::kPartialSTFRRead},
      {"STVB cut short", HeaderImage(2, 113, 90) + WithVariablePart(90, 86, 9, Filled(8, 0)),
       ReplyBlockFailure, text::kPartialSTVRRead},
      {"STVB texts do not fill it",
       HeaderImage(2, 113, 90) + WithVariablePart(90, 86, 10, Filled(10, 0)), ReplyBlockFailure,
       text::kInvalidSTVRRead},
      {"SCLRB length not 12", HeaderImage(2, 114, 11) + WithVariablePart(12, 8, 1, Filled(1, 0)),
       ReplyBlockFailure, text::kInvalidNMBLenForSCLFR},
      {"SCLRB cut short", HeaderImage(2, 114, 12) + std::string(11, '\0'), ReplyBlockFailure,
       text::kPartialSCLFRRead},
      {"file name cut short",
       HeaderImage(2, 114, 12) + WithVariablePart(12, 8, 4,
                                                  "\x03"
                                                  "ab"),
       ReplyBlockFailure, text::kPartialSCLVRRead},
      {"file name length + 1 is not the variable length",
       HeaderImage(2, 114, 12) + WithVariablePart(12, 8, 4,
                                                  "\x02"
                                                  "abc"),
       ReplyBlockFailure, text::kInvalidSCLVRRead},
      {"SURB length not 14", HeaderImage(2, 116, 13) + WithVariablePart(14, 10, 4, Filled(4, 0)),
       ReplyBlockFailure, text::kInvalidNMBLenForSUR},
      {"SURB cut short", HeaderImage(2, 116, 14) + std::string(13, '\0'), ReplyBlockFailure,
       text::kPartialSURRead},
      {"SUVB cut short", HeaderImage(2, 116, 14) + WithVariablePart(14, 10, 4, Filled(3, 0)),
       ReplyBlockFailure, text::kPartialSUVRRead},
      {"SUVB texts do not fill it",
       HeaderImage(2, 116, 14) + WithVariablePart(14, 10, 5, Filled(5, 0)), ReplyBlockFailure,
       text::kInvalidSUVRRead},
      {"SQTRB length not 5", HeaderImage(2, 117, 8) + std::string(8, '\0'), ReplyBlockFailure,
       text::kInvalidNMBLenForSQTRB},
      {"SQTRB cut short", HeaderImage(2, 117, 5) + std::string(4, '\0'), ReplyBlockFailure,
       text::kPartialSQTRBRead},
      {"SARB length not 8", HeaderImage(2, 1010, 7) + std::string(8, '\0'), ReplyBlockFailure,
       text::kInvalidNMBLenForSAR},
      {"SARB cut short", HeaderImage(2, 1010, 8) + std::string(7, '\0'), ReplyBlockFailure,
       text::kPartialSARRead},
      {"UARB length not 8", HeaderImage(3, 1020, 9) + std::string(9, '\0'), ReplyBlockFailure,
       text::kInvalidNMBLenForUAR},
      {"UARB cut short", HeaderImage(3, 1020, 8) + std::string(7, '\0'), ReplyBlockFailure,
       text::kPartialUARRead},
      {"URRB length not 264", HeaderImage(3, 120, 263) + std::string(264, '\0'), ReplyBlockFailure,
       text::kInvalidNMBLenForURR},
      {"URRB cut short", HeaderImage(3, 120, 264) + std::string(263, '\0'), ReplyBlockFailure,
       text::kPartialURRRead},
      {"ANARB length not 8", HeaderImage(4, 1030, 0) + std::string(8, '\0'), ReplyBlockFailure,
       text::kInvalidNMBLenForANAR},
      {"ANARB cut short", HeaderImage(4, 1030, 8) + std::string(7, '\0'), ReplyBlockFailure,
       text::kPartialANARRead},
      {"ANRRB length not 260", HeaderImage(4, 130, 259) + std::string(260, '\0'), ReplyBlockFailure,
       text::kInvalidNMBLenForANRR},
      {"ANRRB cut short", HeaderImage(4, 130, 260) + std::string(259, '\0'), ReplyBlockFailure,
       text::kPartialANRRRead},
      {"SCSRB length not 265", HeaderImage(2, 115, 8) + std::string(8, '\0'), ReplyBlockFailure,
       text::kInvalidNMBLenForSCSRB},
      {"SCSRB cut short", HeaderImage(2, 115, 265) + std::string(264, '\0'), ReplyBlockFailure,
       text::kPartialSCSRBRead},
      {"unknown reply code", HeaderImage(2, 125, 8) + std::string(8, '\0'), ReplyBlockFailure,
       text::kInvalidNMBRequestTarget},
  };
  // Each case gets a fresh reader over its own image. SCOPED_TRACE labels any mismatch with the
  // case name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockReader reader(c.plain);
    EXPECT_EQ(c.failure(reader), c.message);
  }
}

// Reads the block that `header` announces as a `Block`.
template <typename Block>
bool ReadAs(BlockReader& reader, const NMB& header) {
  // Uses the Read overload that takes the header, which checks the header's length against the
  // block's fixed size before reading.
  Block block;
  return reader.Read(header, block);
}

// A block that comes without a block header, read as a `Values`.
template <typename Values>
bool ReadValues(BlockReader& reader, const NMB&) {
  // The header is ignored. These value blocks are read straight from the current position, so only
  // the bytes actually present can make them fail.
  Values values;
  return reader.Read(values);
}

TEST(BlockReaderTest, EachServiceCheckHasItsOwnText) {
  struct Case {
    const char* name;
    NMB header;
    std::string block;
    std::function<bool(BlockReader&, const NMB&)> read;
    std::string_view message;
  };
  // The URIV, URBV and URSV cases carry a header but read through ReadValues, so only their short
  // bodies matter: 7, 1 and 511 bytes. The AURB length case declares 38 where 6 is expected.
  const Case cases[] = {
      {"SRM length not 8", NMB{2, 11, 12}, std::string(12, '\0'), ReadAs<SRM>,
       text::kInvalidNMBLenForSRM},
      {"SRM cut short", NMB{2, 11, 8}, std::string(7, '\0'), ReadAs<SRM>, text::kPartialSRMRead},
      {"URM length not 12", NMB{3, 20, 8}, std::string(12, '\0'), ReadAs<URM>,
       text::kInvalidNMBLenForURM},
      {"URM cut short", NMB{3, 20, 12}, std::string(11, '\0'), ReadAs<URM>, text::kPartialURMRead},
      {"URIV cut short", NMB{3, 20, 12}, std::string(7, '\0'), ReadValues<URIV>,
       text::kPartialURIVRead},
      {"URBV cut short", NMB{3, 20, 12}, std::string(1, '\0'), ReadValues<URBV>,
       text::kPartialURBVRead},
      {"URSV cut short", NMB{3, 20, 12}, std::string(511, '\0'), ReadValues<URSV>,
       text::kPartialURSVRead},
      {"ATRB length not 38", NMB{4, 30, 6}, WithVariablePart(38, 34, 8, Filled(8, 0)), ReadAs<ATRB>,
       text::kInvalidNMBLenForATRB},
      {"ATRB cut short", NMB{4, 30, 38}, std::string(37, '\0'), ReadAs<ATRB>,
       text::kPartialATRBRead},
      {"ATVB cut short", NMB{4, 30, 38}, WithVariablePart(38, 34, 8, Filled(7, 0)), ReadAs<ATRB>,
       text::kPartialATVBRead},
      {"ATVB texts do not fill it", NMB{4, 30, 38}, WithVariablePart(38, 34, 9, Filled(9, 0)),
       ReadAs<ATRB>, text::kInvalidATVBRead},
      {"AURB length not 6", NMB{4, 32, 38}, WithVariablePart(6, 2, 3, Filled(3, 0)), ReadAs<AURB>,
       text::kInvalidNMBLenForAURB},
      {"AURB cut short", NMB{4, 32, 6}, std::string(5, '\0'), ReadAs<AURB>, text::kPartialAURBRead},
      {"AUVB cut short", NMB{4, 32, 6}, WithVariablePart(6, 2, 3, Filled(2, 0)), ReadAs<AURB>,
       text::kPartialAUVBRead},
      {"AUVB texts do not fill it", NMB{4, 32, 6}, WithVariablePart(6, 2, 4, Filled(4, 0)),
       ReadAs<AURB>, text::kInvalidAUVBRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The header image is built from the case's kind, target and length, so reading it back gives
    // that header, and the block starts at offset 8.
    const std::string plain =
        HeaderImage(c.header.kind, c.header.target, c.header.length) + c.block;
    BlockReader reader(plain);
    NMB header;
    ASSERT_TRUE(reader.Read(header));
    EXPECT_FALSE(c.read(reader, header));
    EXPECT_EQ(reader.Error(), c.message);
    // Position 8 shows that the failed block read left the reader just past the header, with none
    // of the block consumed.
    EXPECT_EQ(reader.Position(), 8u);
  }
}

// Outside bytes that would make a careless reader read or write beyond its buffer or a field.
// Each is refused, and the reader stays at the start of the block.
TEST(BlockReaderTest, BadLengthsAreRefusedWithoutReadingPastTheBlock) {
  struct Case {
    const char* name;
    NMB header;
    std::string block;
    std::function<bool(BlockReader&, const NMB&)> read;
    std::string_view message;
  };
  // 2,048 is the largest variable length accepted. 2,049 is refused both when all its bytes follow
  // and before the reader looks for them. A negative length, even INT32_MIN, is refused as invalid
  // rather than as cut short. A length byte larger than its text field, or one running past the
  // variable part, is refused even when more bytes follow in the image.
  const Case cases[] = {
      {"variable length above 2,048 with every byte present", NMB{2, 110, 89},
       WithVariablePart(89, 85, 2049, std::string(2049, '\0')), ReadAs<SQMRB>,
       text::kInvalidSQMVRRead},
      {"variable length above 2,048 refused before its bytes are looked for", NMB{2, 113, 90},
       WithVariablePart(90, 86, 2049, Filled(9, 0)), ReadAs<STRB>, text::kInvalidSTVRRead},
      {"negative variable length", NMB{2, 111, 21}, WithVariablePart(21, 17, -1, Filled(2, 0)),
       ReadAs<SQRB>, text::kInvalidSQVRRead},
      {"most negative variable length", NMB{2, 116, 14},
       WithVariablePart(14, 10, INT32_MIN, Filled(4, 0)), ReadAs<SURB>, text::kInvalidSUVRRead},
      {"queue title longer than its 30 characters", NMB{2, 111, 21},
       WithVariablePart(21, 17, 33, "\x1F" + Filled(31, 't') + '\0'), ReadAs<SQRB>,
       text::kInvalidSQVRRead},
      {"week mask of a new task longer than its 3 characters", NMB{4, 30, 38},
       WithVariablePart(38, 34, 12,
                        std::string("\0\0\0\0\x04"
                                    "1234\0\0\0",
                                    12)),
       ReadAs<ATRB>, text::kInvalidATVBRead},
      {"password hash length byte past the variable part, more bytes following", NMB{4, 32, 6},
       WithVariablePart(6, 2, 3, std::string("\0\0\xFF", 3)) + Filled(300, 'u'), ReadAs<AURB>,
       text::kInvalidAUVBRead},
      {"length byte that runs past the variable part, more bytes following", NMB{2, 114, 12},
       WithVariablePart(12, 8, 4,
                        "\x05"
                        "abc") +
           HeaderImage(9999, 0, 0),
       ReadAs<SCLRB>, text::kInvalidSCLVRRead},
      {"variable part that ends before its last text", NMB{2, 111, 21},
       WithVariablePart(21, 17, 1, Filled(1, 0)), ReadAs<SQRB>, text::kInvalidSQVRRead},
      {"variable part declared longer than the message", NMB{4, 30, 38},
       WithVariablePart(38, 34, 2048, Filled(8, 0)), ReadAs<ATRB>, text::kPartialATVBRead},
      {"user name of a logon reply longer than its 16 characters", NMB{1, 1, 73},
       Image(73).U8(5, 17).str() + Filled(17, 'u'), ReadAs<LRB>, text::kLRBPartialRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plain =
        HeaderImage(c.header.kind, c.header.target, c.header.length) + c.block;
    BlockReader reader(plain);
    NMB header;
    ASSERT_TRUE(reader.Read(header));
    // Comparing the read header with the case's header first makes sure that the failure comes
    // from the block read alone.
    ASSERT_EQ(header, c.header);
    EXPECT_FALSE(c.read(reader, header));
    EXPECT_EQ(reader.Error(), c.message);
    // Even where extra bytes follow the block, as in the password hash and file name cases, the
    // reader stays at 8.
    EXPECT_EQ(reader.Position(), 8u);
  }
}

// The index in ReplyBlock of the alternative `Block`.
template <typename Block>
std::size_t Alternative() {
  // Builds a ReplyBlock holding a default Block and takes its variant index, so the cases compare
  // indexes without spelling the numbers out.
  return ReplyBlock(std::in_place_type<Block>).index();
}

TEST(BlockReaderTest, ReplyCodesSelectTheirBlocks) {
  struct Case {
    uint16_t code;
    int32_t fixed_size;
    std::string block;
    std::size_t alternative;
  };
  const std::string sqmrb = WithVariablePart(89, 85, 4, Filled(4, 0));
  const std::string sqrb = WithVariablePart(21, 17, 2, Filled(2, 0));
  const std::string strb = WithVariablePart(90, 86, 9, Filled(9, 0));
  const std::string sclrb = WithVariablePart(12, 8, 1, Filled(1, 0));
  const std::string surb = WithVariablePart(14, 10, 4, Filled(4, 0));
  const std::string eight(8, '\0');
  const std::string urrb(264, '\0');
  const std::string anrrb(260, '\0');
  // Several codes map to one block: 111 and 112 to SQRB, 1010 to 1016 and 2013 to SARB, 1020 to
  // 1024 to UARB, 105 and 120 to 124 to URRB, 1030 to 1032 to ANARB, and 130 to 132 to ANRRB. Code
  // 1005 takes no block and gives std::monostate.
  const Case cases[] = {
      {1, 73, std::string(73, '\0'), Alternative<LRB>()},
      {110, 89, sqmrb, Alternative<SQMRB>()},
      {111, 21, sqrb, Alternative<SQRB>()},
      {112, 21, sqrb, Alternative<SQRB>()},
      {113, 90, strb, Alternative<STRB>()},
      {114, 12, sclrb, Alternative<SCLRB>()},
      {116, 14, surb, Alternative<SURB>()},
      {117, 5, std::string(5, '\0'), Alternative<SQTRB>()},
      {115, 265, std::string(265, '\0'), Alternative<SCSRB>()},
      {1010, 8, eight, Alternative<SARB>()},
      {1011, 8, eight, Alternative<SARB>()},
      {1012, 8, eight, Alternative<SARB>()},
      {1013, 8, eight, Alternative<SARB>()},
      {1014, 8, eight, Alternative<SARB>()},
      {1015, 8, eight, Alternative<SARB>()},
      {1016, 8, eight, Alternative<SARB>()},
      {2013, 8, eight, Alternative<SARB>()},
      {1020, 8, eight, Alternative<UARB>()},
      {1021, 8, eight, Alternative<UARB>()},
      {1022, 8, eight, Alternative<UARB>()},
      {1023, 8, eight, Alternative<UARB>()},
      {1024, 8, eight, Alternative<UARB>()},
      {105, 264, urrb, Alternative<URRB>()},
      {120, 264, urrb, Alternative<URRB>()},
      {121, 264, urrb, Alternative<URRB>()},
      {122, 264, urrb, Alternative<URRB>()},
      {123, 264, urrb, Alternative<URRB>()},
      {124, 264, urrb, Alternative<URRB>()},
      {1030, 8, eight, Alternative<ANARB>()},
      {1031, 8, eight, Alternative<ANARB>()},
      {1032, 8, eight, Alternative<ANARB>()},
      {130, 260, anrrb, Alternative<ANRRB>()},
      {131, 260, anrrb, Alternative<ANRRB>()},
      {132, 260, anrrb, Alternative<ANRRB>()},
      {1005, 0, "", Alternative<std::monostate>()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The logon reply is the only block whose kind is checked; the others take any kind.
    const uint16_t kind = c.code == 1 ? 1 : 7;
    // The header declares the block's fixed size and the body is exactly that long, so Remaining()
    // is 0 after a successful read.
    const std::string plain = HeaderImage(kind, c.code, c.fixed_size) + c.block;
    BlockReader reader(plain);
    NMB header;
    ReplyBlock block;
    ASSERT_TRUE(reader.Read(header));
    ASSERT_TRUE(reader.ReadReplyBlock(header, block)) << reader.Error();
    EXPECT_EQ(block.index(), c.alternative);
    EXPECT_EQ(reader.Remaining(), 0u);
  }
}

TEST(BlockReaderTest, CodesWithoutABlockAreRefused) {
  struct Case {
    const char* name;
    NMB header;
    std::string_view message;
  };
  // Each header is read against eight zero bytes, and none of them reads a block. 2012 lies
  // between 1016 and 2013 and is refused as unknown. 1005 with a length of 8 fails on its length
  // rather than on its code.
  const Case cases[] = {
      {"terminator", kTerminator, text::kInvalidNMBRequestTarget},
      {"update target", NMB{3, 20, 8}, text::kInvalidNMBRequestTarget},
      {"between the unchanged codes and the task not listed", NMB{2, 2012, 8},
       text::kInvalidNMBRequestTarget},
      {"purge done followed by a block", NMB{5, 1005, 8}, text::kInvalidNMBLenForPurgeDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plain(8, '\0');
    BlockReader reader(plain);
    ReplyBlock block;
    EXPECT_FALSE(reader.ReadReplyBlock(c.header, block));
    EXPECT_EQ(reader.Error(), c.message);
    // ReadReplyBlock runs without a prior header read, so Position 0 shows that the refusal
    // consumed nothing.
    EXPECT_EQ(reader.Position(), 0u);
  }
}

TEST(BlockReaderTest, MessageHeaderIsReadOnlyWhenWholeAndValid) {
  BlockWriter writer;
  // RequestHeader(5, 2, 1) writes a 157-byte message header. Each case below drops its last byte
  // or changes one byte of it.
  ASSERT_TRUE(writer.Write(RequestHeader(5, 2, 1)));
  const std::string valid = writer.Body();
  struct Case {
    const char* name;
    std::string plain;
    std::string_view message;
  };
  std::string bad_marker = valid;
  // Offset 12 holds a byte that the reader checks as a marker, so any other value makes the header
  // invalid.
  bad_marker[12] = '#';
  std::string long_name = valid;
  // 17 at offset 17 is a user name length byte beyond its field.
  long_name[17] = 17;
  std::string short_hash = valid;
  // 31 at offset 34 declares a password hash of 31 characters, which the reader refuses.
  short_hash[34] = 31;
  const Case cases[] = {
      {"one byte short", valid.substr(0, 156), text::kPartialMessageHeader},
      {"marker changed", bad_marker, text::kInvalidMessageHeader},
      {"user name length byte beyond its field", long_name, text::kInvalidMessageHeader},
      {"password hash of 31 characters", short_hash, text::kInvalidMessageHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockReader reader(c.plain);
    MH header;
    EXPECT_FALSE(reader.Read(header));
    EXPECT_EQ(reader.Error(), c.message);
    // A refused header leaves Position at 0, whether it was cut short or invalid.
    EXPECT_EQ(reader.Position(), 0u);
  }

  BlockReader reader(valid);
  MH header;
  ASSERT_TRUE(reader.Read(header)) << reader.Error();
  EXPECT_EQ(header, RequestHeader(5, 2, 1));
  // A valid header is consumed whole: all 157 bytes.
  EXPECT_EQ(reader.Position(), 157u);
}

TEST(BlockReaderTest, FlagsReadAnyNonZeroByteAsOn) {
  // The two bytes are 2 and 255, and both flags read true, so a flag is on for any nonzero byte,
  // not only for 1.
  const std::string plain = Image(2).U8(0, 2).U8(1, 255);
  BlockReader reader(plain);
  URBV values;
  ASSERT_TRUE(reader.Read(values));
  EXPECT_EQ(values, (URBV{true, true}));
}

// How the service reads a request: the message header, then block headers with their blocks up
// to the terminator.
TEST(BlockReaderTest, RequestIsWalkedBlockByBlockToItsTerminator) {
  BlockWriter writer;
  ASSERT_TRUE(writer.Write(RequestHeader(9, 3, 2)));
  // Write with a code puts a block header with that target before the block. The URIV and URSV
  // written next have no header of their own and are read straight after their URM.
  writer.Write(20, URM{0, 0, 1});
  writer.Write(URIV{60, 120});
  writer.Write(23, URM{2, 0, 52});
  ASSERT_TRUE(writer.Write(URSV{"Old title", "New title"}));
  // The terminator ends the request, and nothing follows it in the body.
  writer.Write(kTerminator);

  BlockReader reader(writer.Body());
  MH header;
  ASSERT_TRUE(reader.Read(header));
  NMB block_header;
  URM update;
  URIV integers;
  URSV texts;
  // Kind 3 and length 12 come from the writer. The test supplies only the target 20.
  ASSERT_TRUE(reader.Read(block_header) && reader.Read(block_header, update));
  EXPECT_EQ(block_header, (NMB{3, 20, 12}));
  EXPECT_EQ(update, (URM{0, 0, 1}));
  ASSERT_TRUE(reader.Read(integers));
  EXPECT_EQ(integers, (URIV{60, 120}));
  ASSERT_TRUE(reader.Read(block_header) && reader.Read(block_header, update));
  EXPECT_EQ(update, (URM{2, 0, 52}));
  ASSERT_TRUE(reader.Read(texts));
  EXPECT_EQ(texts, (URSV{"Old title", "New title"}));
  ASSERT_TRUE(reader.Read(block_header));
  EXPECT_TRUE(block_header.IsTerminator());
  EXPECT_EQ(reader.Remaining(), 0u);
  // A read at the end of the body fails with the same text as a block header that is cut short.
  EXPECT_FALSE(reader.Read(block_header));
  EXPECT_EQ(reader.Error(), text::kPartialNMBRead);
}

}  // namespace
}  // namespace selvane::protocol

namespace selvane::protocol {
namespace {

// The run output request and its reply blocks read back as written; a piece longer than a text
// or a block of another length is refused.
TEST(BlockReaderTest, RunOutputBlocksRoundTrip) {
  SORB piece{1, 42, 7, 1785, 9000, 3, 7, true, {}};
  // Each piece except the last holds 255 copies of its own letter, the longest text the writer
  // accepts, since the 256-character piece below is refused.
  for (std::size_t i = 0; i < piece.pieces.size(); ++i) piece.pieces[i] = std::string(255, 'a' + i);
  piece.pieces.back() = "end\n";
  BlockWriter writer;
  writer.Write(SORM{1, 42, 0, 1785});
  ASSERT_TRUE(writer.Write(piece));
  writer.Write(kTerminator);
  BlockReader reader(writer.Body());
  NMB header;
  SORM request;
  ASSERT_TRUE(reader.Read(header));
  // The SORM header carries target kSyncRunOutput.
  EXPECT_EQ(header.target, format::target::kSyncRunOutput);
  ASSERT_TRUE(reader.Read(header, request));
  EXPECT_EQ(request, (SORM{1, 42, 0, 1785}));
  ReplyBlock block;
  ASSERT_TRUE(reader.Read(header));
  ASSERT_TRUE(reader.ReadReplyBlock(header, block));
  // std::get throws if the variant holds another alternative, so this also checks that the reply
  // code selected SORB.
  EXPECT_EQ(std::get<SORB>(block), piece);
  ASSERT_TRUE(reader.Read(header));
  EXPECT_TRUE(header.IsTerminator());

  SORB tooLong;
  tooLong.pieces[0] = std::string(256, 'x');
  EXPECT_FALSE(BlockWriter().Write(tooLong));
  // A header for code 119 declaring 32 bytes is refused on its length, even though 64 bytes
  // follow.
  const std::string shortHeader = HeaderImage(2, 119, 32) + std::string(64, '\0');
  BlockReader bad(shortHeader);
  EXPECT_EQ(ReplyBlockFailure(bad), text::kInvalidNMBLenForSORB);
}

// The task page request and reply head have their fixed layouts, read back as written, and a
// block of another length is refused.
TEST(BlockReaderTest, TaskPageBlocksHaveTheirLayoutAndRoundTrip) {
  const STPM request{3, 500, 2000, true, 2};
  const STPRB head{3, -7, 100000, 2000, 499};
  BlockWriter writer;
  writer.Write(request);
  writer.Write(head);
  // The request packs three I32 fields, a one-byte flag at 12 and an I32 at 13 into 17 bytes under
  // code 18, with no padding. The reply head packs five I32 fields into 20 bytes under code 118.
  EXPECT_EQ(writer.Body(),
            HeaderImage(2, 18, 17) +
                Image(17).I32(0, 3).I32(4, 500).I32(8, 2000).U8(12, 1).I32(13, 2).str() +
                HeaderImage(2, 118, 20) +
                Image(20).I32(0, 3).I32(4, -7).I32(8, 100000).I32(12, 2000).I32(16, 499).str());
  BlockReader reader(writer.Body());
  NMB header;
  STPM readRequest;
  ASSERT_TRUE(reader.Read(header));
  ASSERT_TRUE(reader.Read(header, readRequest));
  EXPECT_EQ(readRequest, request);
  ReplyBlock block;
  ASSERT_TRUE(reader.Read(header));
  ASSERT_TRUE(reader.ReadReplyBlock(header, block));
  EXPECT_EQ(std::get<STPRB>(block), head);

  // A header one byte short of the fixed size fails the length check, even though enough bytes
  // follow.
  const std::string wrongRequest = HeaderImage(2, 18, 16) + std::string(17, '\0');
  BlockReader badRequest(wrongRequest);
  ASSERT_TRUE(badRequest.Read(header));
  EXPECT_FALSE(badRequest.Read(header, readRequest));
  EXPECT_EQ(badRequest.Error(), text::kInvalidNMBLenForSTPM);
  const std::string wrongHead = HeaderImage(2, 118, 16) + std::string(20, '\0');
  BlockReader badHead(wrongHead);
  EXPECT_EQ(ReplyBlockFailure(badHead), text::kInvalidNMBLenForSTPRB);
}

// The wait reasons and next trigger time blocks have their fixed layouts, read back as written,
// and a block of another length is refused.
TEST(BlockReaderTest, WaitReasonAndNextTriggerBlocksHaveTheirLayoutAndRoundTrip) {
  const SWRM waits{3, 42};
  const SWRB reason{3, 42, 12, 43, 2, 20240131, 14050000, 20240130, 9000000, "path", "Resources"};
  const SNTM next{3, 42, 5};
  const SNTRB time{3, 42, 20240201, 9300000, "end"};
  BlockWriter writer;
  writer.Write(waits);
  writer.Write(reason);
  writer.Write(next);
  writer.Write(time);
  // SWRB is 548 bytes: nine I32 fields in 36 bytes, then two texts at 36 and 292, each taking 256
  // bytes. SNTRB is 272 bytes: four I32 fields, then one 256-byte text at 16.
  EXPECT_EQ(
      writer.Body(),
      HeaderImage(2, 50, 8) + Image(8).I32(0, 3).I32(4, 42).str() + HeaderImage(2, 150, 548) +
          Image(548)
              .I32(0, 3)
              .I32(4, 42)
              .I32(8, 12)
              .I32(12, 43)
              .I32(16, 2)
              .I32(20, 20240131)
              .I32(24, 14050000)
              .I32(28, 20240130)
              .I32(32, 9000000)
              .Text(36, "path")
              .Text(292, "Resources")
              .str() +
          HeaderImage(2, 51, 12) + Image(12).I32(0, 3).I32(4, 42).I32(8, 5).str() +
          HeaderImage(2, 151, 272) +
          Image(272).I32(0, 3).I32(4, 42).I32(8, 20240201).I32(12, 9300000).Text(16, "end").str());
  BlockReader reader(writer.Body());
  NMB header;
  SWRM readWaits;
  ASSERT_TRUE(reader.Read(header));
  ASSERT_TRUE(reader.Read(header, readWaits));
  EXPECT_EQ(readWaits, waits);
  ReplyBlock block;
  ASSERT_TRUE(reader.Read(header));
  ASSERT_TRUE(reader.ReadReplyBlock(header, block));
  EXPECT_EQ(std::get<SWRB>(block), reason);
  SNTM readNext;
  ASSERT_TRUE(reader.Read(header));
  ASSERT_TRUE(reader.Read(header, readNext));
  EXPECT_EQ(readNext, next);
  ASSERT_TRUE(reader.Read(header));
  ASSERT_TRUE(reader.ReadReplyBlock(header, block));
  EXPECT_EQ(std::get<SNTRB>(block), time);

  // Headers declaring 547 and 271, one byte under each fixed size, are refused on their length.
  const std::string wrongReason = HeaderImage(2, 150, 547) + std::string(548, '\0');
  BlockReader badReason(wrongReason);
  EXPECT_EQ(ReplyBlockFailure(badReason), text::kInvalidNMBLenForSWRB);
  const std::string wrongTime = HeaderImage(2, 151, 271) + std::string(272, '\0');
  BlockReader badTime(wrongTime);
  EXPECT_EQ(ReplyBlockFailure(badTime), text::kInvalidNMBLenForSNTRB);
}

}  // namespace
}  // namespace selvane::protocol
