#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QTextLayout>

// The text broken into at most `lines` lines of `width` pixels, the last one
// cut with an ellipsis when the text goes on.
inline QString elideToLines(const QString &text, const QFont &font, int width, int lines)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString out;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (i == lines - 1) {
            out += QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        out += text.mid(line.textStart(), line.textLength()).trimmed() + u'\n';
    }
    layout.endLayout();
    while (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}
