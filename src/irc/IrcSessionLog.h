#pragma once

#include "core/Log.h"

#include <QString>
#include <QStringView>

// Every diagnostic line of the session passes the redaction, so a password
// that slipped into a text never reaches the log.
inline void ircLog(const char *emoji, QStringView tag, const QString &text)
{
    if (Log::listening())
        Log::line(emoji, tag, Log::redact(text));
}
