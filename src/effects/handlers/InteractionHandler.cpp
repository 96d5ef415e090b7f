/*
 * Turns the CTCP events of one IRC session into Qt signals for buzzes, kisses and emoji
 * interactions. of() attaches a handler to the session object, the constructor subscribes it to
 * peerCtcpReceived, and onCtcp then sorts each event by its command, its conversation and the
 * opening of its text. Events that fit no case end without a signal.
 */
#include "effects/handlers/InteractionHandler.h"

#include <QList>
#include <QStringList>

#include <utility>

namespace {

const QList<std::pair<QString, QString>> &interactionTable()
{
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("👊"), QStringLiteral("poke")},     {QStringLiteral("👎"), QStringLiteral("poke")},
        {QStringLiteral("👋"), QStringLiteral("wave")},     {QStringLiteral("🤝"), QStringLiteral("highfive")},
        {QStringLiteral("🙏"), QStringLiteral("highfive")}, {QStringLiteral("🤗"), QStringLiteral("hug")},
        {QStringLiteral("🤚"), QStringLiteral("slap")},     {QStringLiteral("✋"), QStringLiteral("slap")},
        {QStringLiteral("🩸"), QStringLiteral("slap")},     {QStringLiteral("💦"), QStringLiteral("spray")},
        {QStringLiteral("💧"), QStringLiteral("spray")},    {QStringLiteral("☕"), QStringLiteral("coffee")},
        {QStringLiteral("🍺"), QStringLiteral("beer")},     {QStringLiteral("🍻"), QStringLiteral("beer")},
        {QStringLiteral("🔥"), QStringLiteral("fire")},     {QStringLiteral("💶"), QStringLiteral("money")},
    };
    return table;
}

bool sameNick(QStringView a, QStringView b)
{
    // Two empty nicks do not match, so an unset own nick claims no message.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

InteractionHandler &InteractionHandler::of(IRCService &service)
{
    // Looking among the direct children first keeps a second call from connecting another handler
    // to the same session.
    if (auto *existing = service.findChild<InteractionHandler *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new InteractionHandler(service);
}

InteractionHandler::InteractionHandler(IRCService &service) : QObject(&service), m_service(service)
{
    connect(&service, &IRCService::peerCtcpReceived, this, &InteractionHandler::onCtcp);
}

void InteractionHandler::onCtcp(const QString &sender, const QString &conversation, const QString &command,
                                const QString &text)
{
    if (command == u"PING") {
        Q_EMIT effectReceived(sender);
        return;
    }
    if (command != u"ACTION")
        return;
    // In a channel an interaction is meant for us when our nick is its second word.
    const bool inChannel = conversation.startsWith(u'#');
    bool aimedAtOwn = !inChannel;
    if (inChannel) {
        const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
        // For "👋 Ana hola" the second word, Ana, is compared with our nick; a lone 👋 has no second
        // word and is not aimed at us.
        aimedAtOwn = words.size() >= 2 && sameNick(words.at(1), m_service.currentNick());
    }
    const bool kiss = text.startsWith(u"💋") || text.startsWith(u"🎃");
    // A bare kiss in a channel names nobody and still counts; with text after it, our nick must
    // come second.
    if ((kiss && aimedAtOwn) || (inChannel && (text == u"💋" || text == u"🎃")))
        Q_EMIT interactionNoticeReceived(sender);
    if (!aimedAtOwn)
        return;
    // A kiss aimed at us gets here too, but no row opens with its emoji, so it is not reported
    // twice.
    for (const auto &[prefix, word] : interactionTable()) {
        if (text.startsWith(prefix)) {
            Q_EMIT interactionReceived(sender, word);
            return;
        }
    }
}
