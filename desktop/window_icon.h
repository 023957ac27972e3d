#pragma once
// The window icon, decoded from the embedded ICO data.
class QByteArray;
class QImage;

namespace quillbay {

// Decodes the first image of an ICO file. Qt's ICO plugin is used when it is
// installed; otherwise our own reader handles the uncompressed 32-bit bitmap
// we embed. A null image when neither can read the data.
QImage decode_ico(const QByteArray& ico);

// The reader used when Qt has no ICO plugin; reads only uncompressed 32-bit
// bitmaps with alpha, which is what scripts/gen_icon.py writes.
QImage decode_ico_bitmap(const QByteArray& ico);

// ICON_BASE64 decoded; a null image when anything on the way fails.
QImage embedded_icon_image();

}  // namespace quillbay
