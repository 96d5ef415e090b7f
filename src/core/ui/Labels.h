#pragma once

#include <QColor>
#include <QString>
#include <Qt>

class QDialog;
class QLabel;
class QVBoxLayout;
class QWidget;

// How a text label looks. Every field left at its default keeps what a bare
// QLabel inherits.
struct TextLook {
    // The pixel size; 0 keeps the inherited font's.
    int px = 0;
    bool bold = false;
    bool wrap = false;
    // Plain by default: names, topics and lines from outside never turn into
    // markup. A screen's own text with tags in it asks for Qt::RichText.
    Qt::TextFormat format = Qt::PlainText;
    // The object name the style sheets pick the label by ("secondary": the
    // theme's quieter colour).
    const char *name = nullptr;
    bool selectable = false;
    Qt::Alignment align = {};
    // The inherited point size times this (titles that grow with the font).
    qreal scale = 1.0;
    // Through the palette, so a parent's style sheet still has the last word.
    QColor colour = {};
    // The label's own style sheet (colours and sizes written as CSS).
    QString sheet = {};
};

QLabel *textLabel(const QString &text, QWidget *parent, const TextLook &look = {});

// The dialog's one "Cerrar" button, at the foot of its layout.
void addCloseButton(QDialog *dialog, QVBoxLayout *layout);
