/*
 * Turns message text into span trees along one of two paths: text with IRC codes is split into
 * styled runs, while other text, and robot text given to buildRichText, is cleaned and handled as
 * a whole. On either path a link that is found makes the text show as written with the links cut
 * out; otherwise emoji tokens are placed. Both paths share `fields`, whose letter colour index
 * moves on as letters are coloured, so pieces must be built in reading order after the fields are
 * set for the message. The composer's text is built separately and touches none of that state.
 */
#include "rendering/RichText.h"

#include "rendering/Graphemes.h"

#include <algorithm>

namespace {

constexpr double kTextSize = 15;
constexpr double kRobotTextSize = 16;
constexpr int kTextWeight = 400;
constexpr int kRobotTextWeight = 500;
constexpr double kRobotLetterSpacing = 0.3;
constexpr double kLineHeight = 1.6;

bool isRemovedControl(char16_t c)
{
    // The gaps in these ranges are 0x09, 0x0A and 0x0D, so tabs and line breaks survive.
    return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

// One line feed that adds no visible line (size 0, line height 0).
RichSpan lineFeedSpan()
{
    RichSpan span;
    span.text = QStringLiteral("\n");
    // Both zeros must be set: an unset size would be inherited from the root and the feed would
    // take up height.
    span.style.fontSize = 0;
    span.style.lineHeight = 0;
    return span;
}

// Sets all four fields for both kinds of sender, even a letter spacing of 0, so nothing here is
// left to inheritance.
void applyBodyStyle(RichStyle &style, bool robot)
{
    style.fontSize = robot ? kRobotTextSize : kTextSize;
    style.weight = robot ? kRobotTextWeight : kTextWeight;
    style.letterSpacing = robot ? kRobotLetterSpacing : 0.0;
    style.lineHeight = kLineHeight;
}

// Looks at the two ends only; where a token starts and stops is decided by tokenizeEmoji, which
// cut the piece.
bool isShortcodePiece(const QString &piece)
{
    return piece.startsWith(u':') && piece.endsWith(u':');
}

} // namespace

// Walks depth first, a span's own text before its children, which is also the order
// applyLetterColours gives letters and children.
QString RichSpan::plainText() const
{
    QString out = text;
    for (const RichSpan &child : children)
        out += child.plainText();
    return out;
}

// Scales in place, so a second call on the same tree multiplies again. Line height is left alone
// because it is a multiple of the font size.
void scaleRichText(RichSpan &root, double factor)
{
    if (factor == 1.0)
        return;
    // An unset size stays unset: it inherits from a parent that has already been scaled.
    if (root.style.fontSize)
        *root.style.fontSize *= factor;
    if (root.style.letterSpacing)
        *root.style.letterSpacing *= factor;
    root.emoji.fontSize *= factor;
    for (RichSpan &child : root.children)
        scaleRichText(child, factor);
}

// Drops the control character of a colour code but not its digits, which could no longer be told
// from text afterwards. That is why buildRichText runs ircVisibleText first.
QString removeControlCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!isRemovedControl(c.unicode()))
            out.append(c);
    }
    return out;
}

RichSpan RichTextBuilder::textSpan(const QString &text, const QColor &colour, bool robot) const
{
    RichSpan span;
    span.text = text;
    span.style.colour = colour;
    applyBodyStyle(span.style, robot);
    return span;
}

// Walks the text with a cursor, emitting the plain stretch before each link, the link, and finally
// the rest. The links must be sorted, must not overlap and must hold offsets into this same text.
// With 12 characters and a link from 4 to 9, the pieces are 0-4, 4-9 and 9-12.
void RichTextBuilder::appendLinkSpans(QList<RichSpan> &spans, const QString &text,
                                      const QList<TextLink> &links, const QColor &lineColour,
                                      const QColor &linkColour, double fontSize) const
{
    auto plain = [&](const QString &piece) {
        RichSpan span;
        span.text = piece;
        span.style.colour = lineColour;
        span.style.fontSize = fontSize;
        spans.append(span);
    };
    qsizetype cursor = 0;
    for (const TextLink &link : links) {
        // Skips the empty piece that a link at the very start, or right after another link, would
        // give.
        if (link.start > cursor)
            plain(text.mid(cursor, link.start - cursor));
        RichSpan span;
        span.text = link.text;
        span.style.colour = linkColour;
        span.style.fontSize = fontSize;
        span.style.underline = true;
        span.style.decorationColour = linkColour;
        span.link = linkAddressOf(link.text);
        span.pointerCursor = true;
        spans.append(span);
        cursor = link.end;
    }
    if (cursor < text.size())
        plain(text.mid(cursor));
}

bool hasIrcFormatting(const QString &text)
{
    for (const QChar c : text) {
        if (isIrcFormattingCode(c.unicode()))
            return true;
    }
    return false;
}

// Appends one or more spans per token and returns whether at least one became an inline image;
// buildRichText uses that to decide on the root colour. With `styled` set, plain pieces carry no
// style of their own and take it from the enclosing run span.
bool RichTextBuilder::appendEmojiSpans(QList<RichSpan> &spans, const QString &text, const QColor &colour,
                                       bool robot, const QColor &linkColour, bool styled) const
{
    // A size set for the current message wins over the display setting.
    const double emojiSize = fields.renderEmojiSize.value_or(settings.messageEmojiSize);
    bool hasImage = false;
    for (const EmojiSegment &segment : tokenizeEmoji(text)) {
        const QString &piece = segment.text;
        if (isShortcodePiece(piece)) {
            EmojiInline placed;
            if (shortcodeImage) {
                placed = shortcodeImage(piece, emojiSize, colour);
            } else {
                // Without an image builder the token stays readable as its own text.
                placed.text = piece;
                placed.fontSize = kTextSize;
            }
            RichSpan span;
            // The builder may also answer with text; that text keeps the builder's size, and its
            // colour when valid, else the line colour.
            if (placed.isImage()) {
                span.kind = RichSpan::Kind::Inline;
                span.emoji = placed;
                hasImage = true;
            } else {
                span.text = placed.text;
                span.style.colour = placed.colour.isValid() ? placed.colour : colour;
                span.style.fontSize = placed.fontSize;
            }
            spans.append(span);
            continue;
        }
        // Every address holds a dot: most pieces need no search.
        if (!robot && piece.contains(u'.')) {
            const QList<TextLink> inner = findLinks(piece);
            // A dot alone proves nothing, so a piece without a link falls through to the plain
            // handling below.
            if (!inner.isEmpty()) {
                appendLinkSpans(spans, piece, inner, colour, linkColour, kTextSize);
                continue;
            }
        }
        if (styled) {
            // The run's span carries colour, weight and decoration.
            RichSpan span;
            span.text = piece;
            spans.append(span);
        } else {
            spans.append(textSpan(piece, colour, robot));
        }
    }
    return hasImage;
}

// Makes one span per run, holding the run's style, with the visible text in its children. Links
// are searched for in the joined text of all runs, so an address whose middle is bold is still
// found whole.
QList<RichSpan> RichTextBuilder::formattedSpans(const QString &text, bool robot, bool own,
                                                const QColor &lineColour, bool &hasImage)
{
    hasImage = false;
    const QColor linkColour = QColor::fromRgba(own ? RichTextColours::OwnLink : RichTextColours::Link);
    const QList<StyledRun> runs = parseIrcFormatting(withPairedSurrogates(text), lineColour);
    // Codes alone: nothing to draw (the parser hands the input back whole).
    if (runs.size() == 1 && hasIrcFormatting(runs.first().text))
        return {};

    QString visible;
    for (const StyledRun &run : runs)
        visible += run.text;
    const QList<TextLink> links = robot ? QList<TextLink>{} : findLinks(visible);

    QList<RichSpan> out;
    qsizetype offset = 0;
    for (const StyledRun &run : runs) {
        // The text is cleared because it comes back as children; keeping it would draw it twice.
        RichSpan runSpan = richSpanFromRun(run);
        runSpan.text.clear();
        const qsizetype runEnd = offset + run.text.size();
        // One link anywhere puts every run in this mode, so shortcodes in the message then stay as
        // text.
        if (!links.isEmpty()) {
            // Link mode as in a plain piece: a link may cross run borders, so
            // its pieces are cut out of each run by their visible offsets.
            qsizetype cursor = offset;
            for (const TextLink &link : links) {
                // Cuts the link down to this run. With runs 0-10 and 10-20 and a link 6-14, the
                // first run gets plain 0-6 and link 6-10, the second link 10-14 and plain 14-20.
                const qsizetype from = std::max(link.start, offset);
                const qsizetype to = std::min(link.end, runEnd);
                if (from >= to)
                    continue;
                if (from > cursor) {
                    RichSpan plain;
                    plain.text = visible.mid(cursor, from - cursor);
                    runSpan.children.append(plain);
                }
                RichSpan span;
                span.text = visible.mid(from, to - from);
                span.style.colour = linkColour;
                span.style.underline = true;
                span.style.decorationColour = linkColour;
                // Taken from the whole link, not from the cut piece, so each fragment opens the
                // full address.
                span.link = linkAddressOf(link.text);
                span.pointerCursor = true;
                runSpan.children.append(span);
                cursor = to;
            }
            if (cursor < runEnd) {
                RichSpan plain;
                plain.text = visible.mid(cursor, runEnd - cursor);
                runSpan.children.append(plain);
            }
        } else {
            // The call must stay left of the `||`: the other way round, an image in an earlier run
            // would skip the call and lose this run's text.
            hasImage = appendEmojiSpans(runSpan.children, run.text, run.style.colour, robot, linkColour, true)
                       || hasImage;
        }
        out.append(fields.letterColoursOn ? applyLetterColours(runSpan) : std::move(runSpan));
        offset = runEnd;
    }
    return out;
}

// The root carries the base style, since run spans leave size and line height unset and inherit
// them. Own messages take the own colour even when `robot` is set.
RichText RichTextBuilder::buildFormattedText(const QString &text, bool robot, bool own)
{
    const QColor lineColour = own     ? QColor::fromRgba(RichTextColours::OwnLine)
                              : robot ? QColor::fromRgba(RichTextColours::RobotLine)
                                      : settings.textPrimary;
    bool hasImage = false;
    RichText out;
    out.selectable = true;
    out.root.children = formattedSpans(text, robot, own, lineColour, hasImage);
    RichStyle &base = out.root.style;
    base.colour = lineColour;
    base.fontSize = robot ? kRobotTextSize : kTextSize;
    base.weight = robot ? kRobotTextWeight : kTextWeight;
    base.letterSpacing = robot ? kRobotLetterSpacing : 0.0;
    base.lineHeight = kLineHeight;
    return out;
}

RichText RichTextBuilder::buildRichText(const QString &text, bool robot, bool own)
{
    if (!robot && hasIrcFormatting(text)) {
        RichText out = buildFormattedText(text, robot, own);
        out.selectable = false;
        // Text made of codes alone gives no children and stays empty, without a trailing feed.
        if (!out.root.children.isEmpty())
            out.root.children.append(lineFeedSpan());
        return out;
    }
    // A stray surrogate would stop every pattern below; it draws as U+FFFD anyway.
    // Robots' codes go with their digits: only the visible text is drawn.
    const QString cleaned = withPairedSurrogates(
        removeControlCharacters(hasIrcFormatting(text) ? ircVisibleText(text) : text));
    // Link offsets count in the cleaned text, so that same string must be passed on with them.
    const QList<TextLink> links = findLinks(cleaned);
    const double fontSize = robot ? kRobotTextSize : kTextSize;
    const QColor linkColour = QColor::fromRgba(own ? RichTextColours::OwnLink : RichTextColours::Link);

    RichText out;
    QList<RichSpan> spans;
    RichStyle &parent = out.root.style;

    if (!links.isEmpty()) {
        // Link mode: the text shows as written, links tappable; the robot
        // colour is not used next to links.
        const QColor lineColour = own ? QColor::fromRgba(RichTextColours::OwnLine) : settings.textPrimary;
        appendLinkSpans(spans, cleaned, links, lineColour, linkColour, fontSize);
        spans.append(lineFeedSpan());
        // The line feed is already in the list here and takes one step of the colour index; in the
        // branch below it is added after colouring and takes none.
        if (fields.letterColoursOn) {
            for (RichSpan &span : spans)
                span = applyLetterColours(span);
        }
        parent.colour = lineColour;
        parent.fontSize = fontSize;
        parent.fontFeatures = {QStringLiteral("liga")};
    } else {
        const QColor lineColour = own     ? QColor::fromRgba(RichTextColours::OwnLine)
                                  : robot ? QColor::fromRgba(RichTextColours::RobotLine)
                                          : settings.textPrimary;
        const bool hasImage = appendEmojiSpans(spans, cleaned, lineColour, robot, linkColour, false);
        if (fields.letterColoursOn) {
            for (RichSpan &span : spans)
                span = applyLetterColours(span);
        }
        // Empty text gives no spans, and then no feed either.
        if (!spans.isEmpty())
            spans.append(lineFeedSpan());
        applyBodyStyle(parent, robot);
        // With an image the root colour stays unset; the text spans carry their own colour, so
        // they look the same.
        if (!hasImage)
            parent.colour = lineColour;
    }

    out.root.children = spans;
    out.selectable = false;
    return out;
}

// Replaces a span's text with one child per grapheme, so a combined character keeps a single
// colour. Letter colours override a link's text colour, while its underline and address stay on
// the outer span. Children use up the index before the span's own letters, so colours follow
// reading order as long as a span holds text or children, not both.
RichSpan RichTextBuilder::applyLetterColours(const RichSpan &span)
{
    const qsizetype count = fields.letterColours.size();
    // Inline images return unchanged and do not move the index; an empty colour list must stop
    // here, before the modulo by `count`.
    if (!fields.letterColoursOn || span.isInline() || count == 0)
        return span;

    QList<RichSpan> processed;
    processed.reserve(span.children.size());
    for (const RichSpan &child : span.children)
        processed.append(applyLetterColours(child));

    QList<RichSpan> children;
    if (!span.text.isEmpty()) {
        for (const QString &character : splitGraphemes(span.text)) {
            RichSpan letter;
            letter.text = character;
            // Adding `count` keeps the position in range for a negative index too: with 3 colours,
            // -1 gives -1, then 2, then 2.
            const qsizetype at = ((fields.letterColourIndex % count) + count) % count;
            letter.style.colour = fields.letterColours.at(at);
            ++fields.letterColourIndex;
            children.append(letter);
        }
    }
    children.append(processed);

    RichSpan out;
    out.style = span.style;
    out.children = children;
    out.link = span.link;
    out.pointerCursor = !span.link.isEmpty();
    return out;
}

RichSpan richSpanFromRun(const StyledRun &run)
{
    RichSpan span;
    span.text = run.text;
    span.style.colour = run.style.colour;
    span.style.background = run.style.background;
    span.style.weight = run.style.weight;
    span.style.italic = run.style.italic;
    span.style.underline = run.style.underline;
    span.style.lineThrough = run.style.lineThrough;
    // Set only when a line is drawn, so other runs leave the decoration colour to inheritance.
    if (run.style.underline || run.style.lineThrough)
        span.style.decorationColour = run.style.decorationColour();
    if (run.style.monospace)
        span.style.fontFamily = QStringLiteral("monospace");
    return span;
}

// Gives letters as children when there are colours, up to three parts when a composing region is
// underlined, and otherwise a single text. Colouring starts from the first colour on each build,
// independent of the message index.
RichSpan buildColouredInputSpan(const InputValue &value, bool showComposing,
                                const std::optional<QList<QColor>> &colours, const RichStyle &fieldStyle)
{
    const qsizetype size = value.text.size();
    // Rejects -1, -1 as well as a region reaching past the text, for instance one left over from a
    // longer value.
    const bool composingValid = value.composingStart >= 0 && value.composingEnd >= value.composingStart
                                && value.composingEnd <= size;
    const bool underlineComposing = showComposing && composingValid;

    RichSpan out;
    out.style = fieldStyle;

    if (colours && !colours->isEmpty() && size > 0) {
        const qsizetype count = colours->size();
        qsizetype offset = 0;
        int index = 0;
        for (const QString &character : splitGraphemes(value.text)) {
            RichSpan letter;
            letter.text = character;
            letter.style.colour = colours->at(index % count);
            // Decided by where the grapheme starts: one covering 3-5 is not underlined by a region
            // 4-6.
            if (underlineComposing && offset >= value.composingStart && offset < value.composingEnd)
                letter.style.underline = true;
            out.children.append(letter);
            // Counts UTF-16 units, as the composing offsets do, while `index` counts graphemes.
            offset += character.size();
            ++index;
        }
        return out;
    }

    if (!underlineComposing || value.composingStart == value.composingEnd) {
        out.text = value.text;
        return out;
    }
    RichSpan before;
    before.text = value.text.left(value.composingStart);
    RichSpan composing;
    composing.text = value.text.mid(value.composingStart, value.composingEnd - value.composingStart);
    composing.style.underline = true;
    RichSpan after;
    after.text = value.text.mid(value.composingEnd);
    // Empty parts are dropped: a region 0-3 in a text of 5 gives just the underlined part and the
    // rest.
    for (RichSpan *part : {&before, &composing, &after}) {
        if (!part->text.isEmpty())
            out.children.append(*part);
    }
    return out;
}
