#pragma once

#include "core/ui/Labels.h"

#include <QCheckBox>
#include <QString>

class QLabel;
class QWidget;

// The rows the sheet and the page are made of.
namespace NotificationRows {

// A check box drawn as a switch: a rounded track in the theme's accent
// colour while on, a knob at the end.
class SwitchBox final : public QCheckBox
{
    Q_OBJECT
public:
    explicit SwitchBox(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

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
// The quieter line under a title, in the settings' secondary colour.
TextLook secondaryLook(int px, QWidget *parent);

} // namespace NotificationRows
