#pragma once

#include "core/Log.h"

#include <QStringList>

// The log lines written while it lives, for tests that count them.
struct LogCapture {
    QStringList lines;
    int id;
    LogCapture() : id(Log::addObserver([this](const QString &l) { lines.append(l); })) {}
    ~LogCapture() { Log::removeObserver(id); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    int count(const QString &part) const
    {
        int n = 0;
        for (const QString &l : lines)
            n += l.contains(part) ? 1 : 0;
        return n;
    }
};
