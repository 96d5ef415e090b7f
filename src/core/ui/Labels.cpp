/*
 * Builds text labels from a TextLook, replacing font, palette or style sheet only where the look
 * asks for it, and gives dialogs their closing button.
 */
#include "core/ui/Labels.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QLabel *textLabel(const QString &text, QWidget *parent, const TextLook &look)
{
    auto *label = new QLabel(parent);
    // Set before the text, so the text is not first read under QLabel's automatic markup
    // detection.
    label->setTextFormat(look.format);
    label->setText(text);
    label->setWordWrap(look.wrap);
    if (look.name)
        label->setObjectName(QString::fromLatin1(look.name));
    if (look.selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (look.align)
        label->setAlignment(look.align);
    if (look.px > 0 || look.bold || look.scale != 1.0) {
        QFont f = label->font();
        // Scaling comes first because setPixelSize() overrides the point size: with both given, px
        // decides.
        if (look.scale != 1.0)
            f.setPointSizeF(f.pointSizeF() * look.scale);
        if (look.px > 0)
            f.setPixelSize(look.px);
        f.setBold(look.bold);
        label->setFont(f);
    }
    if (look.colour.isValid()) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, look.colour);
        label->setPalette(pal);
    }
    if (!look.sheet.isEmpty())
        label->setStyleSheet(look.sheet);
    return label;
}

void addCloseButton(QDialog *dialog, QVBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *close = buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    // Wired straight to reject(), so the box's own rejected signal needs no connection and the
    // dialog ends with the Rejected result.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}
