#pragma once
// Window pieces the windows programs share: the heading panel, the about box's lines, buttons
// and button rows, running a dialog while its owner is hidden, and opening a web page. One
// thread.

#include <QString>
#include <initializer_list>

class QBoxLayout;
class QDialog;
class QPushButton;
class QWidget;

namespace selvane::gui {

// Adds the about box's lines to `layout`: the system's name in bold, the program's version
// (the build's) and the maker.
void AddProductLines(QBoxLayout& layout, const QString& product);
// Adds the heading panel (a bold heading line and a hint below it) to `layout`.
void AddHeading(QBoxLayout& layout, const QString& heading, const QString& hint);
// A push button with its object name.
QPushButton* NewButton(const char* text, const char* name);
// A row of buttons, right-aligned, added to `layout`.
void AddButtonRow(QBoxLayout& layout, std::initializer_list<QPushButton*> buttons);

// Hides `owner`, runs `dialog` modally through the current Interaction, shows `owner` again;
// returns the dialog's result.
int RunHidden(QWidget& owner, QDialog& dialog);

// Opens `url` in the desktop's browser; a failure is shown in a message box titled `title`.
void OpenWebPage(QWidget* parent, const QString& url, const QString& title);

}  // namespace selvane::gui
