/*
 * Decides from a message and a few facts about it which entries the context menu, the second
 * options menu and the action bar get, and builds the permalink, the shortened quote and the reply
 * count. The functions keep no state and touch no widgets, so the same input gives the same
 * result. Entries come out in the order they are appended, and the id, channel and length tests
 * sit in the small helpers that the list builders share.
 */
#include "screens/chat/actions/MessageActions.h"

#include <QUrl>

bool isLocalMessageId(const QString &id)
{
    return id.startsWith(QLatin1String("msg_"));
}

namespace {

// An id that is present but empty counts as none. A local "msg_" id passes this test too;
// messagePermalink tells the two apart by itself.
bool hasId(const ChatMessage &m)
{
    return m.messageId && !m.messageId->isEmpty();
}

bool isChannel(const ChatMessage &m)
{
    return m.channel.startsWith(u'#');
}

// The size is in UTF-16 units after trimming: " ok " leaves 2 and gets no translate entry, "sol"
// leaves 3 and gets one.
bool translatable(const ChatMessage &m)
{
    return m.message.trimmed().size() >= 3;
}

// The key is the same in both states, so whoever handles it must know the current state from
// elsewhere.
MessageMenuItem favouriteItem(bool favourite)
{
    return favourite ? MessageMenuItem{QStringLiteral("favorito"), QStringLiteral("Quitar de favoritos"), QStringLiteral("starred")}
                     : MessageMenuItem{QStringLiteral("favorito"), QStringLiteral("Añadir a favoritos"), QStringLiteral("non-starred")};
}

} // namespace

QList<MessageMenuItem> messageContextMenuItems(const ChatMessage &m, const MessageActionFacts &facts)
{
    QList<MessageMenuItem> items;
    items.append({QStringLiteral("responder"), QStringLiteral("Responder"), QStringLiteral("mail-reply-sender")});
    if (facts.reactionsOn)
        items.append({QStringLiteral("reaccionar"), QStringLiteral("Reaccionar"), QStringLiteral("face-smile")});
    if (facts.own && hasId(m))
        items.append({QStringLiteral("editar"), QStringLiteral("Editar mensaje"), QStringLiteral("document-edit")});
    // Pinning depends on the channel alone; the tag entry below needs an id as well.
    if (isChannel(m))
        items.append({QStringLiteral("fijar"), m.isPinned ? QStringLiteral("Desfijar mensaje") : QStringLiteral("Fijar mensaje"),
                      m.isPinned ? QStringLiteral("pin-filled") : QStringLiteral("pin")});
    if (isChannel(m) && hasId(m))
        items.append({QStringLiteral("tag"), QStringLiteral("Etiquetas (tags)"), QStringLiteral("tag")});
    if (translatable(m))
        items.append({QStringLiteral("traducir"), QStringLiteral("Traducir al español"), QStringLiteral("translate")});
    items.append(favouriteItem(facts.favourite));
    items.append({QStringLiteral("copiar"), QStringLiteral("Copiar texto"), QStringLiteral("edit-copy")});
    items.append({QStringLiteral("enlace"), QStringLiteral("Copiar enlace al mensaje"), QStringLiteral("insert-link")});
    return items;
}

QList<MessageMenuItem> moreOptionsItems(const ChatMessage &m, const MessageActionFacts &facts)
{
    QList<MessageMenuItem> items;
    // System lines get an empty list here and in actionBarControls; messageContextMenuItems has no
    // such test.
    if (m.isSystem)
        return items;
    if (hasId(m))
        items.append({QStringLiteral("temporal"), QStringLiteral("Mensaje temporal"), QStringLiteral("chronometer")});
    if (facts.own && hasId(m))
        items.append({QStringLiteral("editar"), QStringLiteral("Editar mensaje"), QStringLiteral("document-edit")});
    // Offered outside channels, so it never appears together with the tag entry.
    if (hasId(m) && !isChannel(m))
        items.append({QStringLiteral("marcar_leido"), QStringLiteral("Marcar como leído"), QStringLiteral("mail-mark-read")});
    if (isChannel(m) && hasId(m))
        items.append({QStringLiteral("tag"), QStringLiteral("Etiquetas (tags)"), QStringLiteral("tag")});
    if (translatable(m))
        items.append({QStringLiteral("traducir"), QStringLiteral("Traducir al español"), QStringLiteral("translate")});
    items.append(favouriteItem(facts.favourite));
    return items;
}

QList<ActionBarControl> actionBarControls(const ChatMessage &m, const MessageActionFacts &facts)
{
    QList<ActionBarControl> controls;
    if (m.isSystem)
        return controls;
    controls.append(ActionBarControl::reply);
    if (facts.reactionsOn)
        controls << ActionBarControl::react << ActionBarControl::reactionsSummary;
    if (facts.own && hasId(m))
        controls.append(ActionBarControl::edit);
    if (isChannel(m))
        controls.append(ActionBarControl::pin);
    controls.append(ActionBarControl::more);
    return controls;
}

QStringList quickReactions()
{
    return {QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"), QStringLiteral("😮"),
            QStringLiteral("😢"), QStringLiteral("🔥"), QStringLiteral("⭐")};
}

QString messagePermalink(const ChatMessage &m, const QString &base)
{
    QString trimmedBase = base;
    while (trimmedBase.endsWith(u'/'))
        trimmedBase.chop(1);
    // Percent-encoding keeps a '#' or '&' in the channel or id from being read as part of the
    // fragment's own syntax: channel "#qt" becomes "%23qt".
    const QString id = hasId(m) && !isLocalMessageId(*m.messageId)
                           ? *m.messageId
                           : QString::number(m.timestamp.toMSecsSinceEpoch());
    return trimmedBase + QStringLiteral("/#c=") + QString::fromLatin1(QUrl::toPercentEncoding(m.channel))
           + QStringLiteral("&m=") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString quoteOf(const QString &text, int limit)
{
    // The dots come on top of the limit: with limit 5, "holahola" becomes "holah...", eight
    // characters.
    return text.size() > limit ? text.left(limit) + QStringLiteral("...") : text;
}

QString repliesLabel(int count)
{
    // Zero takes the plural: "0 respuestas".
    return QString::number(count) + (count == 1 ? QStringLiteral(" respuesta") : QStringLiteral(" respuestas"));
}
