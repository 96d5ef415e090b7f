#pragma once

// The picker's categories: written candidate lists filtered against the
// shortcode tables, so that a category shows only what can be drawn and an
// ordinary category never repeats another's emoji. Also the picker's search
// (aliases, matching) and skin tones, which need no widgets.

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

struct EmojiCategory {
    QString title;
    QStringList shortcodes; // with colons, as written (":thumbs_up:")
    bool operator==(const EmojiCategory &) const = default;
};
using EmojiCategoryList = QList<EmojiCategory>;

namespace EmojiShortcodes {
// Search keyword -> shortcode, in table order.
const QList<std::pair<QString, QString>> &searchAliases();
// The nine groups that together hold every key of the extended table once.
const QList<std::pair<QString, QStringList>> &categoryExtensions();
} // namespace EmojiShortcodes

// Builds the categories anew (the placed sets start empty on every build).
EmojiCategoryList buildEmojiCategories();
// The same result, built once per process: the build depends only on the
// constant tables, so a rebuild would give the same list.
const EmojiCategoryList &emojiCategories();

// The shortcode to show and hand over for a tone 1..5; unchanged for other
// tones or when the table has no such tone.
QString applySkinTone(const QString &shortcode, int tone);
// `query` lower-cased already; colons are ignored and an empty query matches all.
bool emojiMatchesQuery(const QString &shortcode, const QString &query);
// Every hit across the categories, first occurrence only, in category order,
// after the tone.
QStringList emojiSearchResults(const EmojiCategoryList &categories, const QString &query, int tone);
// A stored tone outside 0..5 reads as 0.
int normalizedSkinTone(int stored);
