/*
 * Reads and writes XML documents that hold one element per line. ReadDocumentLines cleans each
 * line, checks the declaration and passes every other element to a callback. DocumentRoot and
 * CountedIdList use the opened and closed flags of a DocumentSection to enforce the order of
 * elements, throwing SelvaneError with the codes their caller supplies. ReadAttributes turns a
 * refused attribute into a throw. DocumentWriter collects attributes in a buffer that the next
 * Open or Empty writes out and clears, so a line's Attribute calls must come before its element.
 */
#include "model/document.h"

#include <limits>

#include "common/text_routines.h"

namespace selvane {
namespace {

// Passed as both limit arguments of SplitElement and SplitAttributes: the largest value a size_t
// can hold.
constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\"?>";

}  // namespace

bool ReadDocumentLines(std::istream& in, const DeclarationCodes& codes,
                       const std::function<void(const DocumentElement&)>& onElement) {
  bool declared = false;
  std::string line;
  while (std::getline(in, line)) {
    // Removes the CR of a CR LF ending, which DocumentWriter always writes, so that such files
    // parse like LF-only files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string text = TrimLeadingBlanks(line);
    if (text.empty()) continue;
    const Element element = SplitElement(text, kUnlimited, kUnlimited);
    // Comment lines such as the one Begin writes are skipped, even before the declaration.
    if (element.name.starts_with("!--")) continue;
    if (element.name == "?xml") {
      // Only a second declaration fails; the first one just sets the flag.
      if (declared) throw SelvaneError(codes.secondDeclaration);
      declared = true;
      continue;
    }
    // Any element before the declaration throws. A file holding only blanks and comments reaches
    // the end without throwing and returns false.
    if (!declared) throw SelvaneError(codes.beforeDeclaration);
    DocumentElement parsed;
    parsed.closing = element.name.starts_with('/');
    // "</Tag>" yields closing true with the name "Tag".
    parsed.name = parsed.closing ? element.name.substr(1) : element.name;
    // An empty element without attributes ("<Tag/>") keeps its "/" on the name.
    if (parsed.name.ends_with('/')) parsed.name.pop_back();
    parsed.attributes = element.attributes;
    onElement(parsed);
  }
  return declared;
}

void ReadAttributes(
    std::string_view attributes, const char* failureCode,
    const std::function<bool(const std::string&, const std::string&)>& onAttribute) {
  for (const Attribute& attribute : SplitAttributes(attributes, kUnlimited, kUnlimited)) {
    // Stops at the first refused pair, so the callback has already seen the pairs before it.
    if (!onAttribute(attribute.name, attribute.value)) throw SelvaneError(failureCode);
  }
}

void DocumentSection::Open(const char* second) {
  // Opening twice throws. Opening again after a close also throws, because opened_ stays true.
  if (opened_) throw SelvaneError(second);
  opened_ = true;
}

void DocumentSection::Close(const char* withoutOpen) {
  // Close needs a prior Open; it does not check closed_.
  if (!opened_) throw SelvaneError(withoutOpen);
  closed_ = true;
}

void DocumentSection::CheckInside(const char* before, const char* after) const {
  if (!opened_) throw SelvaneError(before);
  if (closed_) throw SelvaneError(after);
}

bool DocumentRoot::Read(
    const DocumentElement& e,
    const std::function<bool(const std::string&, const std::string&)>& onAttribute) {
  if (e.name != name_) {
    // Every non-root element must fall between the root's opening and closing tags; the caller
    // handles the element itself.
    section_.CheckInside(codes_.before, codes_.after);
    return false;
  }
  if (e.closing) {
    // Any attributes on the closing tag are ignored.
    section_.Close(codes_.closeWithoutOpen);
  } else {
    section_.Open(codes_.second);
    ReadAttributes(e.attributes, codes_.badAttributes, onAttribute);
  }
  return true;
}

void CountedIdList::Open(std::string_view attributes) {
  section_.Open(codes_.second);
  ReadAttributes(attributes, codes_.badCount,
                 [&](const std::string& name, const std::string& value) {
                   // Only "Count" is accepted, and it must parse to a value of 0 or more. If the
                   // attribute is absent, count_ keeps its initial 0.
                   return name == kListCount && ParseInt32(value, count_) && count_ >= 0;
                 });
}

void CountedIdList::Close() { section_.Close(codes_.closeWithoutOpen); }

int32_t CountedIdList::ReadEntry(std::string_view attributes,
                                 const std::function<bool(int32_t)>& listed) {
  section_.CheckInside(codes_.entryBefore, codes_.entryAfter);
  int32_t id = 0;
  ReadAttributes(attributes, codes_.badEntry,
                 [&](const std::string& name, const std::string& value) {
                   // The id must be "Id", greater than 0 and not yet reported by `listed`. This
                   // object keeps no ids itself; duplicates are tracked by the caller.
                   return name == kListId && ParseInt32(value, id) && id > 0 && !listed(id);
                 });
  // No Id attribute leaves id at 0, which is refused here.
  if (id == 0) throw SelvaneError(codes_.badEntry);
  // Extra or missing entries do not throw; they only make Complete false. For example, Count="2"
  // followed by three entries leaves entries_ at 3.
  ++entries_;
  return id;
}

bool ReadItem(TOVNConfigData& item, std::string_view text, bool freeText) {
  const bool ok = freeText ? item.ReadStoredText(XmlDecode(text)) : item.ReadStoredText(text);
  // Commit runs only after the item has accepted the text.
  if (ok) item.Commit();
  return ok;
}

bool ReadDocumentItem(std::span<const DocumentItem> rows, std::string_view name,
                      std::string_view value) {
  for (const DocumentItem& row : rows) {
    // The first row with the matching name wins.
    if (row.name == name) return ReadItem(*row.item, value, row.freeText);
  }
  return false;
}

void DocumentWriter::Begin(std::string_view comment) {
  out_ << kDeclaration << "\r\n<!-- " << comment << " -->\r\n";
}

void DocumentWriter::Open(std::string_view name, int32_t indent) { Element(name, indent, ">"); }

void DocumentWriter::Empty(std::string_view name, int32_t indent) { Element(name, indent, "/>"); }

void DocumentWriter::Close(std::string_view name, int32_t indent) {
  // Pending attributes are neither written nor cleared, so they carry over to the next Open or
  // Empty.
  out_ << std::string(static_cast<std::size_t>(indent), ' ') << "</" << name << ">\r\n";
}

DocumentWriter& DocumentWriter::Attribute(std::string_view name, std::string_view value) {
  attributes_ += ' ';
  attributes_ += name;
  attributes_ += "=\"";
  // The value is written as given; only Item entity-encodes, and only for free texts.
  attributes_ += value;
  attributes_ += '"';
  return *this;
}

DocumentWriter& DocumentWriter::Attribute(std::string_view name, int64_t value) {
  return Attribute(name, std::to_string(value));
}

DocumentWriter& DocumentWriter::Item(std::string_view name, const TOVNConfigData& item,
                                     bool freeText) {
  const std::string text = item.StoredText();
  return Attribute(name, freeText ? XmlEncode(text) : text);
}

void DocumentWriter::Finish() {
  // Flushing first surfaces write errors still in the buffer before the state check.
  out_.flush();
  if (!out_) throw SelvaneError("Document Write Failed");
}

void DocumentWriter::Element(std::string_view name, int32_t indent, std::string_view end) {
  out_ << std::string(static_cast<std::size_t>(indent), ' ') << '<' << name << attributes_ << end
       << "\r\n";
  // Clearing makes each Attribute apply to exactly one element.
  attributes_.clear();
}

}  // namespace selvane
