#pragma once

// Lets a message list finish its layouts, measures and anchor restores.

#include "screens/chat/messagelist/MessageListView.h"

#include <QCoreApplication>

inline void settleList(MessageListView &view, int rounds = 6)
{
    for (int i = 0; i < rounds; ++i) {
        view.doItemsLayout();
        QCoreApplication::processEvents();
    }
}
