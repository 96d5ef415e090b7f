#pragma once

// The four banners that replace the radio bot's lines in the message list,
// painted at a given width; with `showTimestamp` the line's "HH:mm" stands
// at the right.

#include "radio/RadioBotLines.h"

#include <QRectF>
#include <QStringList>

#include <functional>
#include <optional>

class AppContainer;
class QFont;
class QPainter;

struct RadioBanner {
    qreal height = 0;
    std::function<void(QPainter &p, const QRectF &rect)> paint;
};

RadioBanner buildNowPlayingBanner(const ChatMessage &m, qreal width, bool showTimestamp);
RadioBanner buildDjOnAirBanner(const ChatMessage &m, qreal width, bool showTimestamp);
RadioBanner buildAutomatedMusicBanner(const ChatMessage &m, qreal width, bool showTimestamp);
RadioBanner buildRadioGreetingBanner(const ChatMessage &m, qreal width, bool showTimestamp);
// The banner of the first detector that holds, or none.
std::optional<RadioBanner> buildRadioBanner(const ChatMessage &m, qreal width, bool showTimestamp);

// `text` in at most `maxLines` lines of `width`, the last one elided.
QStringList wrapLines(const QString &text, const QFont &font, qreal width, int maxLines);

// Hands the banners to the message list's row hook.
void installRadioBanners(AppContainer &container);
