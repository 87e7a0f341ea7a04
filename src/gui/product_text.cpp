/*
 * Converts between 8-bit std::string data and QString using Latin-1 in both directions; the
 * paragraph variant also turns each CR LF pair into a single LF.
 */
#include "gui/product_text.h"

namespace selvane::gui {

QString ToQText(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQText(const QString& text) { return text.toLatin1().toStdString(); }

QString ToQParagraphs(std::string_view text) {
  QString paragraphs = ToQText(text);
  paragraphs.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return paragraphs;
}

}  // namespace selvane::gui
