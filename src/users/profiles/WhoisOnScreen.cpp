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

bool shown(const QPointer<ScreenHost> &screen)
{
    return screen && screen->state().isMounted();
}

} // namespace

bool isOfficialNetworkBot(ScreenHost &screen, const IrcUserInfo &record)
{
    AppContainer &c = screen.container();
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
    options.isRobot = robot || official;
    options.isOfficialBot = official;
    options.showIdle = messageDisplaySettingsProvider(c).state().showInactiveTime;
    options.now = clockProvider(c).now();
    auto *dialog = new WhoisDialog(record, options, themeProvider(c).state(), &screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

WhoisRequest *requestWhoisAndShow(ScreenHost &screen, const QString &nick)
{
    AppContainer &c = screen.container();
    QPointer<ScreenHost> where(&screen);
    WhoisRequestHost host;
    host.screenShown = [where] { return shown(where); };
    host.showProgress = [where, &c](const QString &n, std::function<void()> dismissed) -> std::function<void()> {
        if (!where)
            return {};
        auto *progress = new WhoisProgressDialog(n, themeProvider(c).state(), where);
        progress->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<WhoisProgressDialog> guard(progress);
        QObject::connect(progress, &QDialog::finished, progress, [dismissed] { dismissed(); });
        progress->open();
        return [guard] {
            if (guard) {
                guard->blockSignals(true);
                guard->close();
            }
        };
    };
    host.openDialog = [where](const IrcUserInfo &record) {
        if (shown(where))
            openWhoisDialog(*where, record);
    };
    host.showToast = [where](const QString &text, int ms) {
        if (shown(where))
            where->state().showTopToastText(text, ms);
    };
    return WhoisRequest::start(ircServiceProvider(c), clockProvider(c), nick, std::move(host), &screen);
}

void showOwnWhois(ScreenHost &screen, const QString &nick)
{
    AppContainer &c = screen.container();
    if (isRobotNick(c, nick)) {
        screen.state().showSnackBar(QStringLiteral("Los bots no responden a WHOIS."), false, 4000);
        return;
    }
    ircServiceProvider(c).sendWhois(nick);
    requestWhoisAndShow(screen, nick);
}
