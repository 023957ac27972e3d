#include "desktop/fonts.h"

#include <QFontDatabase>

namespace quillbay {

QFont arial_font(int points, bool bold) {
    QFont font(QStringLiteral("Arial"), points, bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont consolas_font(int points) {
    const QString family = QStringLiteral("Consolas");
    // Without this check fontconfig hands back a proportional face for an
    // unknown family, whatever the style hint says.
    QFont font = QFontDatabase::hasFamily(family) ? QFont(family) : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(points);
    return font;
}

}  // namespace quillbay
