#pragma once

// The reactions under a message: one pill per emoji with its count, the
// palette toggle and, while open, the palette of quick reactions. Laid out
// once as geometry; the list's rows paint it as row parts and ReactionStrip
// paints it as a widget of its own.

#include "irc/ChatMessage.h"
#include "screens/chat/messagelist/MessageRowDelegate.h"
#include "settings/ThemePalette.h"

#include <QList>
#include <QPair>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>

using ReactionMap = QList<QPair<QString, QStringList>>;

// The palette of the strip, in order.
const QStringList &quickReactionPalette();
// The seven reactions of the picker sheet and the bar's menu.
const QStringList &quickReactionSheet();

// reactionUsers as lists; when empty, reactions with that many empty names.
ReactionMap reactionMapOf(const ChatMessage &message);

struct ReactionStripGeometry {
    struct Pill {
        QRectF rect;
        QString emoji;
        int count = 0;
    };
    QList<Pill> pills;
    QRectF toggle;       // the add icon alone, or the toggle pill
    bool toggleAlone = false;
    bool paletteOpen = false;
    QRectF panel;
    QList<QPair<QRectF, QString>> palette;
    qreal height = 0;
    qreal scale = 1;
};

// `badgesOnly`: the pills alone (compact rows).
ReactionStripGeometry layoutReactionStrip(const ReactionMap &map, bool paletteOpen, qreal width, qreal scale = 1,
                                          bool badgesOnly = false);
void appendReactionStripOps(const ReactionStripGeometry &geometry, const AppTheme &theme, QList<RowPaintOp> &ops,
                            QList<RowHitArea> &hits);

class ReactionStrip : public QWidget
{
    Q_OBJECT
public:
    ReactionStrip(const AppTheme &theme, ReactionMap reactions, std::function<void(const QString &)> onReact,
                  QWidget *parent = nullptr);

    bool paletteOpen() const { return m_paletteOpen; }
    void setReactions(ReactionMap reactions);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Taps a part at a point (widget coordinates), as a click does.
    void tapAt(const QPointF &point);
    ReactionStripGeometry geometryFor(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AppTheme m_theme;
    ReactionMap m_reactions;
    std::function<void(const QString &)> m_onReact;
    bool m_paletteOpen = false;
};
