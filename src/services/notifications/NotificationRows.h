#pragma once

#include <QString>

class QCheckBox;
class QLabel;
class QWidget;

// The rows the sheet and the page are made of.
namespace NotificationRows {

struct Sizes {
    int title = 13;
    int line = 11;
    int icon = 0;   // 0: no icon
};

// Title and secondary line on the left, the switch on the right; a click
// anywhere on the row flips the switch.
QWidget *switchRow(QCheckBox *box, const QString &icon, const QString &title, const QString &line, Sizes sizes,
                   QWidget *parent);
// A row that runs `clicked` (a flat button with two lines).
QWidget *actionRow(const QString &objectName, const QString &title, const QString &line, Sizes sizes, QWidget *parent);
QWidget *divider(QWidget *parent);
QLabel *secondaryLabel(const QString &text, int px, QWidget *parent);

} // namespace NotificationRows
