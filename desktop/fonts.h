#pragma once
// The two named fonts of the windows, with a stand-in where the system lacks
// them (Linux rarely has either).
#include <QFont>

namespace quillbay {

// "Arial"; the system's sans-serif face where Arial is missing.
QFont arial_font(int points, bool bold = false);
// "Consolas"; the system's monospace face where Consolas is missing.
QFont consolas_font(int points);

}  // namespace quillbay
