/*
 * Builds the expected data that the protocol tests compare against. Image writes little-endian
 * integers, single bytes and length-prefixed texts at given offsets, and can append a variable
 * part whose size it records in the fixed part. HeaderImage and SameBytes build and compare such
 * byte strings. LargestSamples pairs each block, filled with extreme numbers and long texts, with
 * a call that writes it, a check that reads it back and its expected image, so writer and reader
 * checks share one table.
 */
#include "sample_blocks.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace selvane::protocol::samples {

namespace {

// Reads a block that comes without a block header.
template <typename Block>
std::function<bool(BlockReader&)> Reads(Block block) {
  // The block is captured by value, and the block read must compare equal to it, so any field lost
  // or changed in reading fails the check.
  return [block](BlockReader& reader) {
    Block read;
    return reader.Read(read) && read == block;
  };
}

// Reads a block header equal to `header`, then the block it announces.
template <typename Block>
std::function<bool(BlockReader&)> ReadsAfter(NMB header, Block block) {
  // Reading and comparing the header first pins kind, target and fixed length. The block is then
  // read with that header passed in, and the && chain stops at the first failure.
  return [header, block](BlockReader& reader) {
    NMB read_header;
    Block read;
    return reader.Read(read_header) && read_header == header && reader.Read(read_header, read) &&
           read == block;
  };
}

// Writes with a writer call that cannot fail.
template <typename Write>
std::function<bool(BlockWriter&)> Always(Write write) {
  // Writes that return nothing are treated as successes, so they fit the same bool-returning shape
  // as writes that can refuse a text.
  return [write](BlockWriter& writer) {
    write(writer);
    return true;
  };
}

}  // namespace

Image& Image::I32(std::size_t offset, int32_t value) {
  // Converting to unsigned first keeps negative values well defined: -2 becomes 0xFFFFFFFE.
  const auto bits = static_cast<uint32_t>(value);
  // Stores the lowest byte first, so -2 is stored as FE FF FF FF. at() throws std::out_of_range
  // when an offset runs past the image instead of growing it, so a mistyped offset in an expected
  // image fails loudly.
  for (std::size_t i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<char>(bits >> (8 * i));
  return *this;
}

Image& Image::U16(std::size_t offset, uint16_t value) {
  // Low byte, then high byte, so 65534 is stored as FE FF.
  bytes_.at(offset) = static_cast<char>(value & 0xFF);
  bytes_.at(offset + 1) = static_cast<char>(value >> 8);
  return *this;
}

Image& Image::U8(std::size_t offset, uint8_t value) {
  bytes_.at(offset) = static_cast<char>(value);
  return *this;
}

Image& Image::Text(std::size_t offset, std::string_view text) {
  // A text field is one length byte followed by the characters. Bytes after the text within the
  // field keep whatever they held before.
  bytes_.at(offset) = static_cast<char>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) bytes_.at(offset + 1 + i) = text[i];
  return *this;
}

Image& Image::Variable(std::size_t length_offset, std::initializer_list<std::string_view> texts) {
  // Each text adds a length byte plus its characters, so {"HOST", "", "", "/b"} gives 5 + 1 + 1 +
  // 3 = 10 bytes.
  std::string part;
  for (std::string_view text : texts) {
    part += static_cast<char>(text.size());
    part += text;
  }
  // The size is written before the part is appended, so length_offset must already lie inside the
  // fixed bytes.
  I32(length_offset, static_cast<int32_t>(part.size()));
  // The part is appended at the current end, so the image must already have its full fixed length
  // when Variable is called.
  bytes_ += part;
  return *this;
}

::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  // The shared prefix is compared first, so the first differing offset is reported. A length
  // difference is only reported when every shared byte matches.
  const std::size_t common = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (actual[i] != expected[i]) {
      // Bytes are printed as 0 to 255 through uint8_t, since char may be signed.
      return ::testing::AssertionFailure()
             << "bytes differ at offset " << i << ": " << int{static_cast<uint8_t>(actual[i])}
             << " instead of " << int{static_cast<uint8_t>(expected[i])};
    }
  }
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << actual.size() << " bytes instead of " << expected.size();
  }
  return ::testing::AssertionSuccess();
}

std::string HeaderImage(uint16_t kind, uint16_t target, int32_t length) {
  // Kind and target are 16-bit values at 0 and 2, and the 32-bit length sits at 4.
  return Image(8).U16(0, kind).U16(2, target).I32(4, length);
}

std::string Filled(std::size_t length, char c) { return std::string(length, c); }

std::string AwkwardText(std::size_t length, char first) {
  static constexpr char kPattern[] = {'\0', '\x7F', '\x80', '\xFF', ' '};
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    // Positions 0, 6, 12 and so on carry `first`, and the five positions between them cycle
    // through kPattern. A length of 8 therefore gives first, the five pattern bytes, first, then
    // the first pattern byte again.
    text += i % 6 == 0 ? first : kPattern[i % 6 - 1];
  }
  return text;
}

MH RequestHeader(int32_t sequence, uint16_t kind, uint16_t target) {
  // Sets the fields the validity rules inspect to accepted values. The sequence is copied into
  // sequence_copy, the user name has 8 characters and the hash 32, and kind and target come from
  // the caller.
  MH header;
  header.sequence = sequence;
  header.sequence_copy = sequence;
  header.user_name = "Operator";
  header.password_hash = "0123456789ABCDEF0123456789ABCDEF";
  header.host_text = "LocalHost";
  header.computer_name = "WORKSTATION";
  header.logon_mode = 1;
  header.client_date = 20240105;
  header.client_time = 13450000;
  header.request_kind = kind;
  header.request_target = target;
  return header;
}

// Each sample is written and can be read back. Texts sit mostly at the longest lengths the writer
// accepts, and integers at INT_MIN, INT_MAX or negatives, so width and sign errors change the
// image.
std::vector<Sample> LargestSamples() {
  std::vector<Sample> samples;

  MH mh;
  // A negative sequence and top values for queue, kind and target make byte-order and sign
  // mistakes visible.
  mh.sequence = -123456789;
  mh.user_name = AwkwardText(16, 'u');
  mh.password_hash = "0123456789ABCDEF0123456789ABCDEF";
  mh.host_text = AwkwardText(30, 'h');
  mh.computer_name = AwkwardText(30, 'c');
  mh.logon_mode = 2;
  mh.queue_number = INT_MAX;
  mh.task_number = 87654321;
  mh.sequence_copy = mh.sequence;
  mh.client_date = 20241231;
  mh.client_time = 23595999;
  mh.request_kind = 5;
  mh.request_target = 32;
  // The offsets follow from the field widths. The user name field at 17 takes 17 bytes, one length
  // byte and 16 characters, so the hash starts at 34. Its 33 bytes put host text at 67, and 31
  // bytes each put the computer name at 98 and the integers at 129. Two 16-bit values at 153 and
  // 155 end the image at 157.
  samples.push_back({"MH", [mh](BlockWriter& w) { return w.Write(mh); }, Reads(mh),
                     Image(157)
                         .I32(0, mh.sequence)
                         .Text(4, "$$$VN$$$")
                         .Text(17, mh.user_name)
                         .Text(34, mh.password_hash)
                         .Text(67, mh.host_text)
                         .Text(98, mh.computer_name)
                         .I32(129, 2)
                         .I32(133, INT_MAX)
                         .I32(137, 87654321)
                         .I32(141, mh.sequence)
                         .I32(145, 20241231)
                         .I32(149, 23595999)
                         .U16(153, 5)
                         .U16(155, 32)});

  ResponseHeader response;
  response.sequence = INT_MAX;
  response.request_kind = 4;
  response.request_target = 65535;
  response.service_date = 20250101;
  response.service_time = 1020304;
  response.client_date = 19991231;
  response.client_time = 99;
  response.sequence_copy = INT_MAX;
  response.status_code = 0x12345678;
  response.status_text = AwkwardText(30, 's');
  // The response header keeps the sequence and marker at the MH places but puts kind and target
  // right after the marker, at 17 and 19. It ends with a 31-byte status text at 45: 45 + 31 = 76.
  samples.push_back({"response header", [response](BlockWriter& w) { return w.Write(response); },
                     Reads(response),
                     Image(76)
                         .I32(0, INT_MAX)
                         .Text(4, "$$$VN$$$")
                         .U16(17, 4)
                         .U16(19, 65535)
                         .I32(21, 20250101)
                         .I32(25, 1020304)
                         .I32(29, 19991231)
                         .I32(33, 99)
                         .I32(37, INT_MAX)
                         .I32(41, 0x12345678)
                         .Text(45, response.status_text)});

  // NMB writes just its header, even with a negative length, and reads back with no body.
  const NMB nmb{65535, 65534, -2};
  samples.push_back({"NMB", Always([nmb](BlockWriter& w) { w.Write(nmb); }), Reads(nmb),
                     HeaderImage(65535, 65534, -2)});

  const SRM srm{INT_MIN, INT_MAX};
  // 11 passed to Write becomes the target; kind 2 and the 8-byte length come from SRM.
  samples.push_back({"SRM", Always([srm](BlockWriter& w) { w.Write(11, srm); }),
                     ReadsAfter(NMB{2, 11, 8}, srm),
                     HeaderImage(2, 11, 8) + Image(8).I32(0, INT_MIN).I32(4, INT_MAX).str()});

  const URM urm{1, -2, 110};
  samples.push_back({"URM", Always([urm](BlockWriter& w) { w.Write(24, urm); }),
                     ReadsAfter(NMB{3, 24, 12}, urm),
                     HeaderImage(3, 24, 12) + Image(12).I32(0, 1).I32(4, -2).I32(8, 110).str()});

  const URIV uriv{INT_MIN, -1};
  // URIV has no header, so its image is the bare 8-byte body.
  samples.push_back({"URIV", Always([uriv](BlockWriter& w) { w.Write(uriv); }), Reads(uriv),
                     Image(8).I32(0, INT_MIN).I32(4, -1)});

  const URBV urbv{true, false};
  // True then false stores 1 and 0, so two swapped flags would show in the image.
  samples.push_back({"URBV", Always([urbv](BlockWriter& w) { w.Write(urbv); }), Reads(urbv),
                     Image(2).U8(0, 1).U8(1, 0)});

  // 255 characters fill each 256-byte field to its last byte.
  const URSV ursv{AwkwardText(255, 'o'), AwkwardText(255, 'n')};
  samples.push_back({"URSV", [ursv](BlockWriter& w) { return w.Write(ursv); }, Reads(ursv),
                     Image(512).Text(0, ursv.old_value).Text(256, ursv.new_value)});

  // URRV uses the URSV layout of two 256-byte text fields.
  const URRV urrv{{"T;F;2;1;0;0,0,0,0;", "F;T;15;7;127;255,255,255,255;"}};
  samples.push_back({"URRV", [urrv](BlockWriter& w) { return w.Write(urrv); }, Reads(urrv),
                     Image(512).Text(0, urrv.old_value).Text(256, urrv.new_value)});

  ATRB atrb;
  atrb.queue_number = 3;
  atrb.status = 2;
  atrb.priority = 9;
  atrb.trigger_date = 20991231;
  atrb.trigger_time = 23595999;
  atrb.repeating = true;
  atrb.repeat_units = 7;
  atrb.repeat_frequency = INT_MAX;
  atrb.repeat_from_start = true;
  atrb.client_type = 1;
  atrb.texts = {AwkwardText(30, 't'),
                AwkwardText(255, 'c'),
                AwkwardText(255, 'p'),
                AwkwardText(255, 'r'),
                "127",
                "255,255,255,255",
                AwkwardText(16, 'u'),
                AwkwardText(30, 'a')};
  // The header length 38 covers only the fixed part; the eight texts follow as the variable part,
  // whose size sits at 34. The booleans take one byte each, at 20 and 29, which moves the
  // following integers to odd offsets.
  samples.push_back(
      {"ATRB with ATVB", [atrb](BlockWriter& w) { return w.Write(atrb); },
       ReadsAfter(NMB{4, 30, 38}, atrb),
       HeaderImage(4, 30, 38) +
           Image(38)
               .I32(0, 3)
               .I32(4, 2)
               .I32(8, 9)
               .I32(12, 20991231)
               .I32(16, 23595999)
               .U8(20, 1)
               .I32(21, 7)
               .I32(25, INT_MAX)
               .U8(29, 1)
               .I32(30, 1)
               .Variable(34, {atrb.texts.title, atrb.texts.command, atrb.texts.parameters,
                              atrb.texts.trigger_path, "127", "255,255,255,255",
                              atrb.texts.submit_user, atrb.texts.submit_address})
               .str()});

  // The fields of ATRB at their places, then the run control.
  const ATCRB atcrb{atrb, 8640000, 10, 86400, Filled(255, '7')};
  // The first 34 bytes match ATRB. Three integers at 34, 38 and 42 then push the variable size to
  // 46 and the fixed part to 50, and `after` becomes a ninth text.
  samples.push_back(
      {"ATCRB with ATCVB", [atcrb](BlockWriter& w) { return w.Write(atcrb); },
       ReadsAfter(NMB{4, 33, 50}, atcrb),
       HeaderImage(4, 33, 50) +
           Image(50)
               .I32(0, 3)
               .I32(4, 2)
               .I32(8, 9)
               .I32(12, 20991231)
               .I32(16, 23595999)
               .U8(20, 1)
               .I32(21, 7)
               .I32(25, INT_MAX)
               .U8(29, 1)
               .I32(30, 1)
               .I32(34, 8640000)
               .I32(38, 10)
               .I32(42, 86400)
               .Variable(46, {atrb.texts.title, atrb.texts.command, atrb.texts.parameters,
                              atrb.texts.trigger_path, "127", "255,255,255,255",
                              atrb.texts.submit_user, atrb.texts.submit_address, atcrb.after})
               .str()});

  const AURB aurb{true, 'S', {AwkwardText(255, 'n'), AwkwardText(255, 't'), Filled(255, 'H')}};
  // A flag and a character at 0 and 1, then the variable size at 2, with all three texts at 255
  // characters.
  samples.push_back(
      {"AURB with AUVB", [aurb](BlockWriter& w) { return w.Write(aurb); },
       ReadsAfter(NMB{4, 32, 6}, aurb),
       HeaderImage(4, 32, 6) +
           Image(6)
               .U8(0, 1)
               .U8(1, 'S')
               .Variable(2, {aurb.texts.user_name, aurb.texts.user_title, aurb.texts.password_hash})
               .str()});

  const LRB lrb{INT_MAX, true, AwkwardText(16, 'u'), AwkwardText(30, 't'), "255,255,255,255", -7};
  // LRB holds its texts in fixed fields instead: user name in 17 bytes at 5, title in 31 at 22,
  // rights in 16 at 53, and an integer at 69 ending at 73.
  samples.push_back({"LRB", [lrb](BlockWriter& w) { return w.Write(lrb); },
                     ReadsAfter(NMB{1, 1, 73}, lrb),
                     HeaderImage(1, 1, 73) + Image(73)
                                                 .I32(0, INT_MAX)
                                                 .U8(4, 1)
                                                 .Text(5, lrb.user_name)
                                                 .Text(22, lrb.user_title)
                                                 .Text(53, "255,255,255,255")
                                                 .I32(69, -7)
                                                 .str()});

  SQMRB sqmrb;
  sqmrb.system_poll = 86400;
  sqmrb.default_queue_poll = 5;
  sqmrb.start_up_delay = 1800;
  sqmrb.queue_count = 99;
  sqmrb.max_queues = 100;
  sqmrb.max_tasks_per_queue = 9999;
  sqmrb.max_running = 20;
  sqmrb.max_users = 500;
  sqmrb.ip_security = true;
  // The flags alternate true and false so that any two swapped flags change the image.
  sqmrb.log_security = false;
  sqmrb.log_exceptions = true;
  sqmrb.log_core_audit = false;
  sqmrb.log_user_audit = true;
  sqmrb.log_task_audit = false;
  sqmrb.log_http_audit = true;
  sqmrb.log_http_trace = false;
  sqmrb.log_bts_audit = true;
  sqmrb.purge_tasks = false;
  sqmrb.purge_tasks_auto = true;
  sqmrb.purge_on_task_end = false;
  sqmrb.purge_time_of_day = 23595999;
  sqmrb.last_purge_date = 20240229;
  sqmrb.purge_archive = true;
  sqmrb.purge_keep_basis = false;
  sqmrb.purge_keep_abort = 999;
  sqmrb.purge_keep_cancel = 998;
  sqmrb.purge_keep_done = 997;
  sqmrb.purge_keep_failed = 996;
  sqmrb.backup_on_start = true;
  sqmrb.backup_cycle = 10;
  sqmrb.version = INT_MIN;
  sqmrb.texts = {AwkwardText(255, 'm'), AwkwardText(255, 'd'), AwkwardText(255, 'b')};
  // The image sets no byte at 33 or at 76 to 80, so those keep the bytes Image(89) started with.
  // The second text of the variable part is the empty text the writer inserts, not a field of
  // sqmrb.texts.
  samples.push_back({"SQMRB with SMVB", [sqmrb](BlockWriter& w) { return w.Write(sqmrb); },
                     ReadsAfter(NMB{2, 110, 89}, sqmrb),
                     HeaderImage(2, 110, 89) + Image(89)
                                                   .I32(0, 86400)
                                                   .I32(4, 5)
                                                   .I32(8, 1800)
                                                   .I32(12, 99)
                                                   .I32(16, 100)
                                                   .I32(20, 9999)
                                                   .I32(24, 20)
                                                   .I32(28, 500)
                                                   .U8(32, 1)
                                                   .U8(34, 0)
                                                   .U8(35, 1)
                                                   .U8(36, 0)
                                                   .U8(37, 1)
                                                   .U8(38, 0)
                                                   .U8(39, 1)
                                                   .U8(40, 0)
                                                   .U8(41, 1)
                                                   .U8(42, 0)
                                                   .U8(43, 1)
                                                   .U8(44, 0)
                                                   .I32(45, 23595999)
                                                   .I32(49, 20240229)
                                                   .U8(53, 1)
                                                   .U8(54, 0)
                                                   .I32(55, 999)
                                                   .I32(59, 998)
                                                   .I32(63, 997)
                                                   .I32(67, 996)
                                                   .U8(71, 1)
                                                   .I32(72, 10)
                                                   .I32(81, INT_MIN)
                                                   .Variable(85, {sqmrb.texts.computer_name, "",
                                                                  sqmrb.texts.default_task_folder,
                                                                  sqmrb.texts.backup_folder})
                                                   .str()});

  // Write(112, ...) makes 112 the target. The flag at 12 moves the next integer to 13 and the
  // variable size to 17.
  const SQRB sqrb{INT_MAX, 3, 86400, true, -5, {AwkwardText(30, 'q'), AwkwardText(255, 'f')}};
  samples.push_back(
      {"SQRB with SQVB", [sqrb](BlockWriter& w) { return w.Write(112, sqrb); },
       ReadsAfter(NMB{2, 112, 21}, sqrb),
       HeaderImage(2, 112, 21) + Image(21)
                                     .I32(0, INT_MAX)
                                     .I32(4, 3)
                                     .I32(8, 86400)
                                     .U8(12, 1)
                                     .I32(13, -5)
                                     .Variable(17, {sqrb.texts.title, sqrb.texts.task_folder})
                                     .str()});

  STRB strb;
  strb.task_number = 99999999;
  strb.status = 6;
  strb.priority = 1;
  strb.scheduled_date = 20240101;
  strb.scheduled_time = 1000000;
  strb.trigger_date = 20240102;
  strb.trigger_time = 2000000;
  strb.repeating = true;
  strb.repeat_units = 6;
  strb.repeat_frequency = 12;
  strb.repeat_from_start = false;
  strb.submit_date = 20231231;
  strb.submit_time = 23000000;
  strb.run_queue_number = 7;
  strb.orig_task_number = 99999998;
  strb.run_number = 42;
  strb.run_begin_date = 20240103;
  strb.run_begin_time = 3000000;
  strb.run_end_date = 20240104;
  strb.run_end_time = 4000000;
  strb.run_status = 7;
  strb.client_type = 1;
  strb.version = INT_MAX;
  strb.texts.title = AwkwardText(30, 't');
  strb.texts.command = AwkwardText(255, 'c');
  strb.texts.parameters = AwkwardText(255, 'p');
  strb.texts.trigger_path = AwkwardText(255, 'r');
  strb.texts.week_mask = "254";
  strb.texts.month_mask = "255,255,255,254";
  strb.texts.submit_user = AwkwardText(16, 'u');
  strb.texts.submit_address = AwkwardText(30, 'a');
  strb.texts.run_host = AwkwardText(255, 'h');
  // Nine texts follow a 90-byte fixed part, with the week and month masks between the trigger path
  // and the submitting user.
  samples.push_back({"STRB with STVB", [strb](BlockWriter& w) { return w.Write(strb); },
                     ReadsAfter(NMB{2, 113, 90}, strb),
                     HeaderImage(2, 113, 90) +
                         Image(90)
                             .I32(0, 99999999)
                             .I32(4, 6)
                             .I32(8, 1)
                             .I32(12, 20240101)
                             .I32(16, 1000000)
                             .I32(20, 20240102)
                             .I32(24, 2000000)
                             .U8(28, 1)
                             .I32(29, 6)
                             .I32(33, 12)
                             .U8(37, 0)
                             .I32(38, 20231231)
                             .I32(42, 23000000)
                             .I32(46, 7)
                             .I32(50, 99999998)
                             .I32(54, 42)
                             .I32(58, 20240103)
                             .I32(62, 3000000)
                             .I32(66, 20240104)
                             .I32(70, 4000000)
                             .I32(74, 7)
                             .I32(78, 1)
                             .I32(82, INT_MAX)
                             .Variable(86, {strb.texts.title, strb.texts.command,
                                            strb.texts.parameters, strb.texts.trigger_path, "254",
                                            "255,255,255,254", strb.texts.submit_user,
                                            strb.texts.submit_address, strb.texts.run_host})
                             .str()});

  const SCLRB sclrb{INT_MIN, {AwkwardText(255, 'x')}};
  // The image sets nothing at bytes 4 to 7 of the fixed part; the variable size sits at 8.
  samples.push_back({"SCLRB with SCLVB", [sclrb](BlockWriter& w) { return w.Write(sclrb); },
                     ReadsAfter(NMB{2, 114, 12}, sclrb),
                     HeaderImage(2, 114, 12) +
                         Image(12).I32(0, INT_MIN).Variable(8, {sclrb.texts.file_name}).str()});

  const SURB surb{
      INT_MAX,
      true,
      false,
      -3,
      {AwkwardText(255, 'n'), AwkwardText(255, 't'), AwkwardText(255, 'h'), AwkwardText(255, 'r')}};
  // Two flags at 4 and 5, an integer at 6 and the variable size at 10 make the 14-byte fixed part.
  samples.push_back({"SURB with SUVB", [surb](BlockWriter& w) { return w.Write(surb); },
                     ReadsAfter(NMB{2, 116, 14}, surb),
                     HeaderImage(2, 116, 14) +
                         Image(14)
                             .I32(0, INT_MAX)
                             .U8(4, 1)
                             .U8(5, 0)
                             .I32(6, -3)
                             .Variable(10, {surb.texts.user_name, surb.texts.user_title,
                                            surb.texts.password_hash, surb.texts.rights_text})
                             .str()});

  const SQTRB sqtrb{INT_MIN, true};
  // SQTRB has no texts, so its write is wrapped as one that cannot fail.
  samples.push_back({"SQTRB", Always([sqtrb](BlockWriter& w) { w.Write(sqtrb); }),
                     ReadsAfter(NMB{2, 117, 5}, sqtrb),
                     HeaderImage(2, 117, 5) + Image(5).I32(0, INT_MIN).U8(4, 1).str()});

  const STCRB stcrb{INT_MAX, INT_MIN, 8640000, 10, 86400, 9, 20261213, 23595999, Filled(255, '1')};
  // Eight integers, then the variable size at 32, followed by one 255-character text.
  samples.push_back({"STCRB with STCVB", [stcrb](BlockWriter& w) { return w.Write(stcrb); },
                     ReadsAfter(NMB{2, 126, 36}, stcrb),
                     HeaderImage(2, 126, 36) + Image(36)
                                                   .I32(0, INT_MAX)
                                                   .I32(4, INT_MIN)
                                                   .I32(8, 8640000)
                                                   .I32(12, 10)
                                                   .I32(16, 86400)
                                                   .I32(20, 9)
                                                   .I32(24, 20261213)
                                                   .I32(28, 23595999)
                                                   .Variable(32, {stcrb.after})
                                                   .str()});

  const SCSRB scsrb{true, 20261213, 20105400, std::string(255, 'c')};
  // The cause is a fixed text field rather than a variable part: 9 + 1 + 255 = 265 bytes.
  samples.push_back(
      {"SCSRB", Always([scsrb](BlockWriter& w) { w.Write(scsrb); }),
       ReadsAfter(NMB{2, 115, 265}, scsrb),
       HeaderImage(2, 115, 265) +
           Image(265).U8(0, 1).I32(1, 20261213).I32(5, 20105400).Text(9, scsrb.cause).str()});

  const SARB sarb{-1, INT_MIN};
  samples.push_back({"SARB", Always([sarb](BlockWriter& w) { w.Write(2013, sarb); }),
                     ReadsAfter(NMB{2, 2013, 8}, sarb),
                     HeaderImage(2, 2013, 8) + Image(8).I32(0, -1).I32(4, INT_MIN).str()});

  const UARB uarb{INT_MAX, 112};
  samples.push_back({"UARB", Always([uarb](BlockWriter& w) { w.Write(1024, uarb); }),
                     ReadsAfter(NMB{3, 1024, 8}, uarb),
                     HeaderImage(3, 1024, 8) + Image(8).I32(0, INT_MAX).I32(4, 112).str()});

  const URRB urrb{INT_MIN, -1, AwkwardText(255, 'w')};
  // 264 bytes are two integers followed by a 256-byte reason field.
  samples.push_back({"URRB", [urrb](BlockWriter& w) { return w.Write(105, urrb); },
                     ReadsAfter(NMB{3, 105, 264}, urrb),
                     HeaderImage(3, 105, 264) +
                         Image(264).I32(0, INT_MIN).I32(4, -1).Text(8, urrb.reason).str()});

  const ANARB anarb{0, INT_MAX};
  samples.push_back({"ANARB", Always([anarb](BlockWriter& w) { w.Write(1031, anarb); }),
                     ReadsAfter(NMB{4, 1031, 8}, anarb),
                     HeaderImage(4, 1031, 8) + Image(8).I32(0, 0).I32(4, INT_MAX).str()});

  const ANRRB anrrb{-9, AwkwardText(255, 'y')};
  // 260 bytes are one integer followed by a 256-byte reason field.
  samples.push_back({"ANRRB", [anrrb](BlockWriter& w) { return w.Write(130, anrrb); },
                     ReadsAfter(NMB{4, 130, 260}, anrrb),
                     HeaderImage(4, 130, 260) + Image(260).I32(0, -9).Text(4, anrrb.reason).str()});

  return samples;
}

}  // namespace selvane::protocol::samples
