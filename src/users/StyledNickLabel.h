#pragma once

#include "users/NickColor.h"

#include <QFont>
#include <QList>
#include <QSizeF>
#include <QTextLayout>
#include <QWidget>

#include <memory>

class EmojiImage;
class QPainter;

// What a styled nick depends on besides the nick and its cached style.
struct StyledNickContext {
    bool letterColors = false;   // the own "colour letter by letter" setting
    QString ownNick;
    int ownLevel = 0;            // the badge "N<level>" shows on the own nick from level 2
};

// One laid-out nick: coloured text (per code unit when it has letters) and
// the level badge. Built once per input and shared by widgets and delegates.
class StyledNickLayout
{
public:
    StyledNickLayout(const QString &nick, const QFont &font, Argb baseColor, const QList<Argb> &unitColors,
                     int badgeLevel);
    QSizeF size() const { return m_size; }
    qreal textWidth() const { return m_textWidth; }
    int badgeLevel() const { return m_badgeLevel; }
    const QList<Argb> &unitColors() const { return m_unitColors; }
    // Draws at `topLeft`; text past `maxWidth` is clipped, the badge stays.
    void paint(QPainter &p, const QPointF &topLeft, qreal maxWidth = -1) const;
    // The nick as given (emoji characters are pictures in the layout).
    const QString &text() const { return m_text; }
    int emojiPictures() const { return int(m_emoji.size()); }

private:
    // An emoji character drawn from its picture over a blank of its width.
    struct EmojiMark {
        int position = 0; // in the laid-out text
        std::shared_ptr<EmojiImage> image;
    };
    QString m_text;
    QList<EmojiMark> m_emoji;
    int m_emojiBox = 0;
    QTextLayout m_layout;
    QList<Argb> m_unitColors;
    int m_badgeLevel;
    QFont m_badgeFont;
    QSizeF m_badgeSize;
    qreal m_textWidth = 0;
    QSizeF m_size;
};

// The cached layout of a nick in `font`, coloured by its letters, else the
// own letter setting's gradient, else `baseColor` (usually nickColor).
std::shared_ptr<const StyledNickLayout> styledNickLabel(const QString &nick, const QFont &font, Argb baseColor,
                                                        const StyledNickContext &context, NickStyleCache *cache);

class StyledNickLabelWidget : public QWidget
{
public:
    explicit StyledNickLabelWidget(QWidget *parent = nullptr);
    void setLayoutData(std::shared_ptr<const StyledNickLayout> layout);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<const StyledNickLayout> m_layout;
};
