#pragma once

// The shortcode vocabulary: static tables (insertion-ordered, built once on
// first use), shortcode and code-point lookups, and the reverse index from an
// emoji character to its shortcode.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// An insertion-ordered, immutable map from shortcode to code.
class EmojiTable
{
public:
    using Row = std::pair<QString, QString>;

    EmojiTable() = default;
    explicit EmojiTable(QList<Row> rows);

    int size() const { return int(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }
    bool contains(const QString &key) const { return m_index.contains(key); }
    // Null string when absent.
    QString value(const QString &key) const;

private:
    QList<Row> m_rows;
    QHash<QString, int> m_index;
};

namespace EmojiShortcodes {
const EmojiTable &animated();        // 751 written rows, then the skin tones
const EmojiTable &classic();
const EmojiTable &extended();
const EmojiTable &skinTones();
const EmojiTable &customEmoticons();
const EmojiTable &textEmoticons();   // the table rows (emoticon -> shortcode)
// Emoji text (and the same followed by U+FE0F) -> shortcode; first row wins.
const QHash<QString, QString> &characterIndex();
} // namespace EmojiShortcodes

const QHash<QString, QString> &indexEmojiByCharacter();
// A fresh index from the tables (indexEmojiByCharacter keeps the first one).
QHash<QString, QString> buildEmojiCharacterIndex();

// True when the code matches ^[0-9a-f_]+$ ignoring case.
bool isHexadecimalCode(const QString &code);

std::optional<QString> lookupShortcode(const QString &text);
std::optional<QString> emojiFromHexCodes(const QString &code);
std::optional<QString> hexCodePointToString(const QString &hex);
QString reactionEmojiFromToken(const QString &token);
std::optional<QString> emojiCharacterToShortcode(const QString &emoji);
bool isAnimatedOrCustomShortcode(const QString &text);
bool isKnownShortcode(const QString &text);
