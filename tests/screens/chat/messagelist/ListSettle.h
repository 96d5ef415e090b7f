#pragma once

// Lets a message list finish its layouts, measures and anchor restores; and
// the numbered lines the list tests fill it with.

#include "screens/chat/messagelist/MessageListView.h"

#include <QCoreApplication>

inline void settleList(MessageListView &view, int rounds = 6)
{
    for (int i = 0; i < rounds; ++i) {
        view.doItemsLayout();
        QCoreApplication::processEvents();
    }
}

namespace listfixture {

inline const QDateTime kBase(QDate(2026, 4, 1), QTime(9, 0), Qt::LocalTime);

// Line i of #sala, 11 minutes after line i - 1 (never grouped), id "id-i".
inline ChatMessage line(int i, const QString &nick = QStringLiteral("bea"), const QString &text = {})
{
    ChatMessage m;
    m.nick = nick;
    m.channel = QStringLiteral("#sala");
    m.message = text.isEmpty() ? QStringLiteral("mensaje número %1 con algo de texto").arg(i) : text;
    m.timestamp = kBase.addSecs(i * 61 * 11);
    m.messageId = QStringLiteral("id-%1").arg(i);
    return m;
}

inline QList<ChatMessage> lines(int from, int count)
{
    QList<ChatMessage> out;
    for (int i = from; i < from + count; ++i)
        out << line(i);
    return out;
}

} // namespace listfixture
