/*
 * Turns chat messages into lists of paint steps with a height and hit areas, caches the results
 * and draws them. A RowBuilder lays out one row; layoutRow stores the result, and sizeHint answers
 * from the stored height, or from an estimate until the row is laid out. Painting goes through
 * rowPaint to paintRow, which copies an image of the fixed steps and runs the custom steps live on
 * top. Layouts and images are keyed by row revision and width, and a generation number, moved by a
 * new look, seams or day, marks older ones stale. Signals of a single row's changed height follow
 * heightsAboutToChange, which lets a listener note its position first.
 */
#include "screens/chat/messagelist/MessageRowDelegate.h"

#include "core/Clock.h"

#include "rendering/Highlight.h"
#include "rendering/MessageBody.h"
#include "rendering/MessageContent.h"
#include "rendering/RichTextDocument.h"
#include "screens/chat/messagelist/MessageListModel.h"
#include "screens/chat/messagelist/MessageRowStyle.h"
#include "screens/chat/messagelist/ReactionStrip.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {

// Scales the alpha the colour already has instead of replacing it, so a translucent theme colour
// stays proportionally fainter: alpha 0.5 with a = 0.4 gives 0.2.
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

// Rows ask for the same few fonts over and over: each is made once, with
// its metrics, until the application font changes. Never destroyed: fonts
// must not outlive the font database at exit.
class RowFontCache
{
public:
    QFont font(int px, int weight, bool italic, double letterSpacing)
    {
        // A default QFont is the application font at this moment. When it differs from the one the
        // tables were built on, both are emptied, because each entry was derived from the old one.
        const QFont base;
        if (!(base == m_base)) {
            m_fonts.clear();
            m_metrics.clear();
            m_base = base;
        }
        // Packs the request into one number: pixel size from bit 0, weight from bit 16, italic at
        // bit 28 and the letter spacing, in hundredths of a pixel, in 20 bits from bit 32. Qt's
        // weights end at 1000, so they fit in the 12 bits before italic. A spacing of 0.2 is
        // stored as 20.
        const quint64 key = quint64(px) | quint64(weight) << 16 | quint64(italic) << 28
                          | quint64(std::llround(letterSpacing * 100) & 0xFFFFF) << 32;
        if (const auto it = m_fonts.constFind(key); it != m_fonts.constEnd())
            return *it;
        // At the cap the table is emptied, not trimmed entry by entry. Fonts already handed out
        // are copies and stay usable; the next requests fill the table again.
        if (m_fonts.size() >= kCap)
            m_fonts.clear();
        QFont f = base;
        f.setPixelSize(px);
        f.setWeight(QFont::Weight(weight));
        f.setItalic(italic);
        if (letterSpacing != 0)
            f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
        m_fonts.insert(key, f);
        return f;
    }

    // Returns the metrics by value, so a later call that empties the table cannot leave a caller
    // with a dangling reference. The key is the whole font, which keeps variants made outside
    // font() apart.
    QFontMetricsF metrics(const QFont &f)
    {
        if (const auto it = m_metrics.constFind(f); it != m_metrics.constEnd())
            return *it;
        if (m_metrics.size() >= kCap)
            m_metrics.clear();
        return *m_metrics.insert(f, QFontMetricsF(f));
    }

private:
    static constexpr qsizetype kCap = 256;
    QFont m_base;
    QHash<quint64, QFont> m_fonts;
    QHash<QFont, QFontMetricsF> m_metrics;
};

RowFontCache &rowFonts()
{
    static auto *cache = new RowFontCache;
    return *cache;
}

QFont fontOf(double px, int weight = 400, bool italic = false, double letterSpacing = 0)
{
    // Rounds to a whole pixel and stays at 1 or more, since QFont refuses a pixel size of zero or
    // less. A 14 px font at scale 1.1 asks for 15.4 and gets 15.
    return rowFonts().font(std::max(1, int(std::lround(px))), weight, italic, letterSpacing);
}

QFontMetricsF metricsOf(const QFont &f)
{
    return rowFonts().metrics(f);
}

qreal widthOf(const QFont &f, const QString &text)
{
    return metricsOf(f).horizontalAdvance(text);
}

qreal heightOf(const QFont &f)
{
    return metricsOf(f).height();
}

// Moves the steps and hit areas appended since the two given positions. Callers note the list
// sizes, lay content out from (0, 0), and shift it once its place is known. The body rectangle is
// not touched here, so callers that laid out a body move it themselves.
void translate(RowPaint &paint, qsizetype fromOp, qsizetype fromHit, qreal dx, qreal dy)
{
    for (qsizetype i = fromOp; i < paint.ops.size(); ++i)
        paint.ops[i].rect.translate(dx, dy);
    for (qsizetype i = fromHit; i < paint.hits.size(); ++i)
        paint.hits[i].rect.translate(dx, dy);
}

QString timeText(const QDateTime &t)
{
    // "HH:mm" without parsing a format per row.
    const QTime time = t.toLocalTime().time();
    const int h = time.hour(), m = time.minute();
    const QChar out[5] = {QChar(u'0' + h / 10), QChar(u'0' + h % 10), QChar(u':'), QChar(u'0' + m / 10),
                          QChar(u'0' + m % 10)};
    // An invalid time reports -1 for its hour and minute, so the characters made above mean
    // nothing then and an empty string is returned. Hour 9 and minute 5 give 09:05.
    return time.isValid() ? QString(out, 5) : QString();
}

// Builds one row's steps. Content parts are placed in a local box starting
// at (0, 0) and moved into place once the outer measures are known.
class RowBuilder
{
public:
    // Keeps references to all arguments except the width and the palette flag, so a builder must
    // not outlive the call that made it. The width is raised to at least 120, which keeps sums
    // such as W - 32 positive before the widget has a real size.
    RowBuilder(const MessageRowDelegate &delegate, const MessageListContext &context, const MessageListSeams &seams,
               const ChatMessage &message, const MessageRowLayout &layout, qreal width, bool paletteOpen)
        : delegate(delegate), ctx(context), seams(seams), m(message), layout(layout), W(std::max<qreal>(width, 120)),
          paletteOpen(paletteOpen)
    {
        own = ctx.ownNick && m.nick == *ctx.ownNick;
        robot = isRobotSender(seams, ctx, m);
        // Stays unset when there is no record of the channel. The bubble header and the letter
        // avatar test whether a prefix is set, so unset has its own meaning: an ordinary nick
        // without a sign.
        if (seams.senderLook().hasChannelRecord(m.channel))
            prefix = seams.senderLook().prefixOf(m.channel, m.nick);
        primary = toQColor(ctx.theme.primary);
        accent = toQColor(ctx.theme.accent);
        surface = toQColor(ctx.theme.surface);
        textPrimary = toQColor(ctx.theme.textPrimary);
        textSecondary = toQColor(ctx.theme.textSecondary);
        ownColour = bubbleGradientColours(ctx.theme, ctx.ownNickColour);
        sc = ctx.textScale;
    }

    RowPaint build()
    {
        qreal y = 0;
        if (layout.dayStart)
            y = daySeparator();
        const qreal top = y;
        qreal h = 0;
        if (layout.hiddenInGroup)
            h = 0;
        else if (const NickServiceCards *card = seams.nickServiceCards()) {
            if (card->usesCard(m, ctx.ownNick))
                h = ownerCard(top, *card);
            else
                h = messageRow(top);
        } else if (isNickRegistrationNotice(m) && usesRegistrationCard(m, seams.allMessages ? seams.allMessages() : QList<ChatMessage>{m}))
            h = noticeCard(top, registrationTitle(), saysNotRegistered(m.message) ? 0xFFFF9800 : 0xFF4CAF50,
                           RowPaintOp::Icon::lock);
        else if (auto whole = seams.rowBanner ? seams.rowBanner(m, W, ctx) : std::nullopt) {
            // The banner becomes a single custom step across the full width. Its height comes from
            // the seam and is taken as it is, so the seam has to measure for the width W it was
            // given.
            RowPaintOp op;
            op.kind = RowPaintOp::Kind::Custom;
            op.rect = QRectF(0, top, W, whole->height);
            op.paintCustom = whole->paint;
            out.ops.append(std::move(op));
            h = whole->height;
        }
        else if (auto banner = seams.radioBanner ? seams.radioBanner(m) : std::nullopt)
            h = noticeCard(top, *banner, 0xFF7C4DFF, RowPaintOp::Icon::info);
        else
            h = messageRow(top);
        // The content rectangle leaves out the day separator, while the height includes it. With a
        // 40 px separator and a 60 px message the content starts at 40 and the row is 100 high, so
        // the tints in paint() do not colour the separator.
        out.content = QRectF(0, top, W, h);
        out.height = top + h;
        // One highlight test per layout: it matches the text against the own nick and the custom words.
        out.mentionHighlight = delegate.isMentionHighlighted(m);
        if (out.mentionHighlight && ctx.isChannel())
            out.accessibleLabel = QStringLiteral("Te menciona ") + m.nick + u'.';
        // Moves the member out, as a plain return would copy it. The builder is empty afterwards
        // and can build one row only.
        return std::move(out);
    }

    // A system card or a message in the conversation's format.
    qreal messageRow(qreal top)
    {
        // System lines are taken out before the format is read, so they look the same in bubble,
        // plain and compact conversations.
        if (m.isSystem)
            return systemCard(top);
        const MessageFormat format = ctx.isChannel() ? ctx.display.channelFormat : ctx.display.privateFormat;
        if (format == MessageFormat::compact)
            return compactRow(top);
        if (format == MessageFormat::plain)
            return plainRow(top);
        // Has to be set before the bubble is laid out: the body, the action bar and the quoted
        // card read it to choose white on the own bubble.
        inBubble = true;
        return bubbleRow(top);
    }

    // The nick service's own card, centred like the stand-in card.
    qreal ownerCard(qreal top, const NickServiceCards &card)
    {
        // The card is at most 520 wide and keeps 16 px free on each side: W = 400 gives 368, while
        // W = 800 gives 520 starting at 140. The 4 px above it and 4 px below make up the 8 added
        // to the returned height.
        const qreal cardW = std::min<qreal>(W - 32, 520);
        RowPaintOp op;
        op.kind = RowPaintOp::Kind::Custom;
        op.rect = QRectF((W - cardW) / 2, top + 4, cardW, card.height(m, ctx.theme, cardW));
        // Through the slot: the cards installed when the row is painted.
        op.paintCustom = [slot = seams.nickServiceCard, message = m, theme = ctx.theme](QPainter &p, const QRectF &r) {
            // Runs at paint time, long after the builder is gone, which is why the message and
            // theme were captured as copies. If the slot is empty by then, the space stays blank.
            if (const NickServiceCards *cards = slot ? slot->cards.get() : nullptr)
                cards->paint(p, r, message, theme);
        };
        out.ops.append(op);
        hit(RowHitArea::Kind::nickServiceCard, op.rect);
        return op.rect.height() + 8;
    }

private:
    // ---- pieces
    RowPaintOp &box(const QRectF &r, const QColor &fill, qreal radius, const QColor &border = {}, qreal bw = 0)
    {
        // The returned reference is good only until the next append, which may move the list's
        // storage. Callers finish changing the step before they add another.
        out.ops.append(boxOp(r, fill, radius, border, bw));
        return out.ops.last();
    }
    RowPaintOp &text(const QRectF &r, const QString &t, const QFont &f, const QColor &c,
                     int align = Qt::AlignLeft | Qt::AlignVCenter)
    {
        out.ops.append(textOp(r, t, f, c, align));
        return out.ops.last();
    }
    void icon(const QRectF &r, RowPaintOp::Icon which, const QColor &c) { out.ops.append(iconOp(r, which, c)); }
    void hit(RowHitArea::Kind kind, const QRectF &r, const QString &value = {})
    {
        out.hits.append(RowHitArea{kind, r, value});
    }
    // Lays rich text out at a width and adds it as one step. The step and the returned pointer
    // share the document, so a caller that changes the text width afterwards must refresh the
    // step's rectangle too, as systemCard does.
    std::shared_ptr<RichTextDocument> document(const RichText &rich, qreal width, const QPointF &at)
    {
        auto doc = std::make_shared<RichTextDocument>();
        doc->setContent(rich, fontOf(15 * sc));
        // QTextDocument keeps a margin around its text by default. Without this line the text
        // would sit inset from the position given and every measured size would be too large.
        doc->document()->setDocumentMargin(0);
        doc->setTextWidth(std::max<qreal>(width, 10));
        RowPaintOp op;
        op.kind = RowPaintOp::Kind::Document;
        op.rect = QRectF(at, doc->size());
        op.document = doc;
        out.ops.append(op);
        return doc;
    }

    // The action (/me) line: sparkles, then the italic nick and text.
    qreal actionLine(qreal x, qreal y, qreal width)
    {
        const QFont sparkle = fontOf(18 * sc);
        text(QRectF(x, y, 24, heightOf(sparkle)), QStringLiteral("✨"), sparkle, textPrimary);
        RichText rich;
        // Colour, size and italics are set on the root and shared by both spans; the nick adds
        // only its bold weight. The 32 px taken from the width below are the 24 px sparkle box and
        // an 8 px gap.
        rich.root.style.colour = actionLineColour(ctx.theme, own);
        rich.root.style.fontSize = 14 * sc;
        rich.root.style.italic = true;
        RichSpan nick;
        nick.text = m.nick;
        nick.style.weight = 700;
        RichSpan rest;
        rest.text = u' ' + removeControlCharacters(m.message);
        rich.root.children = {nick, rest};
        auto doc = document(rich, width - 32, QPointF(x + 32, y));
        // An action line is published as a document and not as a message body. layoutRow therefore
        // watches the document's changed signal for it, and setLivePartHeight leaves such a row
        // alone.
        out.body = doc;
        out.bodyRect = QRectF(x + 32, y, doc->size().width(), doc->size().height());
        return std::max(doc->size().height(), heightOf(sparkle));
    }

    qreal body(qreal x, qreal y, qreal width, std::optional<double> emojiSize = std::nullopt)
    {
        if (m.isAction)
            return actionLine(x, y, width);
        // The own colours of the body belong on the own bubble; plain and
        // compact rows lie on the list background.
        std::shared_ptr<MessageBody> b = delegate.bodyFor(m, own && inBubble, robot, emojiSize);
        b->setWidth(std::max<qreal>(width, 10));
        // Heights that live parts asked for earlier enter the body here. This has to come before
        // the size is read below, as both the step's rectangle and the row's height are taken from
        // it.
        delegate.applyWantedHeights(m, *b);
        RowPaintOp op;
        op.kind = RowPaintOp::Kind::Body;
        op.rect = QRectF(QPointF(x, y), b->size());
        op.body = b;
        out.ops.append(op);
        out.messageBody = b;
        out.bodyRect = op.rect;
        return b->size().height();
    }

    // The plain text width plus whatever the sender look adds for its own styling. Callers add one
    // more pixel, so that rounding does not shorten a nick that just fits.
    qreal nickWidthOf(const QFont &f) const
    {
        return widthOf(f, m.nick) + seams.senderLook().nickExtraWidth(m.nick, f);
    }

    // The sender's nick in its box: the styled label when a seam draws it.
    void nickText(const QRectF &r, const QFont &f, const QColor &colour)
    {
        if (!seams.senders || !seams.senders->paintsNicks()) {
            // Shortening with an ellipsis happens on this path only. A look that paints nicks
            // itself receives the full nick together with the box.
            text(r, metricsOf(f).elidedText(m.nick, Qt::ElideRight, r.width()), f, colour);
            return;
        }
        RowPaintOp op;
        op.kind = RowPaintOp::Kind::Custom;
        op.rect = r;
        op.paintCustom = [look = seams.senders, nick = m.nick, f, colour](QPainter &p, const QRectF &box) {
            look->paintNick(p, box, nick, f, colour);
        };
        out.ops.append(std::move(op));
    }

    // Draws an avatar either through the sender look or as a letter on a coloured shape; both ways
    // register a hit area that carries the nick. ownAvatar is true just for the large avatar
    // beside an own bubble. The small inline ones and those of plain and compact rows pass false,
    // even on own messages.
    void avatar(const QRectF &r, const QString &nick, const QColor &colour, bool ownAvatar)
    {
        if (seams.senders && seams.senders->paintsAvatars()) {
            // The picture is looked up when painted: it may load after this layout.
            RowPaintOp op;
            op.kind = RowPaintOp::Kind::Custom;
            op.rect = r;
            // The own picture is looked up by the nick now in use, which may differ from the one
            // the message was sent under. The hit area below still carries the nick passed in.
            const QString shown = ownAvatar ? ctx.ownNick.value_or(nick) : nick;
            op.paintCustom = [look = seams.senders, shown, ownAvatar, isRobot = robot && !ownAvatar](
                                 QPainter &p, const QRectF &circle) { look->paintAvatar(p, circle, shown, ownAvatar, isRobot); };
            out.ops.append(std::move(op));
            hit(RowHitArea::Kind::avatar, r, nick);
            return;
        }
        const bool rounded = ctx.display.avatarShape == u"rounded";
        // Half the width makes a circle and a quarter makes a rounded square: a 48 px avatar gets
        // a radius of 24 or 12.
        const qreal radius = rounded ? r.width() * 0.25 : r.width() / 2;
        QColor from = colour, to = withAlpha(colour, ownAvatar ? 0.8 : 0.7);
        if (robot && !ownAvatar) {
            from = QColor::fromRgba(0xFFFFD700);
            to = QColor::fromRgba(0xFFFFA500);
        }
        RowPaintOp &op = box(r, from, radius, robot && !ownAvatar ? withAlpha(QColor::fromRgba(0xFFFFD700), 0.6) : QColor(),
                             robot && !ownAvatar ? 2 : 0);
        op.fill2 = to;
        op.shadow = withAlpha(robot && !ownAvatar ? QColor::fromRgba(0xFFFFD700) : colour, robot ? 0.5 : 0.4);
        QString letter;
        // Own avatars show the first letter of the current nick. For others, a robot or a sender
        // with a channel prefix gets the user list's icon instead of a letter, so the two places
        // show the same sign.
        if (ownAvatar)
            letter = ctx.ownNick && !ctx.ownNick->isEmpty() ? ctx.ownNick->left(1).toUpper() : QStringLiteral("Y");
        else if (robot || prefix)
            letter = seams.senderLook().userListIconFor(prefix, robot, nick);
        else
            letter = nick.isEmpty() ? QStringLiteral("?") : nick.left(1).toUpper();
        text(r, letter, fontOf(r.height() * 0.42, 700), Qt::white, Qt::AlignCenter);
        const QString aura = seams.senderLook().nickAuraOf(nick);
        if (!aura.isEmpty() && aura != u"none")
            box(r.adjusted(-2, -2, 2, 2), Qt::transparent, radius + 2, withAlpha(accent, 0.8), 2);
        hit(RowHitArea::Kind::avatar, r, nick);
    }

    // ---- day separator
    qreal daySeparator()
    {
        // The label is worked out against the current moment and then frozen in the layout. That
        // is why refreshDay has to throw layouts away when the date changes.
        const QDateTime now = QDateTime::currentDateTime();
        const QString label = daySeparatorLabel(*layout.dayStart, now);
        const QFont f = fontOf(11 * sc, 600);
        const qreal pillH = heightOf(f) + 6;
        const qreal pillW = widthOf(f, label) + 20;
        const qreal px = (W - pillW) / 2;
        const qreal midY = 10 + pillH / 2;
        const QColor line = withAlpha(textSecondary, 0.18);
        RowPaintOp l1;
        l1.kind = RowPaintOp::Kind::Line;
        // Both lines stop 10 px short of the pill and 12 px short of the row's edge. With W = 400
        // and an 80 px pill at 160, the left line runs from 12 to 150 and the right one from 250
        // to 388. A pill too wide for the row brings their length to zero instead of below it.
        l1.rect = QRectF(12, midY, std::max<qreal>(0, px - 10 - 12), 0);
        l1.colour = line;
        out.ops.append(l1);
        RowPaintOp l2 = l1;
        l2.rect = QRectF(px + pillW + 10, midY, std::max<qreal>(0, W - 12 - (px + pillW + 10)), 0);
        out.ops.append(l2);
        box(QRectF(px, 10, pillW, pillH), withAlpha(surface, 0.85), 10, withAlpha(textSecondary, 0.2), 1);
        text(QRectF(px, 10, pillW, pillH), label, f, textSecondary, Qt::AlignCenter);
        return 10 + pillH + 10;
    }

    // ---- system lines
    qreal systemCard(qreal top)
    {
        const SystemCardKind kind = systemCardKindOf(m.message);
        const SystemCardColours c = systemCardColours(kind);
        // The leaving icon is the default. The nick is compared last, so a line whose text was
        // recognised as a join or as offline keeps that icon even when its sender is the system.
        RowPaintOp::Icon glyph = RowPaintOp::Icon::personMinus;
        if (kind == SystemCardKind::joined)
            glyph = RowPaintOp::Icon::personPlus;
        else if (kind == SystemCardKind::offline)
            glyph = RowPaintOp::Icon::personOff;
        else if (m.nick.toLower() == u"system")
            glyph = RowPaintOp::Icon::info;

        RichText rich;
        RichSpan nick;
        nick.text = m.nick;
        nick.style.fontSize = 13 * sc;
        nick.style.weight = 700;
        nick.style.colour = c.nick;
        RichSpan line;
        line.text = QStringLiteral("  ") + removeControlCharacters(systemCardText(m, layout.groupCount));
        line.style.fontSize = 12 * sc;
        line.style.weight = 500;
        line.style.colour = c.text;
        rich.root.children = {nick, line};

        const qreal maxW = std::min<qreal>(W - 32, 640);
        const qreal iconBox = 26;
        const qreal textMax = maxW - 24 - iconBox - 8;
        const qsizetype opStart = out.ops.size();
        RowPaintOp cardOp;
        out.ops.append(cardOp); // placeholder, filled once the text is measured
        auto doc = document(rich, textMax, QPointF(0, 0));
        // Second pass: the text was first laid out at the widest allowed width to learn how much
        // it needs, and now the card shrinks to it. The extra pixel keeps rounding from wrapping
        // the last word. At W = 400 the limit is 310; an ideal width of 150.3 becomes 152, the
        // card 210 wide, starting at 95.
        const qreal ideal = std::min<qreal>(textMax, std::ceil(doc->document()->idealWidth()) + 1);
        doc->setTextWidth(ideal);
        const qreal contentH = std::max<qreal>(iconBox, doc->size().height());
        const qreal cardW = 24 + iconBox + 8 + ideal;
        const qreal cardH = contentH + 16;
        const qreal x = (W - cardW) / 2;
        const qreal y = top + 4;
        // Taken by index only now, because a reference from before the document was appended could
        // point into storage the list has left.
        RowPaintOp &card = out.ops[opStart];
        card.kind = RowPaintOp::Kind::Box;
        card.rect = QRectF(x, y, cardW, cardH);
        card.fill = withAlpha(c.main, 0.2);
        card.fill2 = withAlpha(c.second, 0.15);
        card.horizontalGradient = true;
        card.radius = 20;
        card.border = withAlpha(c.main, 0.4);
        card.borderWidth = 1.5;
        card.shadow = withAlpha(c.main, 0.2);
        // The document is still the last step here; the circle and icon are added afterwards. Its
        // rectangle must be set again because the text was narrowed and its final position was
        // unknown when it was added.
        RowPaintOp &docOp = out.ops.last();
        docOp.rect = QRectF(QPointF(x + 12 + iconBox + 8, y + 8 + (contentH - doc->size().height()) / 2), doc->size());
        out.body = doc;
        out.bodyRect = docOp.rect;
        const QRectF circle(x + 12, y + 8 + (contentH - iconBox) / 2, iconBox, iconBox);
        box(circle, withAlpha(c.main, 0.2), iconBox / 2);
        icon(circle.adjusted(5, 5, -5, -5), glyph, c.nick);
        return cardH + 8;
    }

    QString registrationTitle() const
    {
        return saysNotRegistered(m.message) ? QStringLiteral("Nick sin registrar") : QStringLiteral("Registro del nick");
    }

    // The stand-in cards for registration notices and radio lines: a title
    // and the message text on a tinted card.
    qreal noticeCard(qreal top, const QString &title, QRgb tint, RowPaintOp::Icon glyph)
    {
        const QColor c = QColor::fromRgba(tint);
        const qreal cardW = std::min<qreal>(W - 32, 520);
        const qreal x = (W - cardW) / 2;
        const QFont tf = fontOf(13 * sc, 700);
        const qsizetype opStart = out.ops.size();
        RowPaintOp cardOp;
        // Steps are painted in list order, so the card's box has to stand before the text that
        // lies on it. Its height depends on that text, so an empty step holds the place and is
        // filled at the end.
        out.ops.append(cardOp);
        icon(QRectF(x + 12, top + 12, 18, 18), glyph, c);
        text(QRectF(x + 38, top + 10, cardW - 50, heightOf(tf) + 4), title, tf, c);
        const qreal h = body(x + 12, top + 14 + heightOf(tf) + 4, cardW - 24);
        // Counts from the row's top: with a 16 px title and a 40 px body the body runs from 34 to
        // 74, the card's box from 4 to 90, and the row takes 94. That leaves 16 px under the text
        // and 4 px under the card.
        const qreal cardH = h + heightOf(tf) + 34;
        RowPaintOp &card = out.ops[opStart];
        card.kind = RowPaintOp::Kind::Box;
        card.rect = QRectF(x, top + 4, cardW, cardH - 4);
        card.fill = withAlpha(c, 0.15);
        card.radius = 12;
        card.border = withAlpha(c, 0.45);
        card.borderWidth = 1;
        return cardH + 4;
    }

    // ---- shared row parts
    QColor timeColour(double ownAlpha, double otherAlpha) const
    {
        // White on own messages whatever chat style is chosen. This suits bubble rows, which are
        // the ones that call it; plain and compact rows lie on the list background and use
        // stampColour.
        if (own)
            return withAlpha(Qt::white, ownAlpha);
        return ctx.styleTimestampColour ? QColor::fromRgba(*ctx.styleTimestampColour) : withAlpha(textPrimary, otherAlpha);
    }

    // A time stamp of another's row: the chosen chat style's colour, else `fallback`.
    QColor stampColour(const QColor &fallback) const
    {
        return !own && ctx.styleTimestampColour ? QColor::fromRgba(*ctx.styleTimestampColour) : fallback;
    }

    // Robots in gold; otherwise the chosen chat style's colour, else the nick's own.
    QColor nickColour() const
    {
        if (robot)
            return QColor::fromRgba(0xFFFFD700);
        return ctx.styleNickColour ? QColor::fromRgba(*ctx.styleNickColour) : seams.senderLook().nickColor(m.nick);
    }

    // Lays the strip out at the origin and then shifts it to (x, y); the calling row shifts it
    // again along with its other content. A return of 0 tells the caller to leave out the gap as
    // well. With badgesOnly an empty map ends early, otherwise the strip's layout decides what an
    // empty map shows.
    qreal reactions(qreal x, qreal y, qreal width, bool badgesOnly)
    {
        if (!ctx.display.reactionsEnabled || m.isSystem)
            return 0;
        const ReactionMap map = reactionMapOf(m);
        if (badgesOnly && map.isEmpty())
            return 0;
        ReactionStripGeometry geo = layoutReactionStrip(map, badgesOnly ? false : paletteOpen, width, sc, badgesOnly);
        const qsizetype opStart = out.ops.size(), hitStart = out.hits.size();
        appendReactionStripOps(geo, ctx.theme, out.ops, out.hits);
        translate(out, opStart, hitStart, x, y);
        return geo.height;
    }

    // Extra lines under a bubble's body; returns the height used.
    qreal bubbleFooter(qreal x, qreal y, qreal width)
    {
        // Each part that appears adds its own gap and height to this sum, and the next one starts
        // below it. Parts that are absent leave no space, and the order of the blocks is their
        // order on screen.
        qreal used = 0;
        const QFont small = fontOf(11 * sc, 500);
        if (ctx.display.showTimestamp && ctx.timestampPosition == MessageTimestampPosition::afterMessage) {
            const QFont f = fontOf(10 * sc, 500);
            text(QRectF(x, y + used + 4, width, heightOf(f)), timeText(m.timestamp), f, timeColour(0.7, 0.5),
                 Qt::AlignRight | Qt::AlignVCenter);
            used += 4 + heightOf(f);
        }
        if (seams.translationLine && ctx.isChannel() && !own && !m.isAction) {
            const QString trimmed = m.message.trimmed();
            // Very short texts and those starting with a dot or an exclamation mark are sorted out
            // before the seam is called, so they cost no translation request from here. The length
            // is counted after trimming: two letters among spaces do not pass.
            if (trimmed.size() >= 3 && !trimmed.startsWith(u'.') && !trimmed.startsWith(u'!')) {
                const QString line = seams.translationLine(m);
                if (!line.isEmpty()) {
                    const QFont f = fontOf(11 * sc, 400, true);
                    text(QRectF(x, y + used + 4, width, heightOf(f)), line, f, withAlpha(textSecondary, 0.8));
                    used += 4 + heightOf(f);
                }
            }
        }
        if (own && m.isPending)
            used += pendingLine(x, y + used, width);
        if (m.isPinned) {
            QString label = QStringLiteral("Mensaje fijado");
            // The label starts at 22: 6 px of padding, the 12 px pin and a 4 px gap. The 16 px at
            // the end cover the left padding and leave room on the right.
            const qreal w = 12 + 4 + widthOf(small, label) + 16;
            const qreal bh = heightOf(small) + 6;
            box(QRectF(x, y + used + 6, w, bh), withAlpha(primary, 0.1), 8, withAlpha(primary, 0.3), 1);
            icon(QRectF(x + 6, y + used + 6 + (bh - 12) / 2, 12, 12), RowPaintOp::Icon::pin, primary);
            text(QRectF(x + 22, y + used + 6, w - 22, bh), label, small, primary);
            if (m.pinnedBy && !m.pinnedBy->isEmpty()) {
                const QFont by = fontOf(10 * sc, 400, true);
                text(QRectF(x + w + 6, y + used + 6, width - w - 6, bh), QStringLiteral("por ") + *m.pinnedBy, by,
                     withAlpha(textSecondary, 0.7));
            }
            used += 6 + bh;
        }
        // Private conversations show threads in any case, channels only when the setting allows
        // it. The same flag controls the quoted card further down, so counts and quotes appear and
        // vanish together.
        const bool threads = !ctx.isChannel() || ctx.display.threadsInChannels;
        const int replies = threads && seams.session && m.messageId ? seams.session->countReplies(m) : 0;
        if (replies > 0) {
            const QString label = QString::number(replies) + (replies == 1 ? QStringLiteral(" respuesta") : QStringLiteral(" respuestas"));
            const qreal w = widthOf(small, label) + 34;
            const qreal bh = heightOf(small) + 6;
            box(QRectF(x, y + used + 6, w, bh), withAlpha(accent, 0.1), 8, withAlpha(accent, 0.3), 1);
            icon(QRectF(x + 6, y + used + 6 + (bh - 12) / 2, 12, 12), RowPaintOp::Icon::reply, accent);
            text(QRectF(x + 22, y + used + 6, w - 22, bh), label, small, accent);
            // Without row actions the count is still drawn, but nothing registers for a click.
            if (seams.rowActions)
                hit(RowHitArea::Kind::threadSummary, QRectF(x, y + used + 6, w, bh));
            used += 6 + bh;
        }
        if (m.isEdited) {
            const QFont f = fontOf(11 * sc, 400, true);
            const QColor c = own ? withAlpha(Qt::white, 0.7) : withAlpha(textSecondary, 0.6);
            icon(QRectF(x, y + used + 4 + (heightOf(f) - 12) / 2, 12, 12), RowPaintOp::Icon::edit, c);
            text(QRectF(x + 16, y + used + 4, width - 16, heightOf(f)), QStringLiteral("editado"), f, c);
            used += 4 + heightOf(f);
        }
        // Read marks belong to private conversations. A message without an id is left out even
        // when it lists readers.
        if (!ctx.isChannel() && !m.readBy.isEmpty() && m.messageId) {
            const int n = int(m.readBy.size());
            const QFont f = fontOf(11 * sc, 400, true);
            const QString label = QStringLiteral("Leído por ") + QString::number(n) + u' '
                                + (n == 1 ? QStringLiteral("persona") : QStringLiteral("personas"));
            icon(QRectF(x, y + used + 4 + (heightOf(f) - 12) / 2, 12, 12), RowPaintOp::Icon::doubleTick,
                 withAlpha(primary, 0.7));
            text(QRectF(x + 16, y + used + 4, width - 16, heightOf(f)), label, f, withAlpha(textSecondary, 0.6));
            used += 4 + heightOf(f);
        }
        if (threads)
            used += replyContext(x, y + used, width);
        // The strip is placed 8 px lower in advance, but that gap is added to the height only when
        // the strip turned out to have one.
        const qreal strip = reactions(x, y + used + 8, width, false);
        if (strip > 0)
            used += 8 + strip;
        used += actionBar(x, y + used, width);
        return used;
    }

    // The countdown of a held-back own message and its two buttons.
    qreal pendingLine(qreal x, qreal y, qreal width)
    {
        const QFont f = fontOf(11 * sc, 400, true);
        const qreal h = std::max<qreal>(heightOf(f), 16);
        const qreal top = y + 8;
        const QColor soft = withAlpha(Qt::white, 0.7);
        // Includes the check that pendingId is set, which the two hit areas below depend on when
        // they dereference it.
        const bool held = m.pendingId && seams.session && seams.session->isHeldBack(m);
        // Stays 0 when the message is not held back or no clock is installed, and the label then
        // shows no countdown.
        int remaining = 0;
        if (held && seams.clock)
            remaining = pendingRemainingSeconds(m, seams.sendDelaySeconds ? seams.sendDelaySeconds() : 0,
                                                seams.clock->nowMs());
        // The spinner: a 12 × 12 open ring.
        RowPaintOp ring = boxOp(QRectF(x, top + (h - 12) / 2, 12, 12), Qt::transparent, 6, soft, 2);
        out.ops.append(ring);
        const QString label = remaining < 1 ? QStringLiteral("Enviando...")
                                            : QStringLiteral("Enviando en ") + QString::number(remaining) + QStringLiteral("s...");
        text(QRectF(x + 20, top, width - 20, h), label, f, soft);
        if (held && seams.rowActions) {
            const QFont bf = fontOf(11 * sc, 600);
            const QString del = QStringLiteral("Eliminar mensaje"), now = QStringLiteral("Enviar inmediatamente");
            const qreal dw = widthOf(bf, del) + 18, nw = widthOf(bf, now) + 18;
            qreal right = x + width;
            const qreal lw = widthOf(f, label) + 28;
            qreal by = top;
            // The label's 28 px extra cover the ring, its gap and some air before the buttons. In
            // a 300 px row, a 138 px label with buttons of 150 and 110 needs 402, so the buttons
            // move down. With h = 16 the function then returns 44 where a single line returns 24.
            if (x + lw + nw + 4 + dw > right) // too narrow: the buttons go on a line of their own
                by = top + h + 4;
            icon(QRectF(right - dw, by + (h - 14) / 2, 14, 14), RowPaintOp::Icon::close, soft);
            text(QRectF(right - dw + 18, by, dw - 18, h), del, bf, soft);
            hit(RowHitArea::Kind::deletePending, QRectF(right - dw, by, dw, h), *m.pendingId);
            // The buttons are laid from the right edge inwards: delete sits at the end, and the
            // send button starts 4 px to the left of it.
            right -= dw + 4;
            text(QRectF(right - nw + 18, by, nw - 18, h), now, bf, withAlpha(Qt::white, 0.9));
            text(QRectF(right - nw, by, 16, h), QStringLiteral("➤"), bf, withAlpha(Qt::white, 0.9));
            hit(RowHitArea::Kind::sendPendingNow, QRectF(right - nw, by, nw, h), *m.pendingId);
            return 8 + (by - top) + h;
        }
        return 8 + h;
    }

    // Reply, react, edit, pin and "Más opciones": icons with their names as
    // the hit values (the view's tooltips); none for system lines.
    qreal actionBar(qreal x, qreal y, qreal width)
    {
        if (!seams.rowActions || m.isSystem)
            return 0;
        const bool hasId = m.messageId && !m.messageId->isEmpty();
        // White only on the own bubble; plain and compact rows lie on the list background.
        const bool onOwnBubble = own && inBubble;
        const QColor quiet = onOwnBubble ? withAlpha(Qt::white, 0.6) : withAlpha(textSecondary, 0.6);
        // Each control takes 28 px from its left edge to the next one's. The hit area is 24 px
        // square, 4 px larger than the icon on every side, so neighbours stay 4 px apart and do
        // not overlap.
        const qreal top = y + 8, size = 16, step = size + 4 + 8;
        qreal cx = x;
        auto control = [&](RowHitArea::Kind kind, RowPaintOp::Icon which, const QColor &c, const QString &tip) {
            // A control that does not fit is dropped without moving the position, so everything
            // after it fails the same test. A width of 100 holds four controls, the last from 84
            // to 100; a fifth would start at 112.
            if (cx + size > x + width)
                return;
            icon(QRectF(cx, top, size, size), which, c);
            hit(kind, QRectF(cx - 4, top - 4, size + 8, size + 8), tip);
            cx += step;
        };
        control(RowHitArea::Kind::barReply, RowPaintOp::Icon::reply, quiet, QStringLiteral("Responder"));
        if (ctx.display.reactionsEnabled)
            control(RowHitArea::Kind::barReact, RowPaintOp::Icon::addReaction, quiet, QStringLiteral("Reaccionar"));
        // Editing needs the message's id, so an own message still without one shows no edit icon.
        if (own && hasId)
            control(RowHitArea::Kind::barEdit, RowPaintOp::Icon::edit, quiet, QStringLiteral("Editar"));
        if (ctx.isChannel())
            control(RowHitArea::Kind::barPin, RowPaintOp::Icon::pin, m.isPinned ? (onOwnBubble ? QColor(Qt::white) : primary) : quiet,
                    m.isPinned ? QStringLiteral("Desfijar mensaje") : QStringLiteral("Fijar mensaje"));
        if (cx + size <= x + width) {
            text(QRectF(cx, top - 2, size, size + 4), QStringLiteral("⋮"), fontOf(14 * sc, 700), quiet, Qt::AlignCenter);
            hit(RowHitArea::Kind::barMore, QRectF(cx - 4, top - 4, size + 8, size + 8), QStringLiteral("Más opciones"));
        }
        // The height is the same however many controls fitted, so a narrow row does not get
        // shorter by losing icons.
        return 8 + size;
    }

    // The quoted message of a reply, as a card that opens it whole; none
    // when the quoted message is not in the channel's buffer.
    qreal replyContext(qreal x, qreal y, qreal width)
    {
        if (!m.replyToMessageId || !seams.session)
            return 0;
        // Looked up at layout time, so the card shows the quoted message as it was then. A later
        // edit of it appears once this row is laid out again.
        const std::optional<ChatMessage> quoted = seams.session->findMessage(m.channel, *m.replyToMessageId);
        if (!quoted)
            return 0;
        const int count = quoted->messageId ? seams.session->countReplies(*quoted) : 0;
        const qreal pad = 10, top = y + 8;
        const QFont nickFont = fontOf(12 * sc, 700);
        const QFont quoteFont = fontOf(11 * sc, 400, true);
        const bool onBubble = own && inBubble;
        const QColor onCard = onBubble ? QColor(Qt::white) : primary;
        const qreal inner = std::max<qreal>(40, width - 2 * pad);
        const qsizetype cardOp = out.ops.size();
        out.ops.append(RowPaintOp{});
        // First line: reply icon, nick, edited and pinned marks.
        const qreal lineH = heightOf(nickFont);
        qreal lx = x + pad;
        icon(QRectF(lx, top + pad + (lineH - 14) / 2, 14, 14), RowPaintOp::Icon::reply, onCard);
        lx += 20;
        // The nick gives up 20 px to the reply icon before it and 36 px to the edited and pinned
        // marks after it. A 300 px card has 280 inside, which leaves at most 224 for the nick.
        const qreal nickW = std::min(widthOf(nickFont, quoted->nick) + 1, inner - 20 - 36);
        text(QRectF(lx, top + pad, nickW, lineH),
             metricsOf(nickFont).elidedText(quoted->nick, Qt::ElideRight, nickW), nickFont, onCard);
        lx += nickW + 4;
        if (quoted->isEdited) {
            icon(QRectF(lx, top + pad + (lineH - 12) / 2, 12, 12), RowPaintOp::Icon::edit, onCard);
            lx += 16;
        }
        if (quoted->isPinned)
            icon(QRectF(lx, top + pad + (lineH - 12) / 2, 12, 12), RowPaintOp::Icon::pin, onCard);
        // The quoted text: its first 80 characters, at most 4 lines.
        QString quote = removeControlCharacters(quoted->message);
        if (quote.size() > 80)
            quote = quote.left(80) + QStringLiteral("...");
        // Keeps the text clear of the arrow, and of the count badge when there is one. The badge
        // needs its 40 px only if the quoted message has replies.
        const qreal tailW = 16 + (count > 0 ? 40 : 0);
        const QStringList lines = wrapLines(quote, quoteFont, inner - tailW, 4);
        const QColor quoteColour = onBubble ? withAlpha(Qt::white, 0.8) : textSecondary;
        qreal ty = top + pad + lineH + 4;
        const qreal qh = heightOf(quoteFont);
        for (const QString &l : lines) {
            text(QRectF(x + pad, ty, inner - tailW, qh), l, quoteFont, quoteColour);
            ty += qh;
        }
        const qreal cardH = (ty - top) + pad;
        // The end: a forward arrow and the reply count badge.
        qreal ex = x + width - pad - 12;
        icon(QRectF(ex, top + (cardH - 12) / 2, 12, 12), RowPaintOp::Icon::forward, onCard);
        if (count > 0) {
            const QFont badgeFont = fontOf(10 * sc, 700);
            const QString n = QString::number(count);
            // From the left: 4 px padding, the 10 px icon, a 3 px gap, the number and 4 px
            // padding. The number therefore starts at 17, the offset used below.
            const qreal bw = 4 + 10 + 3 + widthOf(badgeFont, n) + 4;
            ex -= bw + 4;
            const qreal bh = heightOf(badgeFont) + 4;
            box(QRectF(ex, top + (cardH - bh) / 2, bw, bh), withAlpha(onCard, 0.15), 6);
            icon(QRectF(ex + 4, top + (cardH - 10) / 2, 10, 10), RowPaintOp::Icon::reply, onCard);
            text(QRectF(ex + 17, top + (cardH - bh) / 2, bw - 17, bh), n, badgeFont, onCard);
        }
        RowPaintOp &card = out.ops[cardOp];
        card.kind = RowPaintOp::Kind::Box;
        card.rect = QRectF(x, top, width, cardH);
        card.fill = withAlpha(primary, 0.15);
        card.fill2 = withAlpha(primary, 0.08);
        card.radius = 10;
        card.border = withAlpha(primary, 0.3);
        card.borderWidth = 1.5;
        hit(RowHitArea::Kind::replyContext, card.rect, *m.replyToMessageId);
        // The 8 px gap above the card is part of the returned height. plainRow passes its position
        // less 8 to cancel it.
        return 8 + cardH;
    }

    static QStringList wrapLines(const QString &textIn, const QFont &font, qreal width, int maxLines)
    {
        const QFontMetricsF fm = metricsOf(font);
        QStringList out;
        // Line breaks and runs of blanks become single spaces, so the quote is wrapped anew and
        // the search for a blank below needs to look for one character only.
        QString rest = textIn.simplified();
        while (!rest.isEmpty() && out.size() < maxLines) {
            // The last allowed line takes everything that is left and is shortened with an
            // ellipsis. A rest that already fits passes through the same call unchanged.
            if (out.size() == maxLines - 1 || fm.horizontalAdvance(rest) <= width) {
                out << fm.elidedText(rest, Qt::ElideRight, width);
                break;
            }
            // The longest run of words that fits; a single long word is cut.
            qsizetype cut = rest.size();
            // Stops at one character even when that is too wide. Each round thus removes something
            // from the rest, and the outer loop comes to an end at any width.
            while (cut > 1 && fm.horizontalAdvance(rest.left(cut)) > width)
                --cut;
            // The search includes the cut position itself, so a line that ends exactly before a
            // blank keeps its last word. For "hola mundo feliz" with room for 12 characters the
            // blank at 10 is found: the line is "hola mundo" and "feliz" remains. Without a blank
            // the word is split where it stops fitting.
            const qsizetype space = rest.lastIndexOf(u' ', cut);
            if (space > 0 && cut < rest.size())
                cut = space;
            out << rest.left(cut).trimmed();
            rest = rest.mid(cut).trimmed();
        }
        return out;
    }

    // ---- bubble
    qreal bubbleRow(qreal top)
    {
        const bool compactDensity = ctx.display.compactDensity;
        const qreal vpad = compactDensity ? 2 : 8;
        const qreal avatarD = 48 * ctx.display.avatarScale;
        const bool leftAvatar = !ctx.isChannel() && !own;
        const qreal x0 = 16, x1 = W - 16;
        // Each side with a large avatar gives up its size and a 12 px gap. For an own message at
        // scale 1 and W = 700, 608 are available and the bubble stops at 500, starting at 124. At
        // W = 400 it takes all 308 and starts at 16.
        const qreal avail = x1 - x0 - (leftAvatar ? avatarD + 12 : 0) - (own ? avatarD + 12 : 0);
        const qreal bw = std::max<qreal>(80, std::min<qreal>(500, avail));
        const qreal px = 16, py = compactDensity ? 6 : 12;
        const qreal cw = bw - 2 * px;
        const QColor nickCol = nickColour();

        // Content in local coordinates, moved into the bubble at the end.
        const qsizetype bubbleOp = out.ops.size();
        // The bubble's own box, kept as an index because the list grows before it is filled in.
        out.ops.append(RowPaintOp{});
        // Counted after the placeholder, so the later shift moves the content and leaves out the
        // bubble, whose rectangle is set in row coordinates.
        const qsizetype opStart = out.ops.size(), hitStart = out.hits.size();

        const bool prominent = robot || prefix.has_value();
        const QFont nickFont = fontOf((prominent ? 15 : 14) * sc, prominent ? 700 : 600, false, 0.2);
        const qreal headerH = std::max<qreal>(heightOf(nickFont), 20);
        qreal hx = 0;
        const QFont timeFont = fontOf(11 * sc, 500);
        if (ctx.display.showTimestamp && ctx.timestampPosition == MessageTimestampPosition::beforeNick) {
            const QString t = timeText(m.timestamp);
            const qreal tw = widthOf(timeFont, t);
            text(QRectF(hx, 0, tw, headerH), t, timeFont, timeColour(0.9, 0.6));
            hx += tw + 6;
        }
        // The nick's click area begins here: it takes in the inline avatar and the role icon, but
        // not a time stamp shown in front.
        const qreal nickStart = hx;
        const bool inlineAvatar = ctx.isChannel() && ctx.display.showInlineChannelAvatar;
        if (inlineAvatar && ctx.avatarPosition == ChannelAvatarPosition::left) {
            avatar(QRectF(hx, (headerH - 18) / 2, 18, 18), m.nick, nickCol, false);
            hx += 18 + 6;
        }
        if (prominent) {
            const QString iconText = seams.senderLook().userListIconFor(prefix, robot, m.nick) + u' ';
            const QFont f = fontOf(14 * sc);
            const qreal w = widthOf(f, iconText);
            text(QRectF(hx, 0, w, headerH), iconText, f, own ? QColor(Qt::white) : nickCol);
            hx += w;
        }
        // This local hides the method of the same name for the rest of the function. On own
        // bubbles the nick is white, whereas nickCol above keeps the sender's colour for the
        // avatars.
        QColor nickColour = own ? QColor(Qt::white) : nickRoleColour(false, robot, prefix, ownColour, nickCol);
        // The badge's width is set aside before the nick is measured, so a long nick is shortened
        // instead of pushing the tools out of the bubble. With 468 px inside and a 66 px badge,
        // the nick may take 394.
        const qreal badgeW = toolsBadgeWidth(timeFont);
        const qreal nickW = std::min(nickWidthOf(nickFont) + 1, std::max<qreal>(20, cw - hx - badgeW - 8));
        QFont underlined = nickFont;
        underlined.setUnderline(true);
        nickText(QRectF(hx, 0, nickW, headerH), underlined, nickColour);
        hx += nickW;
        if (inlineAvatar && ctx.avatarPosition == ChannelAvatarPosition::right) {
            hx += 6;
            avatar(QRectF(hx, (headerH - 18) / 2, 18, 18), m.nick, nickCol, false);
            hx += 18;
        }
        hit(RowHitArea::Kind::nick, QRectF(nickStart, 0, hx - nickStart, headerH), m.nick);
        toolsBadge(hx + 8, headerH, timeFont);

        qreal y = headerH + 8;
        y += body(0, y, cw);
        y += bubbleFooter(0, y, cw);
        const qreal bubbleH = y + 2 * py;

        const qreal contentH = std::max(bubbleH, leftAvatar || own ? avatarD : 0);
        const qreal bx = own ? x1 - (avatarD + 12) - bw : x0 + (leftAvatar ? avatarD + 12 : 0);
        // Avatar and bubble share their bottom edge. When the avatar is the taller one, a 44 px
        // bubble beside a 48 px avatar starts 4 px lower.
        const qreal by = top + vpad + contentH - bubbleH;
        translate(out, opStart, hitStart, bx + px, by + py);
        out.bodyRect.translate(bx + px, by + py);

        RowPaintOp &bubble = out.ops[bubbleOp];
        bubble.kind = RowPaintOp::Kind::Box;
        bubble.rect = QRectF(bx, by, bw, bubbleH);
        bubble.radius = 20;
        bubble.smallCornerRadius = 4;
        // The tighter corner is at the bottom on the side the message comes from: right for own
        // messages, left for the others.
        bubble.smallCornerRight = own;
        if (own) {
            bubble.fill = ownColour;
            bubble.fill2 = withAlpha(ownColour, 0.9);
            bubble.shadow = withAlpha(ownColour, 0.3);
        } else if (robot) {
            bubble.fill = QColor::fromRgba(0xFFFFF8DC);
            bubble.fill2 = QColor::fromRgba(0xFFFFFACD);
            bubble.border = withAlpha(QColor::fromRgba(0xFFFFD700), 0.4);
            bubble.borderWidth = 2;
            bubble.shadow = withAlpha(Qt::black, 0.1);
        } else {
            bubble.fill = surface;
            bubble.fill2 = withAlpha(surface, 0.95);
            bubble.border = withAlpha(textPrimary, 0.1);
            bubble.borderWidth = 1;
            bubble.shadow = withAlpha(Qt::black, 0.1);
        }
        // The large avatars are added after the shift, so their rectangles are given directly in
        // row coordinates. Adding them earlier would move them by the bubble's offset.
        if (leftAvatar)
            avatar(QRectF(x0, top + vpad + contentH - avatarD, avatarD, avatarD), m.nick, nickCol, false);
        if (own)
            avatar(QRectF(x1 - avatarD, top + vpad + contentH - avatarD, avatarD, avatarD), m.nick, ownColour, true);
        return contentH + 2 * vpad;
    }

    qreal toolsBadgeWidth(const QFont &timeFont) const
    {
        // Three 14 px icons with 4 px between them and 8 px at each end come to 66. A time inside
        // the badge adds its own width and another 4.
        qreal w = 8 + 14 + 4 + 14 + 4 + 14 + 8;
        if (ctx.display.showTimestamp && ctx.timestampPosition == MessageTimestampPosition::afterNick)
            w += widthOf(fontOf(10 * sc, 500, false, 0.3), QStringLiteral("00:00")) + 4;
        Q_UNUSED(timeFont);
        return w;
    }

    void toolsBadge(qreal x, qreal headerH, const QFont &timeFont)
    {
        const qreal w = toolsBadgeWidth(timeFont);
        const qreal h = 20;
        const qreal y = (headerH - h) / 2;
        box(QRectF(x, y, w, h), own ? withAlpha(Qt::white, 0.2) : withAlpha(textPrimary, 0.08), 8);
        qreal cx = x + 8;
        if (ctx.display.showTimestamp && ctx.timestampPosition == MessageTimestampPosition::afterNick) {
            const QFont f = fontOf(10 * sc, 500, false, 0.3);
            const QString t = timeText(m.timestamp);
            // Reserves the width of a fixed sample instead of the real time, the same one
            // toolsBadgeWidth counts. The icons then stand in the same place in every badge, and
            // the badge's two measurements agree.
            const qreal tw = widthOf(f, QStringLiteral("00:00"));
            text(QRectF(cx, y, tw, h), t, f, timeColour(0.9, 0.6));
            cx += tw + 4;
        }
        const QColor quiet = own ? withAlpha(Qt::white, 0.6) : withAlpha(textPrimary, 0.4);
        const bool pinned = seams.localPins && seams.localPins->isMarked(m);
        icon(QRectF(cx, y + 3, 14, 14), RowPaintOp::Icon::pin, pinned ? accent : quiet);
        // Each area is 18 px wide and begins 2 px before its icon, and the icons are 18 px apart,
        // so the three areas touch without gaps or overlap.
        hit(RowHitArea::Kind::pin, QRectF(cx - 2, y, 18, h));
        cx += 18;
        icon(QRectF(cx, y + 3, 14, 14), RowPaintOp::Icon::copy, quiet);
        hit(RowHitArea::Kind::copy, QRectF(cx - 2, y, 18, h));
        cx += 18;
        const bool favourite = seams.favourites && seams.favourites->isMarked(m);
        icon(QRectF(cx, y + 3, 14, 14), favourite ? RowPaintOp::Icon::starFilled : RowPaintOp::Icon::star,
             favourite ? QColor::fromRgba(0xFFFFC107) : quiet);
        hit(RowHitArea::Kind::star, QRectF(cx - 2, y, 18, h));
    }

    // ---- plain
    qreal plainRow(qreal top)
    {
        const bool dense = ctx.display.compactDensity;
        const qreal mx = dense ? 6 : 8, my = dense ? 1 : 4, pad = dense ? 8 : 12;
        // The card's margin and padding are taken off on both sides: at W = 400 the content is 360
        // wide, or 372 when dense.
        const qreal cw = W - 2 * mx - 2 * pad;
        const qsizetype cardOp = out.ops.size();
        out.ops.append(RowPaintOp{});
        const qsizetype opStart = out.ops.size(), hitStart = out.hits.size();
        const QColor nickCol = nickColour();
        qreal y = 0;
        // A row that continues a group starts straight with its quoted card or body; the nick,
        // avatar, stamp and channel name stay with the group's first row.
        if (!layout.groupedWithPrevious) {
            const bool showAvatar = ctx.isChannel() && ctx.display.showInlineChannelAvatar
                                 && ctx.avatarPosition != ChannelAvatarPosition::hidden;
            const qreal d = 40 * ctx.display.avatarScale;
            const QFont nf = fontOf(14 * sc, 700);
            const qreal lineH = std::max(heightOf(nf), showAvatar ? d : 0);
            const QFont tf = fontOf(12 * sc);
            qreal x = 0;
            // Draws the stamp at the current x and moves x past it, so the same code serves the
            // position before the nick and the one after it.
            const auto time = [&]() {
                const QString t = timeText(m.timestamp);
                const qreal w = widthOf(tf, t);
                text(QRectF(x, 0, w, lineH), t, tf, stampColour(withAlpha(textSecondary, 0.9)));
                x += w + 6;
            };
            if (ctx.display.showTimestamp && ctx.timestampPosition == MessageTimestampPosition::beforeNick)
                time();
            const QColor avatarColour = own ? ownColour : nickCol;
            if (showAvatar && ctx.avatarPosition == ChannelAvatarPosition::left) {
                avatar(QRectF(x, (lineH - d) / 2, d, d), m.nick, avatarColour, false);
                x += d + 8;
            }
            const QColor nc = nickRoleColour(own, robot, prefix, primary,
                                             ctx.styleNickColour ? QColor::fromRgba(*ctx.styleNickColour) : accent);
            // Leaves 80 px for whatever follows the nick in the header: with 360 inside and
            // nothing in front, a nick gets at most 280. It keeps 20 px even in a very narrow row.
            const qreal nw = std::min(nickWidthOf(nf) + 1, std::max<qreal>(20, cw - x - 80));
            nickText(QRectF(x, 0, nw, lineH), nf, nc);
            hit(RowHitArea::Kind::nick, QRectF(x, 0, nw, lineH), m.nick);
            x += nw + 6;
            if (showAvatar && ctx.avatarPosition == ChannelAvatarPosition::right) {
                avatar(QRectF(x, (lineH - d) / 2, d, d), m.nick, avatarColour, false);
                x += d + 6;
            }
            if (ctx.display.showTimestamp && ctx.timestampPosition == MessageTimestampPosition::afterNick)
                time();
            const QFont cf = fontOf(11 * sc, 400, true);
            text(QRectF(x, 0, std::max<qreal>(0, cw - x), lineH), m.channel, cf, withAlpha(textSecondary, 0.7));
            y = lineH + 4;
        }
        if (!ctx.isChannel() || ctx.display.threadsInChannels) {
            // The position less 8 cancels the card's built-in gap, so the card starts exactly at
            // y. For a 50 px card the call returns 58 and y grows by 56: the card and 6 px before
            // the body.
            const qreal reply = replyContext(0, y - 8, cw);
            if (reply > 0)
                y += reply - 8 + 6;
        }
        y += body(0, y, cw);
        if (ctx.display.showTimestamp && ctx.timestampPosition == MessageTimestampPosition::afterMessage) {
            const QFont tf = fontOf(12 * sc);
            text(QRectF(0, y + 2, cw, heightOf(tf)), timeText(m.timestamp), tf, stampColour(withAlpha(textSecondary, 0.9)),
                 Qt::AlignRight | Qt::AlignVCenter);
            y += 2 + heightOf(tf);
        }
        const qreal strip = reactions(0, y + 8, cw, false);
        if (strip > 0)
            y += 8 + strip;
        y += actionBar(0, y, cw);
        // The card's box is not included, since the positions were counted after it. All content
        // moves by the margin plus the padding.
        translate(out, opStart, hitStart, mx + pad, top + my + pad);
        out.bodyRect.translate(mx + pad, top + my + pad);
        RowPaintOp &card = out.ops[cardOp];
        card.kind = RowPaintOp::Kind::Box;
        card.rect = QRectF(mx, top + my, W - 2 * mx, y + 2 * pad);
        card.fill = withAlpha(surface, 0.5);
        card.radius = 8;
        card.border = withAlpha(textPrimary, 0.1);
        card.borderWidth = 1;
        return y + 2 * pad + 2 * my;
    }

    // ---- compact
    qreal compactRow(qreal top)
    {
        const qreal padH = 12, padV = ctx.display.compactDensity ? 0.5 : 1.5;
        const qreal cw = W - 2 * padH;
        const qsizetype opStart = out.ops.size(), hitStart = out.hits.size();
        // An action never counts as the first of a group, because its line already begins with the
        // nick; a header would show it twice.
        const bool firstOfGroup = !layout.groupedWithPrevious && !m.isAction;
        const bool privateChat = !ctx.isChannel();
        const bool showAvatar = firstOfGroup && (privateChat || (ctx.display.showInlineChannelAvatar
                                                                 && ctx.avatarPosition != ChannelAvatarPosition::hidden));
        // Private conversations put the avatar on the left whatever position is chosen, since that
        // setting is for channels.
        const bool avatarLeft = privateChat || ctx.avatarPosition == ChannelAvatarPosition::left;
        const qreal d = 30 * ctx.display.avatarScale;
        const QColor nickCol = nickColour();
        const QFont tf = fontOf(12 * sc);
        const QString t = timeText(m.timestamp);
        const qreal tw = widthOf(tf, t);
        const bool times = ctx.display.showTimestamp;
        const auto pos = ctx.timestampPosition;

        qreal x = 0;
        if (showAvatar && avatarLeft) {
            avatar(QRectF(0, 2, d, d), m.nick, own ? ownColour : nickCol, false);
            x = d + 8;
        }
        qreal y = 0;
        if (firstOfGroup) {
            const QFont nf = fontOf(14 * sc, 700);
            const qreal lineH = heightOf(nf);
            const QColor nc = nickRoleColour(own, robot, prefix, ownColour, nickCol);
            const qreal nw = std::min(nickWidthOf(nf) + 1, std::max<qreal>(20, cw - x - 60));
            nickText(QRectF(x, 0, nw, lineH), nf, nc);
            hit(RowHitArea::Kind::nick, QRectF(x, 0, nw, lineH), m.nick);
            qreal hx = x + nw + 6;
            if (showAvatar && !avatarLeft) {
                avatar(QRectF(hx, (lineH - d) / 2, d, d), m.nick, own ? ownColour : nickCol, false);
                hx += d + 6;
            }
            if (times && pos == MessageTimestampPosition::afterNick)
                text(QRectF(hx, 0, tw, lineH), t, tf, stampColour(withAlpha(textSecondary, 0.9)));
            // An avatar on the left is not counted here, as the text runs beside it and not below.
            // One on the right belongs to the header line and can make it taller.
            y = std::max(lineH, showAvatar && !avatarLeft ? d : 0);
        }
        // Text line: the head-position time (or its invisible copy) keeps texts aligned.
        qreal tx = x;
        if (times && pos != MessageTimestampPosition::afterMessage) {
            // With the time placed after the nick, a group's first row shows it in the header and
            // leaves this column blank; rows without a header fill the column. Both advance by the
            // same width.
            if (pos == MessageTimestampPosition::beforeNick || !firstOfGroup)
                text(QRectF(tx, y, tw, heightOf(tf) + 4), t, tf, stampColour(withAlpha(textSecondary, 0.9)));
            tx += tw + 6;
        }
        // Reserves a column at the right end for a trailing time before the text is wrapped, so
        // that long lines do not run under it.
        const qreal afterW = times && pos == MessageTimestampPosition::afterMessage ? tw + 6 : 0;
        const qreal textH = body(tx, y, cw - tx - afterW, compactEmojiSize(m.message, robot));
        if (afterW > 0)
            text(QRectF(cw - tw, y + textH - heightOf(tf) - 2, tw, heightOf(tf)), t, tf, stampColour(withAlpha(textSecondary, 0.9)));
        y += textH;
        const qreal strip = reactions(tx, y + 2, cw - tx, true);
        if (strip > 0)
            y += 2 + strip;
        y += actionBar(tx, y, cw - tx);
        // The left avatar starts at 2, so a row with little text must still reach its lower edge:
        // at 30 px the height is at least 32.
        if (showAvatar && avatarLeft)
            y = std::max(y, d + 2);
        translate(out, opStart, hitStart, padH, top + padV);
        out.bodyRect.translate(padH, top + padV);
        return y + 2 * padV;
    }

public:
    const MessageRowDelegate &delegate;
    const MessageListContext &ctx;
    const MessageListSeams &seams;
    const ChatMessage &m;
    const MessageRowLayout &layout;
    qreal W;
    bool paletteOpen;
    bool own = false;
    // Set by messageRow for bubbles alone. It stays false in the notice cards, so an own message
    // shown there does not get the white-on-bubble colours.
    bool inBubble = false;
    bool robot = false;
    std::optional<QString> prefix;
    QColor primary, accent, surface, textPrimary, textSecondary, ownColour;
    double sc = 1;
    RowPaint out;
};

void drawIcon(QPainter &p, const RowPaintOp &op)
{
    const QRectF r = op.rect;
    // The stroke grows with the icon but not below 1.2 px: an 18 px icon gets 2, a 10 px one 1.2.
    QPen pen(op.colour, std::max<qreal>(1.2, r.width() / 9));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    // Half the icon's width is the unit for the shapes below, so they scale with the rectangle.
    // They are drawn for square boxes; another proportion would shift the parts measured from
    // different edges.
    const qreal u = r.width() / 2;
    using I = RowPaintOp::Icon;
    switch (op.icon) {
    case I::none:
        break;
    case I::addReaction: {
        p.drawEllipse(QRectF(r.left(), r.top() + u * 0.3, u * 1.6, u * 1.6));
        const QPointF f(r.left() + u * 0.8, r.top() + u * 1.1);
        p.drawPoint(f + QPointF(-u * 0.3, -u * 0.2));
        p.drawPoint(f + QPointF(u * 0.3, -u * 0.2));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from the right. Starting
        // at 200 and running for 140 degrees gives the lower curve of a smile.
        p.drawArc(QRectF(f.x() - u * 0.4, f.y() - u * 0.2, u * 0.8, u * 0.6), 200 * 16, 140 * 16);
        p.drawLine(QPointF(r.right() - u * 0.3, r.top()), QPointF(r.right() - u * 0.3, r.top() + u * 0.7));
        p.drawLine(QPointF(r.right() - u * 0.65, r.top() + u * 0.35), QPointF(r.right() + u * 0.05, r.top() + u * 0.35));
        break;
    }
    case I::close:
        p.drawLine(r.topLeft() + QPointF(u * 0.4, u * 0.4), r.bottomRight() - QPointF(u * 0.4, u * 0.4));
        p.drawLine(r.topRight() + QPointF(-u * 0.4, u * 0.4), r.bottomLeft() + QPointF(u * 0.4, -u * 0.4));
        break;
    case I::pin: {
        p.drawLine(QPointF(c.x(), c.y() + u * 0.1), QPointF(c.x(), r.bottom()));
        p.setBrush(op.colour);
        p.drawEllipse(QRectF(c.x() - u * 0.45, r.top(), u * 0.9, u * 0.9));
        p.drawLine(QPointF(c.x() - u * 0.7, c.y() + u * 0.1), QPointF(c.x() + u * 0.7, c.y() + u * 0.1));
        break;
    }
    case I::copy:
        p.drawRoundedRect(QRectF(r.left() + u * 0.5, r.top(), u * 1.3, u * 1.4), 2, 2);
        p.drawRoundedRect(QRectF(r.left() + u * 0.1, r.top() + u * 0.5, u * 1.3, u * 1.4), 2, 2);
        break;
    case I::star:
    case I::starFilled: {
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            // Ten corners, 36 degrees apart and starting at the top, alternate between the full
            // radius and 0.42 of it. The sine is subtracted because y grows downwards on screen.
            const qreal a = M_PI / 2 + i * M_PI / 5;
            const qreal rad = i % 2 ? u * 0.42 : u;
            star << QPointF(c.x() + rad * std::cos(a), c.y() - rad * std::sin(a));
        }
        if (op.icon == I::starFilled)
            p.setBrush(op.colour);
        p.drawPolygon(star);
        break;
    }
    case I::edit:
        p.drawLine(r.bottomLeft() + QPointF(u * 0.2, -u * 0.2), r.topRight() + QPointF(-u * 0.3, u * 0.3));
        p.drawLine(r.bottomLeft() + QPointF(u * 0.2, -u * 0.2), r.bottomLeft() + QPointF(u * 0.7, -u * 0.2));
        break;
    case I::forward:
        p.drawLine(QPointF(r.left() + u * 0.2, c.y()), QPointF(r.right() - u * 0.2, c.y()));
        p.drawPolyline(QPolygonF({QPointF(c.x(), r.top() + u * 0.3), QPointF(r.right() - u * 0.2, c.y()),
                                  QPointF(c.x(), r.bottom() - u * 0.3)}));
        break;
    case I::doubleTick:
        p.drawPolyline(QPolygonF({r.topLeft() + QPointF(0, u), r.topLeft() + QPointF(u * 0.5, u * 1.5),
                                  r.topLeft() + QPointF(u * 1.3, u * 0.5)}));
        p.drawPolyline(QPolygonF({r.topLeft() + QPointF(u * 0.8, u * 1.5), r.topLeft() + QPointF(u * 2, u * 0.5)}));
        break;
    case I::reply:
        p.drawPolyline(QPolygonF({QPointF(r.left() + u * 0.8, r.top() + u * 0.3), QPointF(r.left(), c.y() - u * 0.2),
                                  QPointF(r.left() + u * 0.8, c.y() + u * 0.3)}));
        p.drawArc(QRectF(r.left(), c.y() - u * 0.2, u * 2, u * 1.6), 90 * 16, -90 * 16);
        break;
    case I::info:
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        p.drawLine(QPointF(c.x(), c.y() - u * 0.1), QPointF(c.x(), c.y() + u * 0.5));
        p.drawPoint(QPointF(c.x(), c.y() - u * 0.45));
        break;
    case I::personPlus:
    case I::personMinus:
    case I::personOff: {
        p.drawEllipse(QRectF(r.left() + u * 0.35, r.top(), u * 0.8, u * 0.8));
        p.drawArc(QRectF(r.left(), r.top() + u * 0.9, u * 1.5, u * 1.4), 0, 180 * 16);
        // The three person icons share the head and shoulders. Plus and minus are drawn around
        // this point at the upper right, while the offline sign strikes through the whole icon.
        const QPointF m(r.right() - u * 0.35, r.top() + u * 0.75);
        if (op.icon == I::personPlus) {
            p.drawLine(m - QPointF(u * 0.35, 0), m + QPointF(u * 0.35, 0));
            p.drawLine(m - QPointF(0, u * 0.35), m + QPointF(0, u * 0.35));
        } else if (op.icon == I::personMinus) {
            p.drawLine(m - QPointF(u * 0.35, 0), m + QPointF(u * 0.35, 0));
        } else {
            p.drawLine(r.topLeft(), r.bottomRight());
        }
        break;
    }
    case I::lock:
        p.drawRoundedRect(QRectF(r.left() + u * 0.2, c.y() - u * 0.1, u * 1.6, u * 1.1), 2, 2);
        p.drawArc(QRectF(c.x() - u * 0.5, r.top(), u, u * 1.2), 0, 180 * 16);
        break;
    }
}

void drawBox(QPainter &p, const RowPaintOp &op, const QRectF &r)
{
    const QPainterPath path = bubblePath(r, op.radius, op.smallCornerRadius, op.smallCornerRight);
    if (op.shadow.isValid() && op.shadow.alpha() > 0) {
        // A soft shadow: two offset layers instead of a blur.
        QColor s = op.shadow;
        // Alpha is halved before each layer: a shadow of 0.4 is drawn at 0.2 shifted by 2 px, then
        // at 0.1 shifted by 4. Both lie under the fill and show through where that is translucent.
        s.setAlphaF(s.alphaF() * 0.5f);
        p.fillPath(path.translated(0, 2), s);
        s.setAlphaF(s.alphaF() * 0.5f);
        p.fillPath(path.translated(0, 4), s);
    }
    // A second colour turns the fill into a gradient, running left to right or from corner to
    // corner. With neither colour set, the box is just its shadow and border.
    if (op.fill2.isValid()) {
        QLinearGradient g(r.topLeft(), op.horizontalGradient ? r.topRight() : r.bottomRight());
        g.setColorAt(0, op.fill);
        g.setColorAt(1, op.fill2);
        p.fillPath(path, g);
    } else if (op.fill.isValid()) {
        p.fillPath(path, op.fill);
    }
    if (op.borderWidth > 0 && op.border.isValid()) {
        // The pen is centred on the path, so half of the border's width falls outside the
        // rectangle. Images that hold boxes need a margin for it.
        p.setPen(QPen(op.border, op.borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

// Icons and small boxes (avatars, badges, marks) repeat on every row: each
// is drawn once per look and quarter-pixel offset, then copied.
struct SmallOpKey {
    int kind, icon;
    int w, h; // in 1/64 px
    QRgb colour, fill, fill2, border, shadow;
    int radius, smallRadius, borderWidth; // in 1/64 px
    bool smallRight, horizontal;
    int fx, fy; // offset within the pixel, in quarters
    bool operator==(const SmallOpKey &) const = default;
};
size_t qHash(const SmallOpKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.kind, k.icon, k.w, k.h, k.colour, k.fill, k.fill2, k.border, k.shadow, k.radius,
                      k.smallRadius, k.borderWidth, k.smallRight, k.horizontal, k.fx, k.fy);
}

// Whole numbers in place of fractions make keys compare and hash exactly; 16.5 px becomes 1056.
// Sizes that round to the same 1/64 px share one image.
int sixtyFourths(qreal v)
{
    return int(std::lround(v * 64));
}

QRgb rgbaOrNone(const QColor &c)
{
    // An unset QColor reports opaque black, so without this a box with no border colour would
    // match the key of one with a black border.
    return c.isValid() ? c.rgba() : 0x00FFFFFFu; // transparent white: never a drawn colour's value
}

void drawSmallOp(QPainter &p, const RowPaintOp &op, const QRectF &r)
{
    if (op.kind == RowPaintOp::Kind::Box) {
        drawBox(p, op, r);
        return;
    }
    // drawIcon reads its place from the step itself, so the step is copied and moved; drawBox is
    // handed the rectangle separately.
    RowPaintOp placed = op;
    placed.rect = r;
    drawIcon(p, placed);
}

void drawCachedSmall(QPainter &p, const RowPaintOp &op, const QRectF &r)
{
    const QTransform &t = p.worldTransform();
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The cached images are plain pixels at ratio 1. A scaled or rotated painter or another pixel
    // ratio would resample them, and boxes over 64 px, such as most message bubbles, would fill
    // the cache with large images. All of these are drawn directly.
    if (t.type() > QTransform::TxTranslate || dpr != 1.0 || r.width() > 64 || r.height() > 64) {
        drawSmallOp(p, op, r);
        return;
    }
    static auto *cache = new QCache<SmallOpKey, QImage>(1024);
    constexpr int kMargin = 6; // pen caps, borders and the shadow's 4 px reach past the box
    const QPointF device = t.map(r.topLeft());
    const qreal ox = device.x() - std::floor(device.x()), oy = device.y() - std::floor(device.y());
    // Splits the position into a whole pixel and the nearest quarter. At x = 10.3 the quarter is
    // 1, so the image is drawn for an offset of 0.25 and placed at 10. At x = 10.9 it rounds to 4
    // quarters: the offset becomes 0 and the image goes to 11.
    const int qx = int(std::lround(ox * 4)), qy = int(std::lround(oy * 4));
    const int fx = qx % 4, fy = qy % 4;
    const bool box = op.kind == RowPaintOp::Kind::Box;
    const SmallOpKey key{int(op.kind), int(op.icon), sixtyFourths(r.width()), sixtyFourths(r.height()),
                         box ? 0u : op.colour.rgba(), box ? rgbaOrNone(op.fill) : 0u, box ? rgbaOrNone(op.fill2) : 0u,
                         box ? rgbaOrNone(op.border) : 0u, box ? rgbaOrNone(op.shadow) : 0u,
                         box ? sixtyFourths(op.radius) : 0, box ? sixtyFourths(op.smallCornerRadius) : 0,
                         box ? sixtyFourths(op.borderWidth) : 0, box && op.smallCornerRight,
                         box && op.horizontalGradient, fx, fy};
    QImage *image = cache->object(key);
    if (!image) {
        // The margin is added on both sides, and one more pixel takes up the quarter offset: a 16
        // px icon gets a 29 px image.
        image = new QImage(int(std::ceil(r.width())) + 2 * kMargin + 1, int(std::ceil(r.height())) + 2 * kMargin + 1,
                           QImage::Format_ARGB32_Premultiplied);
        image->fill(Qt::transparent);
        QPainter ip(image);
        ip.setRenderHint(QPainter::Antialiasing);
        drawSmallOp(ip, op, QRectF(kMargin + fx / 4.0, kMargin + fy / 4.0, r.width(), r.height()));
        ip.end();
        // The cache owns the image from here. Every entry costs 1 of 1024, so the new one is not
        // refused and the pointer is still good for the copy below.
        cache->insert(key, image);
    }
    // The image's pixels lie on the device's: a quarter rounded up to a
    // whole pixel moves to the next one.
    const QPointF at(std::floor(device.x()) + qx / 4, std::floor(device.y()) + qy / 4);
    // Maps the whole device pixel back to the painter's coordinates, as its translation is still
    // active. The copy then lands exactly on the pixel grid and stays sharp.
    p.drawImage(t.inverted().map(at) - QPointF(kMargin, kMargin), *image);
}

} // namespace

int pendingRemainingSeconds(const ChatMessage &message, int settingDelay, qint64 nowMs)
{
    // The message's own delay goes before the setting, and zero or less means nothing to wait for.
    // Elapsed time is cut to whole seconds: with a delay of 10 and 3.9 s gone, 7 remain. The clamp
    // keeps a timestamp ahead of the clock from showing more than the full delay, and a late call
    // from going below 0.
    const int delay = message.delaySeconds.value_or(settingDelay);
    if (delay < 1)
        return 0;
    const qint64 elapsed = (nowMs - message.timestamp.toMSecsSinceEpoch()) / 1000; // truncated
    return int(std::clamp<qint64>(delay - elapsed, 0, delay));
}

RowPaintOp boxOp(const QRectF &rect, const QColor &fill, qreal radius, const QColor &border, qreal borderWidth)
{
    RowPaintOp op;
    op.kind = RowPaintOp::Kind::Box;
    op.rect = rect;
    op.fill = fill;
    op.radius = radius;
    op.border = border;
    op.borderWidth = borderWidth;
    return op;
}

RowPaintOp textOp(const QRectF &rect, const QString &text, const QFont &font, const QColor &colour, int align)
{
    RowPaintOp op;
    op.kind = RowPaintOp::Kind::Text;
    op.rect = rect;
    op.text = text;
    op.font = font;
    op.colour = colour;
    op.align = align;
    return op;
}

RowPaintOp iconOp(const QRectF &rect, RowPaintOp::Icon icon, const QColor &colour)
{
    RowPaintOp op;
    op.kind = RowPaintOp::Kind::Icon;
    op.rect = rect;
    op.icon = icon;
    op.colour = colour;
    return op;
}

QPainterPath bubblePath(const QRectF &r, qreal radius, qreal smallRadius, bool smallRight)
{
    QPainterPath path;
    // No radius may exceed half of the shorter side, or opposite arcs would cross. A box of 100 ×
    // 24 asked for a radius of 20 gets 12.
    const qreal maxR = std::min(r.width(), r.height()) / 2;
    const qreal big = std::min(radius, maxR);
    const qreal tl = big, tr = big;
    // A small radius of zero or more applies to one bottom corner, chosen by smallRight. A
    // negative one leaves all four corners alike.
    const qreal br = smallRadius >= 0 && smallRight ? std::min(smallRadius, maxR) : big;
    const qreal bl = smallRadius >= 0 && !smallRight ? std::min(smallRadius, maxR) : big;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // The outline runs clockwise from the top left. arcTo takes whole degrees, and a negative
    // sweep turns clockwise, so each corner is a quarter turn that begins where the last edge
    // ended.
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

void paintRowOps(QPainter &p, const QList<RowPaintOp> &ops, const QPointF &origin, RowOpsPass pass)
{
    for (const RowPaintOp &op : ops) {
        // The custom pass keeps the custom steps and the fixed pass keeps the rest. When a row is
        // painted in two passes, its custom steps therefore end up above the fixed ones, whatever
        // their place in the list.
        if (pass != RowOpsPass::all && (op.kind == RowPaintOp::Kind::Custom) != (pass == RowOpsPass::custom))
            continue;
        const QRectF r = op.rect.translated(origin);
        switch (op.kind) {
        case RowPaintOp::Kind::Box:
            if (!r.isEmpty())
                drawCachedSmall(p, op, r);
            break;
        case RowPaintOp::Kind::Text:
            p.setFont(op.font);
            p.setPen(op.colour);
            // The single-line flag makes a line break in the text count as a blank, so the text
            // cannot spill below the height it was measured for.
            p.drawText(r, op.align | Qt::TextSingleLine, op.text);
            break;
        case RowPaintOp::Kind::Document:
            if (op.document)
                op.document->paint(p, r.topLeft());
            break;
        case RowPaintOp::Kind::Body:
            if (op.body)
                op.body->paint(p, r.topLeft());
            break;
        case RowPaintOp::Kind::Line:
            p.setPen(QPen(op.colour, 1));
            // Half a pixel down puts the 1 px pen on the middle of a pixel row. On the edge
            // between two rows an antialiased line would be spread over both and look grey.
            p.drawLine(QPointF(r.left(), r.top() + 0.5), QPointF(r.right(), r.top() + 0.5));
            break;
        case RowPaintOp::Kind::Icon:
            drawCachedSmall(p, op, r);
            break;
        case RowPaintOp::Kind::Custom:
            if (op.paintCustom) {
                // Custom painters come from the seams and may change the pen, clip or transform;
                // the saved state keeps that away from the steps that follow.
                p.save();
                op.paintCustom(p, r);
                p.restore();
            }
            break;
        }
    }
}

// ---- delegate

MessageRowDelegate::MessageRowDelegate(MessageListModel &model, QObject *parent)
    : QAbstractItemDelegate(parent), m_model(model), m_builder(std::make_unique<MessageContentBuilder>())
{
    m_seams.fillStandIns();
}

MessageRowDelegate::~MessageRowDelegate() = default;

void MessageRowDelegate::setContext(const MessageListContext &context)
{
    if (context == m_context)
        return;
    // Rows are laid out by the kind of conversation, not its name: each look
    // (the context with the name left out) keeps its generation, so another
    // conversation of the same kind keeps every layout, and rows coming back
    // from a conversation left lately, through a private one or not, keep theirs.
    MessageListContext look = context;
    look.conversation = context.isChannel() ? QStringLiteral("#") : QString();
    m_context = context;
    // Zero means that no remembered look matched; numbers are handed out from an increasing serial
    // further down.
    quint64 generation = 0;
    for (const auto &[seen, g] : std::as_const(m_looks))
        if (seen == look)
            generation = g;
    // The new context is already stored at this point, so later layouts see the new name although
    // no row is laid out again.
    if (generation == m_generation)
        return;
    if (generation == 0) {
        generation = ++m_generationSerial;
        m_looks.append({look, generation});
        // The three looks added last are remembered. Coming back to one that was dropped gives it
        // a new number, and its rows are laid out afresh.
        if (m_looks.size() > 3)
            m_looks.removeFirst();
    }
    m_generation = generation;
    // Sent before allRowsChanged, so a listener can still note which row it shows under the old
    // heights.
    Q_EMIT heightsAboutToChange();
    Q_EMIT allRowsChanged();
}

// Forgetting the looks matters as much as taking a new number. Otherwise setContext could find an
// old look again and return to its generation, and layouts made before the change would pass as
// valid.
void MessageRowDelegate::newGeneration()
{
    // Every look's layouts are stale.
    m_looks.clear();
    m_generation = ++m_generationSerial;
}

void MessageRowDelegate::setSeams(MessageListSeams seams)
{
    m_seams = std::move(seams);
    // Comes before the content builder is made, as that one copies its options from the completed
    // seams.
    m_seams.fillStandIns();
    m_builder = std::make_unique<MessageContentBuilder>(m_seams.contentOptions);
    newGeneration();
    // Old layouts hold bodies and paint functions made with the previous seams, so they are
    // deleted and not just marked stale. Stored heights remain in their table, but the new
    // generation makes heightValid refuse them.
    m_layouts.clear();
    dropImages();
    Q_EMIT allRowsChanged();
}

std::shared_ptr<MessageBody> MessageRowDelegate::bodyFor(const ChatMessage &m, bool own, bool robot,
                                                         std::optional<double> emojiSize) const
{
    // There are three sources, tried in order: a seam that makes the whole body, a seam that makes
    // only the rich text, and the delegate's own builder. The first takes over everything,
    // including fonts and theme.
    if (m_seams.renderMessageBody)
        return m_seams.renderMessageBody(m, own, robot, emojiSize);
    const double scale = m_context.textScale;
    BodyTheme theme;
    theme.primary = toQColor(m_context.theme.primary);
    theme.surface = toQColor(m_context.theme.surface);
    theme.textSecondary = toQColor(m_context.theme.textSecondary);
    theme.own = own;
    theme.baseFont = fontOf(15 * scale);
    theme.textScale = scale;
    MessageContent content;
    if (m_seams.renderMessageText) {
        content.rich = m_seams.renderMessageText(m, own, robot, emojiSize);
    } else {
        // One builder serves all rows, so its colours and options are written again before each
        // use. Relying on values from an earlier call would show an old theme after the context
        // changed.
        MessageContentBuilder &builder = *m_builder;
        builder.theme.textPrimary = toQColor(m_context.theme.textPrimary);
        builder.theme.background = toQColor(m_context.theme.background);
        builder.options.nickLetterColours = m_context.nickLetterColours;
        builder.rich.shortcodeImage = m_seams.shortcodeImage;
        builder.rich.settings.messageEmojiSize = m_context.display.emojiSize;
        content = builder.build(m.message, own, robot, emojiSize);
    }
    return std::make_shared<MessageBody>(content, theme);
}

void MessageRowDelegate::setLivePartHeight(int row, int part, qreal height)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    const quint32 key = m_model.revisionAt(row);
    // Works on a layout that is in the cache at the current width. If it has been dropped, or the
    // row has no such part, the report is ignored and nothing is remembered.
    RowPaint *paint = m_layouts.object(layoutKey(key, m_width));
    if (!paint || !paint->messageBody || part < 0 || part >= paint->messageBody->liveParts().size())
        return;
    // qFuzzyCompare is unreliable near zero, so both sides are raised by 1. An unchanged height
    // ends here without a signal, which stops a widget that repeats its size from causing layout
    // after layout.
    if (qFuzzyCompare(paint->messageBody->liveParts().at(part).rect.height() + 1, height + 1))
        return;
    // The wanted height stays with the body; the row is laid out around it.
    m_wantedHeights[m_model.rowKeyAt(row)].insert(part, height);
    // The layout and height are dropped after the wanted height is stored, so the next layout
    // picks it up through applyWantedHeights. A listener that asks for the size on the signal
    // meets no old value.
    dropLayouts(key);
    m_heights.remove(key);
    Q_EMIT heightsAboutToChange();
    Q_EMIT sizeHintChanged(m_model.index(row));
}

void MessageRowDelegate::applyWantedHeights(const ChatMessage &m, MessageBody &body) const
{
    // Looked up by row key and not by revision, so the heights a row's live parts asked for
    // outlast a change of the message that gives it a new revision.
    const auto it = m_wantedHeights.constFind(messageRowKey(m));
    if (it == m_wantedHeights.constEnd())
        return;
    for (auto part = it->constBegin(); part != it->constEnd(); ++part)
        body.setLivePartHeight(part.key(), part.value());
}

void MessageRowDelegate::refreshDay()
{
    const QDate today = QDate::currentDate();
    // Ends here unless the date has changed, so it can be called often. After a change all layouts
    // go, since their separator labels were worded for the day before.
    if (today == m_today)
        return;
    m_today = today;
    newGeneration();
    m_layouts.clear();
    dropImages();
    Q_EMIT allRowsChanged();
}

void MessageRowDelegate::setRowWidth(int width)
{
    // A width of zero or less, as a view not yet shown may report, is ignored, and the last usable
    // width stays in force.
    if (width == m_width || width <= 0)
        return;
    m_width = width;
    // The layouts at other widths stay: they are keyed by width.
    m_widths.removeAll(width);
    // Removing and appending puts the width in use last, so the first entry is the one unused for
    // longest. Going from 800 to 600 and back leaves 600 before 800, with the layouts of both
    // kept.
    m_widths.append(width);
    if (m_widths.size() > 4) {
        // A width no longer followed loses its layouts: a row dropped later
        // could not be dropped there.
        const int gone = m_widths.takeFirst();
        for (const quint64 key : m_layouts.keys())
            if (int(key >> 32) == gone)
                m_layouts.remove(key);
        for (const quint64 key : m_images.keys())
            if (int(key >> 32) == gone)
                m_images.remove(key);
    }
}

void MessageRowDelegate::setReveal(const std::optional<QString> &key, bool flash)
{
    // Revealing changes just the tint that paint() lays under the row, so layouts, heights and row
    // images stay and a repaint is enough.
    m_revealKey = key;
    m_flash = flash;
    Q_EMIT repaintNeeded();
}

void MessageRowDelegate::setPaletteOpen(const QString &rowKey, bool open)
{
    if (open == m_paletteOpen.contains(rowKey))
        return;
    if (open)
        m_paletteOpen.insert(rowKey);
    else
        m_paletteOpen.remove(rowKey);
    // The strip's size depends on the open palette, so the row has to be laid out again. A key
    // with no row in the list just keeps its flag, which layoutRow reads when it next builds that
    // row.
    for (int row = 0; row < m_model.rowCount(); ++row) {
        if (m_model.rowKeyAt(row) == rowKey) {
            dropLayouts(m_model.revisionAt(row));
            m_heights.remove(m_model.revisionAt(row));
            Q_EMIT heightsAboutToChange();
            Q_EMIT sizeHintChanged(m_model.index(row));
            break;
        }
    }
}

void MessageRowDelegate::invalidateRow(int row)
{
    // The row must exist in the model. Its cached data goes before the signals, so a listener that
    // asks for the size gets a fresh estimate in place of the old height.
    const quint32 key = m_model.revisionAt(row);
    dropLayouts(key);
    m_heights.remove(key);
    Q_EMIT heightsAboutToChange();
    Q_EMIT sizeHintChanged(m_model.index(row));
}

// The width fills the upper 32 bits and the revision the lower 32; setRowWidth and pruneHeights
// take the key apart the same way.
quint64 MessageRowDelegate::layoutKeyOf(int row) const { return layoutKey(m_model.revisionAt(row), m_width); }

void MessageRowDelegate::dropLayouts(quint32 revision) const
{
    for (const int width : std::as_const(m_widths)) {
        m_layouts.remove(layoutKey(revision, width));
        m_layoutStamps.remove(layoutKey(revision, width));
        m_images.remove(layoutKey(revision, width));
    }
    // The current width is handled on its own, because the list has just the widths that passed
    // through setRowWidth. Removing a layout deletes it, so a reference obtained from rowPaint
    // must not be used after this.
    m_layouts.remove(layoutKey(revision, m_width));
    m_layoutStamps.remove(layoutKey(revision, m_width));
    m_images.remove(layoutKey(revision, m_width));
}

void MessageRowDelegate::pruneHeights() const
{
    // Revisions of rows that changed or left stay behind; drop them now and then.
    if (m_heights.size() < 2 * qsizetype(m_model.rowCount()) + 2 * MessageListModel::kMaxParkedRows + 1024)
        return;
    QHash<quint32, Height> kept;
    kept.reserve(m_model.rowCount());
    for (int row = 0; row < m_model.rowCount(); ++row) {
        auto it = m_heights.constFind(m_model.revisionAt(row));
        if (it != m_heights.constEnd())
            kept.insert(it.key(), *it);
    }
    // Rows of conversations left lately keep theirs until they come back.
    for (const quint32 revision : m_model.parkedRevisions()) {
        auto it = m_heights.constFind(revision);
        if (it != m_heights.constEnd())
            kept.insert(it.key(), *it);
    }
    m_heights = std::move(kept);
    // A stamp is dropped when its revision, the lower half of its key, no longer has a height.
    // This follows the swap, so it is measured against the entries that were kept.
    for (auto it = m_layoutStamps.begin(); it != m_layoutStamps.end();)
        it = m_heights.contains(quint32(it.key())) ? std::next(it) : m_layoutStamps.erase(it);
}

bool MessageRowDelegate::heightValid(const Height &h, int row) const
{
    // Entries from another width or generation may still be in the table, but do not count.
    // Estimates pass this test as well, so code that needs a real height must also look at the
    // measured flag.
    return h.width == m_width && h.generation == m_generation && h.revision == m_model.revisionAt(row);
}

bool MessageRowDelegate::isMeasured(int row) const
{
    auto it = m_heights.constFind(m_model.revisionAt(row));
    return it != m_heights.constEnd() && it->measured && heightValid(*it, row);
}

RowPaint *MessageRowDelegate::layoutRow(int row) const
{
    const quint32 key = m_model.revisionAt(row);
    RowBuilder builder(*this, m_context, m_seams, m_model.messageAt(row), m_model.layoutAt(row), m_width,
                       m_paletteOpen.contains(m_model.rowKeyAt(row)));
    RowPaint *paint = nullptr;
    // A row whose content throws gets an empty layout, stored and marked as measured like any
    // other. It is not tried again on every paint, only after something drops or outdates it.
    try {
        paint = new RowPaint(builder.build());
    } catch (const std::exception &) {
        // A row that fails to build is drawn empty.
        paint = new RowPaint();
    }
    ++m_layoutCount;
    // Each layout gets a number of its own, which paintRow compares with the one stored in a row
    // image to tell whether the image shows this layout.
    paint->serial = m_layoutCount;
    const quint64 cacheKey = layoutKey(key, m_width);
    m_images.remove(cacheKey);
    // The height goes in before pruneHeights runs, because that removes stamps whose revision has
    // no height and would take the one just set.
    m_heights.insert(key, Height{paint->height, m_width, m_model.revisionAt(row), m_generation, true});
    m_layoutStamps.insert(cacheKey, m_generation);
    pruneHeights();
    // A picture that loads or moves a frame: the row is painted again.
    auto *self = const_cast<MessageRowDelegate *>(this);
    // Captures the key and not the layout, so it can still run after the cache has deleted that
    // layout. A picture change removes the row's image but keeps the layout and height.
    const auto repaintRow = [self, cacheKey] {
        self->m_images.remove(cacheKey);
        Q_EMIT self->repaintNeeded();
    };
    if (paint->body)
        QObject::connect(paint->body.get(), &RichTextDocument::changed, this, repaintRow);
    if (paint->messageBody)
        paint->messageBody->onImageChanged(self, repaintRow);
    // The cache owns the layout from here and deletes one already stored under this key. The
    // returned pointer is good until the cache drops the entry, which a later insert can cause.
    m_layouts.insert(cacheKey, paint);
    return paint;
}

const RowPaint &MessageRowDelegate::rowPaint(int row) const
{
    const quint32 key = m_model.revisionAt(row);
    if (RowPaint *cached = m_layouts.object(layoutKey(key, m_width))) {
        // A layout from another generation may still be cached. It is treated as missing, and
        // layoutRow replaces it.
        if (m_layoutStamps.value(layoutKey(key, m_width)) == m_generation)
            return *cached;
    }
    const auto before = m_heights.constFind(key);
    // Heights are compared after rounding up, as sizeHint reports them: a change from 60.2 to 60.9
    // is 61 both times and needs no signal. With no valid height before, -1 suppresses the signal,
    // as there is nothing to correct.
    const qreal previous = before != m_heights.constEnd() && heightValid(*before, row) ? std::ceil(before->height) : -1;
    RowPaint *paint = layoutRow(row);
    if (previous >= 0 && std::ceil(paint->height) != previous) {
        // Laid out while painting: the list learns the true height after the
        // paint, with the row being read kept in place.
        QPersistentModelIndex index = m_model.index(row);
        // Queued, because the caller is in the middle of painting and moving rows now would
        // disturb it. The persistent index follows the row if others are added or removed
        // meanwhile, and turns invalid if the row itself goes.
        QMetaObject::invokeMethod(
            const_cast<MessageRowDelegate *>(this),
            [this, index] {
                if (!index.isValid())
                    return;
                Q_EMIT const_cast<MessageRowDelegate *>(this)->heightsAboutToChange();
                Q_EMIT const_cast<MessageRowDelegate *>(this)->sizeHintChanged(index);
            },
            Qt::QueuedConnection);
    }
    return *paint;
}

qreal MessageRowDelegate::estimateHeight(int row) const
{
    const ChatMessage &m = m_model.messageAt(row);
    const MessageRowLayout &layout = m_model.layoutAt(row);
    qreal h = layout.dayStart ? 38 : 0;
    // A row hidden in its group is just its separator, if it has one, and otherwise takes no
    // height.
    if (layout.hiddenInGroup)
        return h;
    const qreal width = std::max(120, m_width - 80);
    // Assumes 8 px per character and counts each line break as a further line. At a row width of
    // 480, 400 are left for text; 120 characters need 960, so 3 lines. The estimate is then 83 for
    // the first compact row of a group, 63 for a following one and 150 for a bubble.
    const qreal lines = std::max<qreal>(1, std::ceil(m.message.size() * 8.0 / width)) + m.message.count(u'\n');
    const MessageFormat format = m_context.isChannel() ? m_context.display.channelFormat : m_context.display.privateFormat;
    if (m.isSystem)
        return h + 50;
    if (format == MessageFormat::compact)
        return h + lines * 20 + (layout.groupedWithPrevious ? 3 : 23);
    if (format == MessageFormat::plain)
        return h + lines * 20 + (layout.groupedWithPrevious ? 40 : 66);
    return h + lines * 20 + 90;
}

QSize MessageRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int row = index.row();
    auto it = m_heights.constFind(m_model.revisionAt(row));
    if (it != m_heights.constEnd() && heightValid(*it, row))
        return QSize(m_width, int(std::ceil(it->height)));
    // Not measured yet: an estimate until the row comes near the viewport.
    const qreal estimate = estimateHeight(row);
    // The estimate is stored, flagged as not measured. Asking again gives the same answer until
    // the row is laid out, and measureRows can tell whether the real height differs from what the
    // list was told.
    m_heights.insert(m_model.revisionAt(row), Height{estimate, m_width, m_model.revisionAt(row), m_generation, false});
    return QSize(m_width, int(std::ceil(estimate)));
}

bool MessageRowDelegate::measureRows(int first, int last)
{
    // Callers may pass a range that reaches past either end. In an empty model the last row
    // becomes -1 and the loop does not run.
    first = std::max(first, 0);
    last = std::min(last, m_model.rowCount() - 1);
    QList<int> changed;
    for (int row = first; row <= last; ++row) {
        auto it = m_heights.constFind(m_model.revisionAt(row));
        const bool valid = it != m_heights.constEnd() && heightValid(*it, row);
        if (valid && it->measured)
            continue;
        // Without a valid height before, -1 differs from any real one, so the row is reported as
        // changed.
        const qreal before = valid ? std::ceil(it->height) : -1;
        // Laid out at this width before (a conversation's rows coming back
        // to the width they were shown at): its height is known.
        const quint32 revision = m_model.revisionAt(row);
        const RowPaint *paint = m_layouts.object(layoutKey(revision, m_width));
        if (paint && m_layoutStamps.value(layoutKey(revision, m_width)) == m_generation)
            m_heights.insert(revision, Height{paint->height, m_width, revision, m_generation, true});
        else
            paint = layoutRow(row);
        if (std::ceil(paint->height) != before)
            changed.append(row);
    }
    if (changed.isEmpty())
        return false;
    // Signals wait until the whole range is measured. Listeners then note their position once for
    // the batch, and the new heights are in place when the first sizeHintChanged arrives.
    Q_EMIT heightsAboutToChange();
    for (int row : changed)
        Q_EMIT sizeHintChanged(m_model.index(row));
    return true;
}

bool MessageRowDelegate::isMentionHighlighted(const ChatMessage &m) const
{
    // Private conversations, system lines and the user's own messages are left out before the text
    // is searched. The own nick is compared without regard to case.
    if (!m.channel.startsWith(u'#') || m.isSystem)
        return false;
    if (m_context.ownNick && m.nick.compare(*m_context.ownNick, Qt::CaseInsensitive) == 0)
        return false;
    return isHighlighted(m.message, m_context.ownNick.value_or(QString()), m_context.customHighlights);
}

void MessageRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row();
    if (row < 0 || row >= m_model.rowCount())
        return;
    // May lay the row out on the spot. The reference points into the cache, so nothing between
    // here and the last use may lay out another row.
    const RowPaint &paint = rowPaint(row);
    const ChatMessage &m = m_model.messageAt(row);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF origin = option.rect.topLeft();
    const QRectF content = paint.content.translated(origin);
    if (!content.isEmpty()) {
        // A jump target takes the place of the mention tint even while the flash is off, so the
        // two colours do not mix. Both are filled before the steps and lie beneath the row.
        if (isJumpTarget(m_revealKey, m)) {
            if (m_flash)
                painter->fillRect(content, withAlpha(QColor::fromRgba(0xFFFFC107), 0.18));
        } else if (paint.mentionHighlight) {
            const QColor primary = toQColor(m_context.theme.primary);
            painter->fillRect(content, withAlpha(primary, 0.10));
            painter->fillRect(QRectF(content.left(), content.top(), 3, content.height()), withAlpha(primary, 0.75));
        }
    }
    paintRow(*painter, layoutKeyOf(row), paint, origin);
    painter->restore();
}

void MessageRowDelegate::dropImages()
{
    m_images.clear();
}

void MessageRowDelegate::paintRow(QPainter &p, quint64 key, const RowPaint &paint, const QPointF &origin) const
{
    // Scaled or rotated painters (and odd origins) get the steps directly:
    // an image copied there would be resampled.
    if (!p.device() || p.worldTransform().type() > QTransform::TxTranslate || origin != QPointF(origin.toPoint())) {
        paintRowOps(p, paint.ops, origin);
        return;
    }
    const qreal dpr = p.device()->devicePixelRatioF();
    RowImage *cached = m_images.object(key);
    // An image is used again if it was made from this very layout and for this pixel ratio. Moving
    // the window to a screen with another ratio makes a new one.
    if (!cached || cached->serial != paint.serial || cached->image.devicePixelRatio() != dpr) {
        cached = paintRowImage(key, paint, dpr, p.renderHints());
        // No image could be made or kept. The steps are then drawn directly in one pass, custom
        // ones included, so the copy and the second pass are skipped.
        if (!cached) {
            paintRowOps(p, paint.ops, origin);
            return;
        }
    }
    // Copied in bands: the raster engine splits a taller copy over its
    // worker threads, whose hand-over costs more than the copy of one row.
    const QImage &image = cached->image;
    const QPointF at = origin + QPointF(cached->offset);
    // The band height is set in device pixels and divided by the ratio, because the loop counts in
    // the painter's units.
    const int band = int(std::max<qreal>(1, kImageBand / dpr));
    const int height = int(std::lround(image.height() / dpr));
    // With no clip the rectangle is null and all bands are copied; otherwise those outside it are
    // skipped, so a small repaint touches a small part of a tall row.
    const QRectF dirty = p.hasClipping() ? p.clipBoundingRect() : QRectF();
    for (int y = 0; y < height; y += band) {
        const int h = std::min(band, height - y);
        const QRectF target(at.x(), at.y() + y, image.width() / dpr, h);
        if (!dirty.isNull() && !dirty.intersects(target))
            continue;
        // The target is in the painter's units and the source in image pixels, so the offset and
        // height are multiplied by the ratio: at ratio 2 a band at y = 50 is read from pixel row
        // 100.
        p.drawImage(target, image, QRectF(0, y * dpr, image.width(), h * dpr));
    }
    // Custom steps are kept out of the image and run on each paint, so a picture that has loaded
    // since the layout appears without a new image.
    paintRowOps(p, paint.ops, origin, RowOpsPass::custom);
}

void MessageRowDelegate::setViewportSize(QSize size, qreal dpr)
{
    // Kilobytes needed for one screen at 4 bytes per pixel: 1000 × 800 at ratio 1 comes to 3125.
    // The budget is a multiple of that within fixed limits, in the same unit as the cost given to
    // each image.
    const qint64 screenKb = qint64(size.width() * dpr) * qint64(size.height() * dpr) * 4 / 1024;
    m_images.setMaxCost(std::clamp<qint64>(kRowImageScreens * screenKb, kMinRowImageBudgetKb, kRowImageBudgetKb));
}

MessageRowDelegate::RowImage *MessageRowDelegate::paintRowImage(quint64 key, const RowPaint &paint, qreal dpr,
                                                                QPainter::RenderHints hints) const
{
    // Shadows and pens reach a few pixels past their boxes.
    QRectF ink;
    for (const RowPaintOp &op : paint.ops)
        if (op.kind != RowPaintOp::Kind::Custom && !op.rect.isEmpty())
            ink |= op.rect.adjusted(-6, -6, 6, 6);
    const QRect bounds = ink.toAlignedRect();
    // A row without fixed steps needs no image, and very tall or wide ones would use too much of
    // the budget. Null tells paintRow to draw the steps directly.
    if (bounds.isEmpty() || bounds.height() > kMaxRowImageHeight || bounds.width() > 4 * std::max(m_width, 120))
        return nullptr;
    auto made = std::make_unique<RowImage>();
    made->image = QImage((QSizeF(bounds.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (made->image.isNull())
        return nullptr;
    made->image.setDevicePixelRatio(dpr);
    made->image.fill(Qt::transparent);
    // The image starts at the rectangle's corner, not at the row's. Margins can make this offset
    // negative, and paintRow adds it back when copying.
    made->offset = bounds.topLeft();
    made->serial = paint.serial;
    {
        QPainter ip(&made->image);
        // Takes over the painter's hints, so text and edges come out the same as when the steps
        // are drawn directly.
        ip.setRenderHints(hints);
        paintRowOps(ip, paint.ops, -QPointF(bounds.topLeft()), RowOpsPass::fixed);
    }
    ++m_rowImagesPainted;
    // Counted in kilobytes to match the budget, and at least 1, so that tiny images are not free
    // and cannot pile up without limit.
    const int cost = std::max<int>(1, int(made->image.sizeInBytes() / 1024));
    RowImage *kept = made.get();
    // Larger than the whole budget: the cache deletes it at once.
    return m_images.insert(key, made.release(), cost) ? kept : nullptr;
}
