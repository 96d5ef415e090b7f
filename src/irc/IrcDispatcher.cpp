#include "irc/IrcDispatcher.h"

#include <exception>

IrcDispatcher::IrcDispatcher() : m_numerics(std::make_unique<std::array<Chain, 1000>>()) {}

void IrcDispatcher::add(QStringView verb, Handler handler)
{
    if (!handler)
        return;
    const int numeric = ircNumeric(verb);
    if (numeric >= 0)
        (*m_numerics)[size_t(numeric)].append(std::move(handler));
    else
        m_words[verb.toString().toUpper()].append(std::move(handler));
}

void IrcDispatcher::addFilter(QStringView verb, Filter filter)
{
    if (filter)
        m_filters[verb.toString().toUpper()].append(std::move(filter));
}

// One handler's failure is reported and stays its own: the others still run.
template <typename Call>
void IrcDispatcher::guarded(const IrcMessage &message, Call &&call) const
{
    try {
        call();
    } catch (const std::exception &e) {
        if (m_reportError)
            m_reportError(message, QString::fromUtf8(e.what()));
    } catch (...) {
        if (m_reportError)
            m_reportError(message, QStringLiteral("excepción desconocida"));
    }
}

bool IrcDispatcher::filtered(const IrcMessage &message) const
{
    if (m_filters.isEmpty())
        return false;
    const auto it = m_filters.constFind(message.verb);
    if (it == m_filters.constEnd())
        return false;
    // A copy: a filter may add filters while the line is handled.
    const QList<Filter> filters = *it;
    for (const Filter &filter : filters) {
        // A filter that fails takes nothing: the line goes on to the others.
        bool taken = false;
        guarded(message, [&] { taken = filter(message); });
        if (taken)
            return true;
    }
    return false;
}

const IrcDispatcher::Chain *IrcDispatcher::chainFor(const IrcMessage &message) const
{
    const int numeric = message.numeric();
    if (numeric >= 0) {
        const Chain &chain = (*m_numerics)[size_t(numeric)];
        return chain.isEmpty() ? nullptr : &chain;
    }
    const auto it = m_words.constFind(message.verb);
    return it == m_words.constEnd() || it->isEmpty() ? nullptr : &*it;
}

bool IrcDispatcher::dispatch(const IrcMessage &message) const
{
    if (filtered(message))
        return true;
    const Chain *chain = chainFor(message);
    if (!chain)
        return false;
    // A copy: a handler may add handlers while the line is handled.
    const Chain handlers = *chain;
    for (const Handler &handler : handlers)
        guarded(message, [&] { handler(message); });
    return true;
}
