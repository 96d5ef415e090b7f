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

ComposerSeams::ConversationAction notYetAction(const char *seam, const QString &what)
{
    return standIn<void(ScreenHost &, const QString &)>(
        seam, [what](ScreenHost &screen, const QString &) { notYet(screen, what); });
}

// A strip of a few shortcodes and a close button, until the picker arrives.
QWidget *emojiStandIn(std::function<void(const QString &)> picked, std::function<void()> closed)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("emojiPanel"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 4, 8, 4);
    for (const QString &code : {QStringLiteral(":smile:"), QStringLiteral(":heart:"), QStringLiteral(":+1:"),
                                QStringLiteral(":joy:"), QStringLiteral(":wave:")}) {
        auto *b = new QToolButton(panel);
        b->setText(code);
        b->setAutoRaise(true);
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
} // namespace

ComposerSeams &composerSeamsProvider(AppContainer &container)
{
    return container.provide<ComposerSeams>("composerSeams", [&container] {
        auto seams = std::make_unique<ComposerSeams>();
        ChannelStatesNotifier *channels = &channelStatesProvider(container);
        seams->conversationHeader = [channels](ScreenHost &, const QString &conversation) -> QWidget * {
            QString text = conversation;
            const auto it = channels->state().constFind(conversation.toLower());
            if (it != channels->state().constEnd() && it->topic && !it->topic->isEmpty())
                text += QStringLiteral("  ·  ") + *it->topic;
            auto *label = new QLabel(text);
            label->setObjectName(QStringLiteral("conversationHeader"));
            label->setContentsMargins(12, 6, 12, 6);
            label->setTextFormat(Qt::PlainText);
            return label;
        };
        seams->welcomeBanner = [](ScreenHost &, const QString &) -> QWidget * { return nullptr; };
        seams->emojiPanel = [](ScreenHost &, std::function<void(const QString &)> picked,
                               std::function<void()> closed) { return emojiStandIn(std::move(picked), std::move(closed)); };
        seams->gifPanel = standIn<QWidget *(ScreenHost &, std::function<void(const QString &)>)>(
            "ComposerSeams.gifPanel", [](ScreenHost &, std::function<void(const QString &)>) -> QWidget * {
                return labelPanel(QStringLiteral("gifPanel"), kNotAvailableYet);
            });
        seams->giftPanel = standIn<QWidget *(ScreenHost &, const QString &)>(
            "ComposerSeams.giftPanel", [](ScreenHost &, const QString &) -> QWidget * {
                return labelPanel(QStringLiteral("giftPanel"), kNotAvailableYet);
            });
        seams->showSongRequestDialog = notYetAction("ComposerSeams.showSongRequestDialog", QStringLiteral("Pedir canción"));
        seams->showChannelGamesMenu = notYetAction("ComposerSeams.showChannelGamesMenu", QStringLiteral("Juegos del canal"));
        seams->openNickStyleDialog = notYetAction("ComposerSeams.openNickStyleDialog", QStringLiteral("Estilo de nick"));
        seams->attachFromPicker = notYetAction("ComposerSeams.attachFromPicker", QStringLiteral("Seleccionar imagen o video"));
        seams->showChatStyleDialog = notYetAction("ComposerSeams.showChatStyleDialog", QStringLiteral("Estilo de chat"));
        seams->showVoiceMessageDialog = notYetAction("ComposerSeams.showVoiceMessageDialog", QStringLiteral("Mensaje de voz"));
        seams->buildCallMenuItems = [](const QString &) {
            return QList<QPair<QString, QString>>{{QStringLiteral("voice_message"), QStringLiteral("Mensaje de voz")}};
        };
        seams->onCallMenuChoice = standIn<void(ScreenHost &, const QString &, const QString &)>(
            "ComposerSeams.onCallMenuChoice",
            [seams = seams.get()](ScreenHost &screen, const QString &conversation, const QString &choice) {
                if (choice == QStringLiteral("voice_message"))
                    seams->showVoiceMessageDialog(screen, conversation);
                else
                    notYet(screen, QStringLiteral("Llamadas"));
            });
        return seams;
    });
}
