#include "core/ui/Labels.h"

#include <QLabel>

QLabel *textLabel(const QString &text, QWidget *parent, TextLook look)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(look.wrap);
    if (look.px > 0 || look.bold) {
        QFont f = label->font();
        if (look.px > 0)
            f.setPixelSize(look.px);
        f.setBold(look.bold);
        label->setFont(f);
    }
    return label;
}
