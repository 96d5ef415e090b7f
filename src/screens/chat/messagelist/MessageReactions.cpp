/*
 * Carries a chosen emoji reaction from the picker to the chat session. At start-up the shared hook
 * is given a toggle that calls the session, reactThroughSession wraps such a toggle in a callback
 * taking the shown message, and the picker's buttons call that callback. The session is held
 * through guarded pointers, so a callback that outlives it does nothing.
 */
#include "screens/chat/messagelist/MessageReactions.h"

#include "core/AppContainer.h"
#include "core/Log.h"
#include "emoji/EmojiShortcodes.h"
#include "screens/chat/messagelist/ReactionStrip.h"
#include "settings/ChatStyleSheet.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>

MessageReactionHook &messageReactionHookProvider(AppContainer &container)
{
    return container.provide<MessageReactionHook>("messageReactionHook", [] { return std::make_unique<MessageReactionHook>(); });
}

void installMessageReactions(AppContainer &container)
{
    IRCService &irc = ircServiceProvider(container);
    irc.setReactionEmojiNormalizer([](const QString &token) { return reactionEmojiFromToken(token); });
    QPointer<IRCService> guard(&irc);
    // The hook lives in the container, so this assignment replaces a toggle set earlier for
    // everyone who reads it. A refused reaction is only logged, and a session already destroyed is
    // passed over silently.
    messageReactionHookProvider(container).toggle = [guard](const QString &conversation, const QString &id,
                                                            const QString &emoji) {
        if (guard && !guard->toggleReaction(conversation, id, emoji))
            Log::warn(u"Reacción", QStringLiteral("no se pudo reaccionar al mensaje ") + id + QStringLiteral(" en ") + conversation);
    };
}

ReactToMessage reactThroughSession(IRCService &service, IRCService::ReactionToggle toggle)
{
    QPointer<IRCService> guard(&service);
    return [guard, toggle = std::move(toggle)](const ChatMessage &message, const QString &emoji) {
        if (guard && !guard->reactToMessage(message, emoji, toggle))
            Log::warn(u"Reacción", QStringLiteral("mensaje no encontrado en ") + message.channel);
    };
}

QWidget *showReactionPicker(QWidget *anchor, const ChatMessage &message, ReactToMessage react, bool reduceMotion)
{
    QWidget *window = anchor ? anchor->window() : nullptr;
    if (!window)
        return nullptr;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("reactionPicker"));
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addStretch();
    auto *sheet = new BottomSheet(window, content, 0.22, 0.15, 0.4, !reduceMotion);
    QPointer<BottomSheet> sheetGuard(sheet);
    for (const QString &emoji : quickReactionSheet()) {
        auto *button = new QToolButton(content);
        button->setText(emoji);
        button->setAutoRaise(true);
        QFont f = button->font();
        f.setPointSize(28);
        button->setFont(f);
        button->setAccessibleName(emoji);
        // The slot keeps its own copies of the message and emoji, so a choice still applies to the
        // message the sheet was opened for, even if the list has since changed its rows.
        QObject::connect(button, &QToolButton::clicked, content, [message, emoji, react, sheetGuard] {
            Log::line("🎯", u"Reacción",
                      QStringLiteral("elegido ") + emoji + QStringLiteral(" para msg ") + message.messageId.value_or(QString()));
            if (react)
                react(message, emoji);
            // Tested after the reaction because the callback runs arbitrary code first, and the
            // sheet may be gone by then.
            if (sheetGuard)
                sheetGuard->close();
        });
        row->addWidget(button);
    }
    row->addStretch();
    return content;
}
