/*
 * Connects the song features to the rest of the app by filling hooks that other modules call
 * later. The hooks are lambdas that hold the container by reference, so it must outlive them.
 */
#include "radio/SongSocialInstall.h"

#include "composer/ComposerSeams.h"
#include "core/AppContainer.h"
#include "radio/ProfileRadio.h"
#include "radio/RadioBotLines.h"
#include "radio/RadioBotLinesBanners.h"
#include "radio/SongRequest.h"
#include "radio/SongSocialBar.h"
#include "radio/SongTagHandler.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ScreenHost.h"

#include <QVBoxLayout>

// Wraps the sender and text in a message placed in the bot's channel, so the detector for chat
// messages can be reused. A line that is no event returns false and leaves dj untouched; an event
// other than djOnAir clears it.
NowPlayingNotifier::Detector radioChannelDetector()
{
    return [](const QString &sender, const QString &text, std::optional<QString> &dj) {
        ChatMessage m;
        m.nick = sender;
        m.channel = kRadioBotChannel;
        m.message = text;
        const std::optional<RadioChannelEvent> event = detectRadioChannelEvent(m);
        if (!event)
            return false;
        dj = event->kind == RadioChannelEvent::Kind::djOnAir ? std::optional<QString>(event->name) : std::nullopt;
        return true;
    };
}

void installSongSocial(AppContainer &container)
{
    // From the start: song tags are the song social's even before its bar is built.
    SongTagHandler::of(ircServiceProvider(container));
    nowPlayingProvider(container).setDetector(radioChannelDetector());
    installRadioBanners(container);

    composerSeamsProvider(container).showSongRequestDialog = [&container](ScreenHost &screen, const QString &) {
        showSongRequestDialog(container, &screen);
    };
    ProfileRadioCard::openSongRequest = [&container](QWidget *anchor, const QString &channel) {
        showSongRequestDialog(container, anchor, channel);
    };

    ChatScreenSlots &places = chatScreenSlotsProvider(container);
    places.songRequests = [&container](ScreenHost &screen) { showSongRequestDialog(container, &screen); };
    // The capture copies the previous view factory before the assignment replaces it. Running this
    // function twice would therefore nest two song bars.
    places.radioView = [&container, radio = places.radioView](ScreenHost &screen) -> QWidget * {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("radioWithSongSocial"));
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The earlier factory may be empty or return null; the box then holds the song bar alone.
        if (QWidget *bar = radio ? radio(screen) : nullptr)
            column->addWidget(bar);
        column->addWidget(new SongSocialBar(container));
        return box;
    };
}
