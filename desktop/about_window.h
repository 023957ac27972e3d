#pragma once
// The About and usage window.
#include <QPoint>
#include <QSize>

class QDialog;
class QWidget;

namespace quillbay {

inline constexpr int ABOUT_WIDTH = 650;
inline constexpr int ABOUT_HEIGHT = 550;

// Top-left corner that centres the window on a screen of this size.
QPoint about_window_position(QSize screen);

// Builds and shows the window over owner and returns at once. It is modal
// for owner (which takes no input while it is open), has no task-bar entry
// of its own, and deletes itself when closed.
QDialog* open_about_window(QWidget* owner);

}  // namespace quillbay
