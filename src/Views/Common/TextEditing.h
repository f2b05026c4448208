#pragma once
// Text editing comes first: the clipboard commands serve the text being
// edited before the clip browser, and clip commands do nothing while the user
// types.
//
// "Text being edited" means: the application has an active window, it has a
// focus widget, and that widget is a line edit (also the one inside a spin
// box or an editable combo box) or a multi-line text edit, read-only or not.
//
// GUI thread only.
class QWidget;

namespace frondel::TextEditing {

// The widget whose text is being edited, or nullptr.
QWidget *focusedTextWidget();
inline bool isEditingText() { return focusedTextWidget() != nullptr; }

// Whether `widget` is one of the text controls named above.
bool isTextWidget(const QWidget *widget);

// Sends the standard action to `widget` (a text widget); false when the
// widget has no such action.
bool cut(QWidget *widget);
bool copy(QWidget *widget);
bool paste(QWidget *widget);
bool selectAll(QWidget *widget);

} // namespace frondel::TextEditing
