#pragma once

// Which actions a message offers (context menu, action bar, "Más opciones"),
// the permalink and the quote texts: plain rules the widgets and tests share.

#include "irc/ChatMessage.h"

#include <QList>
#include <QString>

struct MessageMenuItem {
    QString key;
    QString label;
    QString icon; // a theme icon name

    bool operator==(const MessageMenuItem &) const = default;
};

// What the rules read besides the message.
struct MessageActionFacts {
    bool own = false;
    bool reactionsOn = true;
    bool favourite = false;
};

enum class ActionBarControl { reply, react, reactionsSummary, edit, pin, more };

// The row's "msg_…" ids are made on this device, not by the server.
bool isLocalMessageId(const QString &id);

QList<MessageMenuItem> messageContextMenuItems(const ChatMessage &message, const MessageActionFacts &facts);
QList<MessageMenuItem> moreOptionsItems(const ChatMessage &message, const MessageActionFacts &facts);
QList<ActionBarControl> actionBarControls(const ChatMessage &message, const MessageActionFacts &facts);

// The seven quick reactions of the bar's menu.
QStringList quickReactions();

// base + "/#c=" + the channel as a URI component + "&m=" + the server id, or
// the time in milliseconds for a message without one (or with a local one).
QString messagePermalink(const ChatMessage &message, const QString &base);

// The first `limit` characters and "..." for a longer text; a shorter one whole.
QString quoteOf(const QString &text, int limit);

// "N respuesta" / "N respuestas".
QString repliesLabel(int count);
