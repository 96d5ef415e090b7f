#pragma once

// Reads gift lines: "GIFT <emoji>|<name>|<points>|<sender>[|<recipient>]".

#include <QString>

#include <optional>

struct GiftText {
    QString emoji;      // "🎁" when the field is empty
    QString name;
    int points = 30;    // a field that is no whole number in 1..400 counts 30
    QString sender;     // the IRC source of the line, not the text's claim
    QString recipient;  // empty: everybody who sees it
    bool operator==(const GiftText &) const = default;
};

// Null unless the text is a gift line. `source` is the line's IRC sender.
std::optional<GiftText> readGiftText(const QString &text, const QString &source);

struct GiftOutcome {
    bool show = false;   // the overlay
    bool credit = false; // points and the received-gift record
    bool operator==(const GiftOutcome &) const = default;
};

// Whether a read gift is for the own nick (case ignored) and whether it counts.
GiftOutcome decideGift(const GiftText &gift, const QString &ownNick);
