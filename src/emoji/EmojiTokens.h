#pragma once

// Text emoticons, emoji tokens and the composer's shortcode conversion, plus
// what the rich-text builder places for a token. Pure text functions here
// need no GUI; drawing is in emoji/EmojiImage.h.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class EmojiImage;

// One piece of a message text: plain text, or a shortcode token (a name
// between colons, colons included) that the renderer turns into an image.
struct EmojiSegment {
    enum class Kind { Text, Shortcode };
    Kind kind = Kind::Text;
    QString text;

    bool isShortcode() const { return kind == Kind::Shortcode; }
    bool operator==(const EmojiSegment &) const = default;
};

// ":)" -> ":smile:", "xD" -> ":rofl:", ...; web addresses, paths and other
// "scheme:" forms are left exactly as typed.
QString convertTextEmoticons(const QString &text);

// Emoticons and emoji characters become shortcodes, then the text is cut
// into plain segments and shortcode tokens. No segment is empty.
QList<EmojiSegment> tokenizeEmoji(const QString &text);

// The composer input rewrite: emoticons (and, when one was converted, every
// known shortcode) become emoji characters. Commands ("/...") stay untouched.
QString convertShortcodesInInput(const QString &text);

// Replaces every protected address by NUL "url" <index> NUL and appends it
// to `addresses`; restoreWebAddresses puts them back.
QString protectWebAddresses(const QString &text, QStringList &addresses);
QString restoreWebAddresses(const QString &text, const QStringList &addresses);

// Emoji characters -> shortcodes, longest sequences first.
QString convertEmojiCharactersToShortcodes(const QString &text);

// What the rich-text builder places for one shortcode token: an inline image
// (that walks its own fallback chain down to text) or a plain text span.
struct EmojiInline {
    std::shared_ptr<EmojiImage> image; // null: a text span
    QString text;                      // the span's text when image is null
    double fontSize = 15;
    QColor colour;                     // invalid: inherit the line colour

    bool isImage() const { return image != nullptr; }
};
