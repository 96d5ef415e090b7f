#pragma once

#include <QByteArray>

struct ChatMessage;

// A record's stored text (the same as ChatMessage::toJsonText) added at the
// end of `out`, so a whole file or a journal line is one buffer.
void appendRecordJsonText(QByteArray &out, const ChatMessage &record);
