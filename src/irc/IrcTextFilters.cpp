/*
 * Offers a chat text to the registered filters in order and stops at the first that changes or
 * claims it. Each pass walks a copy of the list, so a filter added meanwhile waits for the next
 * call, and guarded turns an exception into a log line.
 */
#include "irc/IrcTextFilters.h"

#include "irc/IrcSessionLog.h"

#include <exception>

void IrcTextFilters::add(QObject *owner, IrcTextFilter *filter)
{
    if (owner && filter)
        m_filters.append(Entry{owner, filter});
}

template <typename Call>
void IrcTextFilters::guarded(Call &&call)
{
    try {
        call();
    } catch (const std::exception &e) {
        ircLog("❌", u"IRCService", QStringLiteral("Error en un filtro de texto: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        ircLog("❌", u"IRCService", QStringLiteral("Error en un filtro de texto: excepción desconocida"));
    }
}

std::optional<QString> IrcTextFilters::replacePeerText(const PeerText &line) const
{
    const QList<Entry> filters = m_filters;   // a filter may add filters
    for (const Entry &entry : filters) {
        // The QPointer reads null once the owner is destroyed, and the raw filter pointer is not
        // touched after that.
        if (!entry.owner)
            continue;
        std::optional<QString> shown;
        guarded([&] { shown = entry.filter->replacePeerText(line); });
        if (shown)
            return shown;
    }
    return std::nullopt;
}

bool IrcTextFilters::echoShownAtSend(const QString &text) const
{
    const QList<Entry> filters = m_filters;   // a filter may add filters
    for (const Entry &entry : filters) {
        bool shown = false;
        if (entry.owner)
            guarded([&] { shown = entry.filter->echoShownAtSend(text); });
        if (shown)
            return true;
    }
    return false;
}

QString IrcTextFilters::wireText(const QString &text) const
{
    const QList<Entry> filters = m_filters;   // a filter may add filters
    for (const Entry &entry : filters) {
        if (!entry.owner)
            continue;
        QString wire = text;
        // If the filter throws, the assignment never happens and wire still equals text, so the
        // next filter gets its turn.
        guarded([&] { wire = entry.filter->wireText(text); });
        if (wire != text)
            return wire;
    }
    return text;
}
