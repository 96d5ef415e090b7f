#pragma once

// The radio channel's bot lines: what Lucero announces (the song on air, a DJ
// going on air or leaving, greetings), recognised by sender, channel and
// wording. Only the nick the session took from the IRC prefix counts as the
// sender; a nick written inside the text never does.

#include "irc/ChatMessage.h"

#include <QString>

#include <optional>
#include <utility>

inline const QString kRadioBotChannel = QStringLiteral("#ondinaradio");
inline const QString kRadioBotNick = QStringLiteral("lucero");
inline const QString kRadioSongBotNick = QStringLiteral("ondinasong");

// Colour codes, control characters and U+FFFD out; runs of spaces folded; trimmed.
QString cleanRadioText(const QString &text);

bool isNowPlayingMessage(const ChatMessage &m);
bool isDjOnAirMessage(const ChatMessage &m);
bool isDjLeftMessage(const ChatMessage &m);
bool isRadioGreetingMessage(const ChatMessage &m);

// Artist and title of a now-playing text (artist empty without a separator).
std::optional<std::pair<QString, QString>> splitArtistTitle(const QString &text);
std::optional<QString> djOnAirName(const QString &text);
std::optional<QString> djLeftName(const QString &text);

struct RadioChannelEvent {
    enum class Kind { djOnAir, djLeft, noDj };
    Kind kind = Kind::noDj;
    QString name; // djOnAir only
    bool operator==(const RadioChannelEvent &) const = default;
};
std::optional<RadioChannelEvent> detectRadioChannelEvent(const ChatMessage &m);

// Which banner replaces the row, in the list's order of tests.
enum class RadioBannerKind { nowPlaying, djOnAir, djLeft, greeting };
std::optional<RadioBannerKind> radioBannerKindOf(const ChatMessage &m);
