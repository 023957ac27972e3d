#pragma once

namespace quillbay {

// Standard Base64 of a one-image ICO file (32 x 32, 32-bit BGRA with alpha,
// uncompressed bitmap). Redraw it with scripts/gen_icon.py.
extern const char ICON_BASE64[];

}  // namespace quillbay
