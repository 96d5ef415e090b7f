#pragma once

// The rich text of a message piece as a tree of spans: plain text pieces in
// the line colour, tappable links, inline emoji images, and letter-by-letter
// colours for the user's own messages. Value types only; the Qt text layer
// (rendering/RichTextDocument.h) turns a tree into something to paint.

#include "emoji/EmojiTokens.h"
#include "rendering/IrcFormatting.h"
#include "rendering/Links.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Unset fields inherit from the parent span.
struct RichStyle {
    std::optional<QColor> colour;
    std::optional<QColor> background;
    std::optional<double> fontSize;
    std::optional<int> weight;
    std::optional<bool> italic;
    std::optional<double> letterSpacing;
    std::optional<double> lineHeight; // multiple of the font size
    std::optional<bool> underline;
    std::optional<bool> lineThrough;
    std::optional<QColor> decorationColour;
    std::optional<QString> fontFamily;
    QStringList fontFeatures;

    bool operator==(const RichStyle &) const = default;
};

struct RichSpan {
    enum class Kind { Text, Inline };

    Kind kind = Kind::Text;
    QString text;
    RichStyle style;
    QList<RichSpan> children;
    QString link;               // non-empty: a tap opens this address
    bool pointerCursor = false; // the "click" cursor over the span
    EmojiInline emoji;          // Kind::Inline: an image centred on the line

    bool isInline() const { return kind == Kind::Inline; }
    // The text of the span and its children, in order (inline images add nothing).
    QString plainText() const;
};

struct RichText {
    RichSpan root;
    bool selectable = false;
};

// Renderer fields of the chat screen, set at the start of every message and
// read while its pieces are built.
struct RenderFields {
    std::optional<double> renderEmojiSize;
    bool letterColoursOn = false;
    QList<QColor> letterColours;
    int letterColourIndex = 0;
};

// The values the builder reads from the theme and the display settings.
struct RichTextSettings {
    QColor textPrimary = QColor::fromRgba(0xFFFFFFFF);
    double messageEmojiSize = 40; // message_emoji_size
};

namespace RichTextColours {
inline constexpr QRgb OwnLine = 0xFFFFFFFF;
inline constexpr QRgb RobotLine = 0xFF8B6914;
inline constexpr QRgb OwnLink = 0xFF40C4FF;
inline constexpr QRgb Link = 0xFF2196F3;
} // namespace RichTextColours

// Places the image of a shortcode token: EmojiImages::buildShortcodeImage.
using ShortcodeImageBuilder =
    std::function<EmojiInline(const QString &token, double fontSize, const QColor &colour)>;

class RichTextBuilder
{
public:
    RenderFields fields;
    RichTextSettings settings;
    ShortcodeImageBuilder shortcodeImage;

    // Non-selectable rich text of one plain piece of a message. A piece with
    // IRC formatting codes is read into its runs first; links and emoji are
    // then found in the visible text of each run, never in code digits.
    RichText buildRichText(const QString &text, bool robot, bool own);
    // Selectable rich text of a message whose codes style it (the body
    // style of a formatted message).
    RichText buildFormattedText(const QString &text, bool robot, bool own);
    // The span coloured letter by letter while letter colours are on; the
    // index runs on across every span of the message.
    RichSpan applyLetterColours(const RichSpan &span);

private:
    RichSpan textSpan(const QString &text, const QColor &colour, bool robot) const;
    void appendLinkSpans(QList<RichSpan> &spans, const QString &text, const QList<TextLink> &links,
                         const QColor &lineColour, const QColor &linkColour, double fontSize) const;
    // The emoji and link spans of one run of visible text, in `colour`.
    bool appendEmojiSpans(QList<RichSpan> &spans, const QString &text, const QColor &colour, bool robot,
                          const QColor &linkColour, bool styled) const;
    QList<RichSpan> formattedSpans(const QString &text, bool robot, bool own, const QColor &lineColour,
                                   bool &hasImage);
};

// Sizes of a span tree times `factor` (the user's text scale): font sizes,
// letter spacing and the sizes of emoji drawn as text.
void scaleRichText(RichSpan &root, double factor);

// Removes every control character but tab, line feed and carriage return
// (and DEL); digits after a colour code are left to the caller.
QString removeControlCharacters(const QString &text);

// Whether the text holds any IRC formatting code (monospace included).
bool hasIrcFormatting(const QString &text);

// A run of parsed IRC formatting as a span.
RichSpan richSpanFromRun(const StyledRun &run);

// The composer's input value: the text and the composing region of the
// input method (-1, -1 when there is none).
struct InputValue {
    QString text;
    int composingStart = -1;
    int composingEnd = -1;
};

// The composer's text, coloured letter by letter with the given list (none:
// the ordinary span, the composing region underlined when shown).
RichSpan buildColouredInputSpan(const InputValue &value, bool showComposing,
                                const std::optional<QList<QColor>> &colours,
                                const RichStyle &fieldStyle = {});
