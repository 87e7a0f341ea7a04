#pragma once
// Conversions between the system's 8-bit texts (Latin-1) and Qt's texts. Pure functions.

#include <QString>
#include <string>
#include <string_view>

namespace selvane::gui {

QString ToQText(std::string_view text);
// Characters outside Latin-1 become "?".
std::string FromQText(const QString& text);
// An 8-bit text with CR LF line breaks, as Qt shows it (LF only).
QString ToQParagraphs(std::string_view text);

}  // namespace selvane::gui
