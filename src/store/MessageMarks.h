#pragma once

#include "irc/ChatMessage.h"

// A mark this device keeps on messages (a local pin, a star): the row asks
// for it and flips it.
class MessageMarks
{
public:
    virtual ~MessageMarks() = default;
    virtual bool isMarked(const ChatMessage &message) const = 0;
    virtual void toggle(const ChatMessage &message) = 0;
};
