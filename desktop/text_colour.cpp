/*
 * Recolours a widget's text by copying its palette and changing only the WindowText role, so its
 * other colours stay as they were.
 */
#include "desktop/text_colour.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace quillbay {

void set_text_colour(QWidget* widget, const char* name) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor(QString::fromLatin1(name)));
    widget->setPalette(palette);
}

}  // namespace quillbay
