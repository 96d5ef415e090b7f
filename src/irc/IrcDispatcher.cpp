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
    const Chain *chain = chainFor(message);
    if (!chain)
        return false;
    // A copy: a handler may add handlers while the line is handled.
    const Chain handlers = *chain;
    for (const Handler &handler : handlers) {
        try {
            handler(message);
        } catch (const std::exception &e) {
            if (m_reportError)
                m_reportError(message, QString::fromUtf8(e.what()));
        } catch (...) {
            if (m_reportError)
                m_reportError(message, QStringLiteral("excepción desconocida"));
        }
    }
    return true;
}
