#pragma once

#include <QString>

class QLabel;
class QWidget;

// How a text label looks: the pixel size (0 keeps the inherited font's),
// the weight and whether it wraps.
struct TextLook {
    int px = 0;
    bool bold = false;
    bool wrap = false;
};

// A label that shows its text as given, never as markup: names, topics and
// versions from outside go through here as the screens' own texts do.
QLabel *textLabel(const QString &text, QWidget *parent, TextLook look = {});
