/*
 * Builds the default ComposerSeams, so that the composer has something to call for nearly every
 * panel and action. Defaults without a real feature end in notYet, which logs the request and
 * shows a toast, or return a small label panel. The emoji strip and the conversation header do
 * work, and the call menu passes voice messages on to whatever media the seams hold at that
 * moment. Widgets are created without a parent, so the caller has to take ownership of them.
 */
#include "composer/ComposerSeams.h"

#include "core/AppContainer.h"
#include "core/Log.h"
#include "core/StandIn.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {
void notYet(ScreenHost &screen, const QString &what)
{
    Log::info(u"composer", what + QStringLiteral(": no disponible todavía"));
    screen.state().showTopToastText(kNotAvailableYet);
}

// Wraps notYet as a replaceable action registered under the seam's name. The text is captured by
// value because the action outlives this call, and the conversation is ignored.
ComposerSeams::ConversationAction notYetAction(const char *seam, const QString &what)
{
    return standIn<void(ScreenHost &, const QString &)>(
        seam, [what](ScreenHost &screen, const QString &) { notYet(screen, what); });
}

// A strip of a few shortcodes and a close button, until the picker arrives.
QWidget *emojiStandIn(std::function<void(const QString &)> picked, std::function<void()> closed)
{
    // The layout and buttons are children of the panel and are deleted with it. Both callbacks are
    // called unchecked, so neither may be empty.
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("emojiPanel"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 4, 8, 4);
    for (const QString &code : {QStringLiteral(":smile:"), QStringLiteral(":heart:"), QStringLiteral(":+1:"),
                                QStringLiteral(":joy:"), QStringLiteral(":wave:")}) {
        auto *b = new QToolButton(panel);
        b->setText(code);
        b->setAutoRaise(true);
        // Each button holds its own copy of the callback and its code, and sends the shortcode
        // with its colons, as in ":smile:". With the panel as context, the connection ends when
        // the panel is destroyed.
        QObject::connect(b, &QToolButton::clicked, panel, [picked, code] { picked(code); });
        row->addWidget(b);
    }
    row->addStretch(1);
    auto *close = new QToolButton(panel);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    QObject::connect(close, &QToolButton::clicked, panel, [closed] { closed(); });
    row->addWidget(close);
    return panel;
}

QWidget *labelPanel(const QString &name, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(60);
    return label;
}

class StandInMedia final : public ComposerMedia, public StandInMark
{
public:
    StandInMedia() : StandInMark("ComposerSeams.media") {}
    QWidget *gifPanel(ScreenHost &, std::function<void(const QString &)>) override
    {
        // The callback is dropped, so this panel never reports a chosen GIF.
        return labelPanel(QStringLiteral("gifPanel"), kNotAvailableYet);
    }
    void attachFromPicker(ScreenHost &screen, const QString &) override
    {
        notYet(screen, QStringLiteral("Seleccionar imagen o video"));
    }
    void showVoiceMessageDialog(ScreenHost &screen, const QString &) override
    {
        notYet(screen, QStringLiteral("Mensaje de voz"));
    }
};

// Only the voice message, which is the media's.
class StandInCallMenu final : public ComposerCallMenu, public StandInMark
{
public:
    explicit StandInCallMenu(ComposerSeams &seams) : StandInMark("ComposerSeams.callMenu"), m_seams(seams) {}
    QList<QPair<QString, QString>> buildCallMenuItems(const QString &) const override
    {
        return {{QStringLiteral("voice_message"), QStringLiteral("Mensaje de voz")}};
    }
    void onCallMenuChoice(ScreenHost &screen, const QString &conversation, const QString &choice) override
    {
        // The media is looked up at the time of the choice, not stored, so a replacement installed
        // later is the one used. Any other choice, or a voice message while media is null, shows
        // the calls notice.
        if (choice == QStringLiteral("voice_message") && m_seams.media)
            m_seams.media->showVoiceMessageDialog(screen, conversation);
        else
            notYet(screen, QStringLiteral("Llamadas"));
    }

private:
    // Refers to the struct that owns this menu, so that struct must stay at the same address while
    // the menu exists.
    ComposerSeams &m_seams;
};

class StandInGames final : public ComposerGames, public StandInMark
{
public:
    StandInGames() : StandInMark("ComposerSeams.games") {}
    void showChannelGamesMenu(ScreenHost &screen, const QString &) override
    {
        notYet(screen, QStringLiteral("Juegos del canal"));
    }
    QWidget *giftPanel(ScreenHost &, const QString &) override
    {
        return labelPanel(QStringLiteral("giftPanel"), kNotAvailableYet);
    }
};
} // namespace

ComposerSeams &composerSeamsProvider(AppContainer &container)
{
    // The factory fills every member except columnBanner, which stays an empty function: test it
    // before calling.
    return container.provide<ComposerSeams>("composerSeams", [&container] {
        auto seams = std::make_unique<ComposerSeams>();
        // The header function keeps this raw pointer, so the notifier must outlive the seams.
        ChannelStatesNotifier *channels = &channelStatesProvider(container);
        seams->conversationHeader = [channels](ScreenHost &, const QString &conversation) -> QWidget * {
            QString text = conversation;
            // Channel states are looked up by lower-case name. The topic is read once, when the
            // header is built, so this label does not follow later changes; without a topic it
            // shows just the conversation.
            const auto it = channels->state().constFind(conversation.toLower());
            if (it != channels->state().constEnd() && it->topic && !it->topic->isEmpty())
                text += QStringLiteral("  ·  ") + *it->topic;
            auto *label = new QLabel(text);
            label->setObjectName(QStringLiteral("conversationHeader"));
            label->setContentsMargins(12, 6, 12, 6);
            // Topics are written by channel users; with automatic detection, one containing markup
            // would be rendered as rich text.
            label->setTextFormat(Qt::PlainText);
            return label;
        };
        seams->welcomeBanner = [](ScreenHost &, const QString &) -> QWidget * { return nullptr; };
        seams->emojiPanel = [](ScreenHost &, std::function<void(const QString &)> picked,
                               std::function<void()> closed) { return emojiStandIn(std::move(picked), std::move(closed)); };
        seams->media = std::make_unique<StandInMedia>();
        // Takes the heap object itself, whose address does not change when the unique_ptr is
        // returned.
        seams->callMenu = std::make_unique<StandInCallMenu>(*seams);
        seams->games = std::make_unique<StandInGames>();
        seams->showSongRequestDialog = notYetAction("ComposerSeams.showSongRequestDialog", QStringLiteral("Pedir canción"));
        seams->openNickStyleDialog = notYetAction("ComposerSeams.openNickStyleDialog", QStringLiteral("Estilo de nick"));
        seams->showChatStyleDialog = notYetAction("ComposerSeams.showChatStyleDialog", QStringLiteral("Estilo de chat"));
        return seams;
    });
}
