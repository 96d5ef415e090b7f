/*
 * Recognises gift lines in a session's text and marks them with zero-width spaces, in both
 * directions. The handler registers itself as a text filter when built, and of() keeps it to one
 * per service, which owns it as a child.
 */
#include "games/handlers/GiftHandler.h"

#include "irc/IrcSessionLog.h"

namespace {

constexpr QChar kCtcp = QChar(0x01);
constexpr QChar kZeroWidthSpace = QChar(0x200B);

} // namespace

GiftHandler &GiftHandler::of(IRCService &service)
{
    if (auto *existing = service.findChild<GiftHandler *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new GiftHandler(service);
}

GiftHandler::GiftHandler(IRCService &service) : QObject(&service)
{
    service.addTextFilter(this, this);
}

std::optional<QString> GiftHandler::replacePeerText(const PeerText &line)
{
    QString clean = line.text;
    // Marks come off before the prefix test, so a gift that wireText marked is recognised like an
    // unmarked one.
    if (clean.contains(kZeroWidthSpace))
        clean = clean.remove(kZeroWidthSpace).trimmed();
    if (!clean.startsWith(u"GIFT "))
        return std::nullopt;
    // Four parts need three bars: "GIFT 🎁|Rosa|5|Nick1" passes, "GIFT Rosa|5" does not.
    const bool isGift = clean.split(u'|').size() >= 4;
    ircLog("🎁", u"GIFT-RECV", QStringLiteral("cleanContent=\"") + clean + QStringLiteral("\", isGift=")
                                  + (isGift ? QStringLiteral("true") : QStringLiteral("false")));
    if (!isGift)
        return std::nullopt;
    ircLog("🎁", u"GIFT-RECV", QStringLiteral("Detectado GIFT de ") + line.sender + QStringLiteral(" en ")
                                  + line.conversation + QStringLiteral(": ") + clean);
    return QString(kZeroWidthSpace) + clean + kZeroWidthSpace;
}

bool GiftHandler::echoShownAtSend(const QString &text)
{
    return QString(text).remove(kZeroWidthSpace).trimmed().startsWith(u"GIFT ");
}

QString GiftHandler::wireText(const QString &text)
{
    if (!text.startsWith(QString(kCtcp) + QStringLiteral("GIFT ")) || !text.endsWith(kCtcp) || text.size() <= 6)
        return text;
    QString wire = text;
    // One mark replaces another, so the length stays the same.
    wire[0] = kZeroWidthSpace;
    wire[wire.size() - 1] = kZeroWidthSpace;
    return wire;
}
