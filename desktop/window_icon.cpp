/*
 * Turns the embedded base64 text into the window icon. The text is base64-decoded strictly, then
 * read by Qt's ICO reader, and, failing that, by a small reader for one uncompressed 32-bit
 * bitmap. Every failure along the way yields a null QImage rather than an error.
 */
#include "desktop/window_icon.h"

#include <QByteArray>
#include <QImage>
#include <cstdint>

#include "desktop/icon_data.h"

namespace quillbay {
namespace {

// Reads little-endian, as ICO and BMP headers store numbers: bytes at+3 down to at are shifted in,
// so the bytes 01 00 00 00 read as 1.
std::uint32_t read_u32(const QByteArray& bytes, qsizetype at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

std::uint16_t read_u16(const QByteArray& bytes, qsizetype at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

}  // namespace

QImage decode_ico_bitmap(const QByteArray& ico) {
    constexpr qsizetype directory_size = 6;
    constexpr qsizetype entry_size = 16;
    constexpr qsizetype info_header_size = 40;
    if (ico.size() < directory_size + entry_size) return {};
    // Reserved must be 0 and the type 1 (an icon), and at least one image must be listed; only the
    // first entry is read.
    if (read_u16(ico, 0) != 0 || read_u16(ico, 2) != 1 || read_u16(ico, 4) < 1) return {};

    // The image's data offset is at byte 12 of the first 16-byte directory entry.
    const qsizetype offset = read_u32(ico, directory_size + 12);
    if (offset < 0 || ico.size() - offset < info_header_size) return {};
    if (read_u32(ico, offset) != info_header_size) return {};
    const auto width = static_cast<std::int32_t>(read_u32(ico, offset + 4));
    const auto double_height = static_cast<std::int32_t>(read_u32(ico, offset + 8));
    const auto bit_count = read_u16(ico, offset + 14);
    const auto compression = read_u32(ico, offset + 16);
    // The bitmap's height counts the XOR image and the AND mask together.
    const std::int32_t height = double_height / 2;
    // A 32x32 icon stores 64 as its height, so height is 32; sizes above 256 and any other pixel
    // format or compression are rejected.
    if (width <= 0 || width > 256 || height <= 0 || height > 256 || bit_count != 32 ||
        compression != 0) {
        return {};
    }

    const qsizetype pixels_at = offset + info_header_size;
    // Four bytes per pixel, so a 32x32 image needs 4096 bytes after the header; the AND mask
    // stored after them is not read, since alpha comes from the pixels.
    if (ico.size() - pixels_at < qsizetype{width} * height * 4) return {};

    QImage image(width, height, QImage::Format_ARGB32);
    for (int row = 0; row < height; ++row) {
        // Bitmap rows are stored bottom-up.
        const qsizetype row_at = pixels_at + qsizetype{height - 1 - row} * width * 4;
        for (int x = 0; x < width; ++x) {
            const qsizetype at = row_at + qsizetype{x} * 4;
            const auto byte = [&](int i) { return static_cast<std::uint8_t>(ico[at + i]); };
            // Each stored pixel is blue, green, red, alpha, in that order.
            image.setPixel(x, row, qRgba(byte(2), byte(1), byte(0), byte(3)));
        }
    }
    return image;
}

QImage decode_ico(const QByteArray& ico) {
    QImage image;
    if (image.loadFromData(ico, "ICO")) return image;
    return decode_ico_bitmap(ico);
}

QImage embedded_icon_image() {
    const QByteArray text(ICON_BASE64);
    if (text.isEmpty()) return {};
    // AbortOnBase64DecodingErrors makes any invalid character fail the whole decode instead of
    // being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    return decode_ico(*decoded);
}

}  // namespace quillbay
