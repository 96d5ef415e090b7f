/*
 * Connects the stored settings that matter to the IRC session with the session itself. The
 * notifiers get a sink from the container, and whatever they pass to it is forwarded to
 * IRCService.
 */
#include "settings/SessionSettings.h"

#include "core/AppContainer.h"
#include "irc/IRCService.h"

namespace {

class IrcSessionSettings final : public SessionSettingsSink
{
public:
    explicit IrcSessionSettings(IRCService &irc) : m_irc(irc) {}
    void setStoredAwayText(const std::optional<QString> &text) override
    {
        // The base class handles the value first, then the session receives it.
        SessionSettingsSink::setStoredAwayText(text);
        // The service takes a plain string, so having no stored text is passed on as a null
        // QString.
        m_irc.setDefaultAwayMessage(text.value_or(QString()));
    }
    void setIgnoreAllPrivates(bool on) override
    {
        SessionSettingsSink::setIgnoreAllPrivates(on);
        m_irc.setIgnoreAllPrivates(on);
    }

private:
    IRCService &m_irc;
};

// Fits notifiers whose constructor takes the preferences and the sink, in that order.
template <class Notifier>
Notifier &providedWithSession(AppContainer &container, const char *key)
{
    return container.provide<Notifier>(key, [&container] {
        return std::make_unique<Notifier>(preferencesProvider(container), sessionSettingsSinkProvider(container));
    });
}

} // namespace

SessionSettingsSink &sessionSettingsSinkProvider(AppContainer &container)
{
    return container.provide<SessionSettingsSink>("sessionSettingsSink", [&container] {
        return std::make_unique<IrcSessionSettings>(ircServiceProvider(container));
    });
}

DefaultAwayMessageNotifier &defaultAwayMessageProvider(AppContainer &container)
{
    return providedWithSession<DefaultAwayMessageNotifier>(container, "defaultAwayMessage");
}

IgnoreAllPrivatesNotifier &ignoreAllPrivatesProvider(AppContainer &container)
{
    return providedWithSession<IgnoreAllPrivatesNotifier>(container, "ignoreAllPrivates");
}
