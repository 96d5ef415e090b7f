/*
 * Answers a WHOIS on the chat screen with a progress card, then a dialog. showOwnWhois() sends the
 * command and calls requestWhoisAndShow(), which hands a ScreenWhoisHost to WhoisRequest. The host
 * callbacks put up the card, the toast and, through openWhoisDialog(), the answer. The screen can
 * go away while the answer is on its way, so the host holds it through a QPointer and checks it
 * before use.
 */
#include "users/profiles/WhoisOnScreen.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/ThemeNotifier.h"
#include "users/RobotRule.h"
#include "users/UsersServices.h"
#include "users/WhoisDialog.h"
#include "users/WhoisRequest.h"

#include <QPointer>

namespace {

// The null test comes first: the QPointer clears itself when the screen is destroyed, and state()
// must not be reached then.
bool shown(const QPointer<ScreenHost> &screen)
{
    return screen && screen->state().isMounted();
}

} // namespace

bool isOfficialNetworkBot(ScreenHost &screen, const IrcUserInfo &record)
{
    AppContainer &c = screen.container();
    // With no current conversation the rule gets an empty name.
    const QString conversation = currentConversationProvider(c).state().value_or(QString());
    return ::isOfficialNetworkBot(robotRuleProvider(c), conversation, record);
}

void openWhoisDialog(ScreenHost &screen, const IrcUserInfo &record)
{
    Log::info(u"WHOIS", QStringLiteral("🔍 [WHOIS] Mostrando diálogo para: ") + record.nick);
    AppContainer &c = screen.container();
    const bool robot = robotRuleProvider(c).isRobotUserInfo(record);
    const bool official = isOfficialNetworkBot(screen, record);
    if (!screen.state().isMounted())
        return;
    WhoisDialog::Options options;
    // An official bot counts as a robot even when the robot rule alone does not say so.
    options.isRobot = robot || official;
    options.isOfficialBot = official;
    options.showIdle = messageDisplaySettingsProvider(c).state().showInactiveTime;
    options.now = clockProvider(c).now();
    auto *dialog = new WhoisDialog(record, options, themeProvider(c).state(), &screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

namespace {
// The chat screen's progress dialog, answer dialog and toast, while it is shown.
class ScreenWhoisHost final : public WhoisRequestHost
{
public:
    explicit ScreenWhoisHost(ScreenHost &screen) : m_where(&screen), m_container(screen.container()) {}
    bool screenShown() const override { return shown(m_where); }
    std::function<void()> showProgress(const QString &nick, std::function<void()> dismissed) override
    {
        if (!m_where)
            return {};
        auto *progress = new WhoisProgressDialog(nick, themeProvider(m_container).state(), m_where);
        progress->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<WhoisProgressDialog> guard(progress);
        QObject::connect(progress, &QDialog::finished, progress, [dismissed] { dismissed(); });
        progress->open();
        // The card may have deleted itself on close, hence the guard. Blocking signals keeps this
        // close from emitting finished, so dismissed() runs for the user's own closing and not for
        // this one.
        return [guard] {
            if (guard) {
                guard->blockSignals(true);
                guard->close();
            }
        };
    }
    void openDialog(const IrcUserInfo &record) override
    {
        if (shown(m_where))
            openWhoisDialog(*m_where, record);
    }
    void showToast(const QString &text, int ms) override
    {
        if (shown(m_where))
            m_where->state().showTopToastText(text, ms);
    }

private:
    QPointer<ScreenHost> m_where;
    AppContainer &m_container;
};
} // namespace

WhoisRequest *requestWhoisAndShow(ScreenHost &screen, const QString &nick)
{
    AppContainer &c = screen.container();
    return WhoisRequest::start(ircServiceProvider(c), clockProvider(c), nick, std::make_unique<ScreenWhoisHost>(screen),
                               &screen);
}

void showOwnWhois(ScreenHost &screen, const QString &nick)
{
    AppContainer &c = screen.container();
    // A robot nick gets the snack bar and no command is sent.
    if (isRobotNick(c, nick)) {
        screen.state().showSnackBar(QStringLiteral("Los bots no responden a WHOIS."), false, 4000);
        return;
    }
    ircServiceProvider(c).sendWhois(nick);
    requestWhoisAndShow(screen, nick);
}
