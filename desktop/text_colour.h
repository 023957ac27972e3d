#pragma once
// Text colours by name ("gray", "green", "red"), as the window gives them.
class QWidget;

namespace quillbay {

void set_text_colour(QWidget* widget, const char* name);

}  // namespace quillbay
