#include "gui/masked_field.h"

#include <QApplication>
#include <QProxyStyle>

namespace selvane::gui {
namespace {

// Draws like the application's style, but masks password fields with "#".
class HashMaskStyle : public QProxyStyle {
 public:
  HashMaskStyle() : QProxyStyle(QApplication::style()->name()) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '#';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

QLineEdit* NewMaskedField(int maxLength) {
  auto* field = new QLineEdit;
  auto* style = new HashMaskStyle;
  style->setParent(field);  // freed with the field
  field->setStyle(style);
  field->setEchoMode(QLineEdit::Password);
  field->setMaxLength(maxLength);
  return field;
}

}  // namespace selvane::gui
