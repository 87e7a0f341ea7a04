#pragma once
// Password fields that show "#" for every character typed, whatever the platform's style.

#include <QLineEdit>

namespace selvane::gui {

// A new line edit in password mode with at most `maxLength` characters, masked with "#".
// The caller owns it (or gives it a parent).
QLineEdit* NewMaskedField(int maxLength);

}  // namespace selvane::gui
