#pragma once
// Reading and writing the one-element-per-line XML documents in which every record is stored.
// The reader walks the lines, checks the XML declaration and hands each element to the
// record's own parser; a record reports a failure by throwing SelvaneError with its short
// detail code (for example "PTDG2"), which the record's LoadFromStream turns into its result.
// The helpers keep no state between documents; safe from any thread.

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/xml_line.h"
#include "items/config_data.h"

namespace selvane {

// One element line of a document.
struct DocumentElement {
  std::string name;  // without the "/" of a closing tag
  bool closing = false;
  std::string attributes;
};

// The detail codes of the two declaration failures of one document kind.
struct DeclarationCodes {
  const char* secondDeclaration;  // a second "?xml" line
  const char* beforeDeclaration;  // an element before the declaration
};

// Reads `in` line by line: drops leading blanks and a trailing CR, skips empty lines and
// comments, checks the declaration, and calls `onElement` for every other element. Returns
// whether a declaration was seen. Throws SelvaneError with a detail code on failure; lines are
// read whole, however long.
bool ReadDocumentLines(std::istream& in, const DeclarationCodes& codes,
                       const std::function<void(const DocumentElement&)>& onElement);

// Calls `onAttribute` (name, value with its quotes removed, not entity-decoded) for every
// attribute pair; throws SelvaneError(`failureCode`) when it returns false.
void ReadAttributes(std::string_view attributes, const char* failureCode,
                    const std::function<bool(const std::string&, const std::string&)>& onAttribute);

// Reads a value into an item and commits it; false when the item refuses the text. Free texts
// are entity-decoded first.
bool ReadItem(TOVNConfigData& item, std::string_view text, bool freeText = false);

// One attribute of an element that is read straight into an item.
struct DocumentItem {
  std::string_view name;
  TOVNConfigData* item;
  bool freeText = false;
};

// Reads `value` into the item of the row named `name`, as ReadItem does; false when no row has
// that name or the item refuses the text.
bool ReadDocumentItem(std::span<const DocumentItem> rows, std::string_view name,
                      std::string_view value);

// An element that opens once and closes once, with lines inside it; an element that stands
// alone uses Open only. Each check throws SelvaneError with the detail code it is given.
class DocumentSection {
 public:
  void Open(const char* second);
  // A second closing tag closes nothing more and is let pass.
  void Close(const char* withoutOpen);
  void CheckInside(const char* before, const char* after) const;
  bool Opened() const { return opened_; }
  bool Closed() const { return closed_; }
  bool Complete() const { return opened_ && closed_; }

 private:
  bool opened_ = false;
  bool closed_ = false;
};

// The root element of a document, around every other element.
class DocumentRoot {
 public:
  // The detail codes of its failures.
  struct Codes {
    const char* closeWithoutOpen;
    const char* second;
    const char* badAttributes;  // `onAttribute` refused one
    const char* before;         // another element before the root opens
    const char* after;          // another element after it closes
  };

  DocumentRoot(std::string_view name, const Codes& codes) : name_(name), codes_(codes) {}

  // When `e` is the root element, opens it (reading its attributes with `onAttribute`) or closes
  // it, and returns true. Any other element must stand inside the root; false then.
  bool Read(const DocumentElement& e,
            const std::function<bool(const std::string&, const std::string&)>& onAttribute);
  bool Complete() const { return section_.Complete(); }

 private:
  std::string_view name_;
  Codes codes_;
  DocumentSection section_;
};

// The attribute names of a counted id list.
inline constexpr std::string_view kListCount = "Count";
inline constexpr std::string_view kListId = "Id";

// A list of ids that says how many it holds: `<List Count="n">`, n entries `<Entry Id=".."/>`,
// then `</List>`. A missing count is a count of 0.
class CountedIdList {
 public:
  // The detail codes of its failures.
  struct Codes {
    const char* closeWithoutOpen;
    const char* second;
    const char* badCount;     // an attribute other than a count of 0 or more
    const char* entryBefore;  // an entry before the list opens
    const char* entryAfter;   // an entry after it closes
    const char* badEntry;     // an entry without a positive id of its own
  };

  explicit CountedIdList(const Codes& codes) : codes_(codes) {}

  void Open(std::string_view attributes);
  void Close();
  // The id of one entry; `listed` tells whether an id is in the list already.
  int32_t ReadEntry(std::string_view attributes, const std::function<bool(int32_t)>& listed);
  // Opened, closed, and holding as many entries as it counts.
  bool Complete() const { return section_.Complete() && entries_ == count_; }

 private:
  Codes codes_;
  DocumentSection section_;
  int32_t count_ = 0;
  int32_t entries_ = 0;
};

// Builds and writes document lines; each line ends with CR LF.
class DocumentWriter {
 public:
  explicit DocumentWriter(std::ostream& out) : out_(out) {}

  // The XML declaration and a one-line comment.
  void Begin(std::string_view comment);
  // `indent` blanks, "<" + name, the attributes added so far, then ">" (or "/>" when empty).
  void Open(std::string_view name, int32_t indent = 0);
  void Empty(std::string_view name, int32_t indent);
  void Close(std::string_view name, int32_t indent = 0);
  // Adds name="value" to the next element.
  DocumentWriter& Attribute(std::string_view name, std::string_view value);
  DocumentWriter& Attribute(std::string_view name, int64_t value);
  // An item's stored text; free texts are entity-encoded.
  DocumentWriter& Item(std::string_view name, const TOVNConfigData& item, bool freeText = false);
  // Throws SelvaneError when the stream failed.
  void Finish();

 private:
  void Element(std::string_view name, int32_t indent, std::string_view end);

  std::ostream& out_;
  std::string attributes_;
};

}  // namespace selvane
