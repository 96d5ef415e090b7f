#pragma once

// The message actions as a row reaches them, written down: each context
// menu and each bar control, with the message it came from.

#include "screens/chat/messagelist/MessageListSeams.h"

#include <QList>

struct FakeRowActions final : MessageRowActions
{
    struct Menu {
        QString id;
        bool own = false;
        std::optional<QPoint> at;
    };
    QList<Menu> menus;
    // The action and the pending id, else the message id.
    QList<std::pair<MessageBarAction, QString>> actions;

    void contextMenu(const ChatMessage &message, bool own, std::optional<QPoint> globalPos) override
    {
        menus.append({message.messageId.value_or(QString()), own, globalPos});
    }
    void barAction(MessageBarAction action, const ChatMessage &message, bool, QPoint) override
    {
        actions.append({action, message.pendingId.value_or(message.messageId.value_or(QString()))});
    }
};
