// The embedded icon: its format, and that both windows show it.
#include <QApplication>
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <cstring>

#include "desktop/icon_data.h"
#include "desktop/window_icon.h"
#include "gui_fixture.h"

namespace quillbay::testing {
namespace {

QByteArray icon_file() { return QByteArray::fromBase64(QByteArray(ICON_BASE64)); }

std::uint32_t u32(const QByteArray& bytes, qsizetype at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.constData() + at, sizeof value);  // little-endian hosts
    return value;
}

std::uint16_t u16(const QByteArray& bytes, qsizetype at) {
    std::uint16_t value = 0;
    std::memcpy(&value, bytes.constData() + at, sizeof value);
    return value;
}

TEST(EmbeddedIcon, IsOneUncompressed32BitImageOf32By32) {
    EXPECT_EQ(std::strlen(ICON_BASE64), 5888u);
    const QByteArray ico = icon_file();
    ASSERT_EQ(ico.size(), 4414);
    EXPECT_EQ(u16(ico, 0), 0);  // reserved
    EXPECT_EQ(u16(ico, 2), 1);  // icon, not cursor
    EXPECT_EQ(u16(ico, 4), 1);  // one image
    EXPECT_EQ(static_cast<std::uint8_t>(ico[6]), 32);
    EXPECT_EQ(static_cast<std::uint8_t>(ico[7]), 32);
    EXPECT_EQ(u16(ico, 6 + 6), 32);  // bits per pixel
    const auto offset = static_cast<qsizetype>(u32(ico, 6 + 12));
    EXPECT_EQ(u32(ico, offset), 40u);      // a bitmap header, not PNG data
    EXPECT_EQ(u16(ico, offset + 14), 32);  // with an alpha channel
    EXPECT_EQ(u32(ico, offset + 16), 0u);  // uncompressed
}

TEST(EmbeddedIcon, ShowsAYellowFolderOnABlueRoundedSquare) {
    const QImage image = embedded_icon_image();
    ASSERT_EQ(image.size(), QSize(32, 32));
    // Qt's own ICO reader and ours, for systems without it, agree (Qt's
    // gives premultiplied pixels, so the two are compared that way).
    EXPECT_EQ(decode_ico_bitmap(icon_file()).convertToFormat(QImage::Format_ARGB32_Premultiplied),
              image.convertToFormat(QImage::Format_ARGB32_Premultiplied));

    const QColor corner = image.pixelColor(0, 0);
    const QColor edge = image.pixelColor(16, 2);
    const QColor folder = image.pixelColor(10, 18);
    const QColor badge = image.pixelColor(23, 22);
    EXPECT_LT(corner.alpha(), 128);  // rounded off
    EXPECT_EQ(edge.alpha(), 255);
    EXPECT_GT(edge.blue(), 200);
    EXPECT_LT(edge.red(), 100);
    EXPECT_GT(folder.red(), 200);
    EXPECT_GT(folder.green(), 150);
    EXPECT_LT(folder.blue(), 100);
    EXPECT_GT(badge.blue(), 200);
    EXPECT_GT(badge.green(), 180);
}

TEST(EmbeddedIcon, DamagedDataGivesNoImage) {
    const QByteArray good = icon_file();
    QByteArray compressed = good;
    compressed[22 + 16] = 3;  // a compressed bitmap is not what we read
    for (const QByteArray& bad : {QByteArray(), good.left(60), compressed}) {
        EXPECT_TRUE(decode_ico_bitmap(bad).isNull()) << bad.size();
    }
}

using WindowIcon = GuiTest;

TEST_F(WindowIcon, MainWindowAndLaterWindowsGetIt) {
    make_gui();
    const QImage expected = embedded_icon_image().convertToFormat(QImage::Format_ARGB32);
    const auto shown = [](const QIcon& icon) {
        return icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    EXPECT_EQ(shown(root->windowIcon()), expected);
    QWidget later;
    EXPECT_EQ(shown(later.windowIcon()), expected);
}

}  // namespace
}  // namespace quillbay::testing
