#pragma once

#include "irc/IrcMessage.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <memory>

// Table from command to its handlers. Each subsystem of the session adds the
// handlers of the commands it owns; a command with several handlers runs them
// in the order they were added (own user modes before channel modes on MODE).
// A subsystem above the session may also add a filter: it sees the line
// first and, by taking it, keeps it from the handlers.
class IrcDispatcher
{
public:
    using Handler = std::function<void(const IrcMessage &message)>;
    // True when the line was the filter's own: no handler sees it.
    using Filter = std::function<bool(const IrcMessage &message)>;
    // Called with the command and the error text when a handler throws.
    using ErrorReporter = std::function<void(const IrcMessage &message, const QString &error)>;

    IrcDispatcher();

    // `verb` in upper case, or a three-digit numeric.
    void add(QStringView verb, Handler handler);
    // Filters of a command run before its handlers, in the order they were added.
    void addFilter(QStringView verb, Filter filter);
    void setErrorReporter(ErrorReporter reporter) { m_reportError = std::move(reporter); }

    // Runs the handlers of the message's command; false when it has none.
    // A handler that throws loses only its own line.
    bool dispatch(const IrcMessage &message) const;

private:
    using Chain = QList<Handler>;
    const Chain *chainFor(const IrcMessage &message) const;

    bool filtered(const IrcMessage &message) const;
    template <typename Call>
    void guarded(const IrcMessage &message, Call &&call) const;

    std::unique_ptr<std::array<Chain, 1000>> m_numerics;
    QHash<QString, Chain> m_words;
    QHash<QString, QList<Filter>> m_filters;   // by verb as the table keys it (numerics as three digits)
    ErrorReporter m_reportError;
};
