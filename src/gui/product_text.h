#pragma once
// Conversions between the product's 8-bit texts (Latin-1 here) and Qt's texts. Pure functions.

#include <QString>
#include <string>
#include <string_view>

namespace selvane::gui {

QString ToQText(std::string_view text);
// Characters outside Latin-1 become "?".
std::string FromQText(const QString& text);
// A product text with CR LF line breaks, as Qt shows it (LF only).
QString ToQParagraphs(std::string_view text);

}  // namespace selvane::gui
