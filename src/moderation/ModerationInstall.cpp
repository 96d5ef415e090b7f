/*
 * Connects the moderation services to the rest of the application. installModeration sets
 * callbacks on the shared staff cache, routes the composer's staff question to that same cache,
 * and starts a staff refresh at each connection. The refresh object is built by its provider
 * inside the container, while the callbacks keep a plain pointer to the container, which must
 * therefore outlive them.
 */
#include "moderation/ModerationInstall.h"

#include "moderation/IrcOpInstall.h"

#include "composer/StaffCheckCache.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "irc/IRCService.h"
#include "moderation/ModerationWidgets.h"
#include "moderation/StaffCheckCache.h"
#include "moderation/StaffStatusRefresh.h"
#include "screens/chat/ChatScreenServices.h"
#include "services/notifications/NotificationSeams.h"

#include <QPointer>

namespace moderation {

namespace {

// Until the assistant posts summaries: nothing to summarise, said once in the log.
class NoMissedSummary final : public MissedSummary
{
public:
    void summarizeMissed() override { Log::info(QStringLiteral("Moderación"), QStringLiteral("Resumen de lo perdido pendiente")); }
    std::optional<qint64> lastSummaryAt() const override { return std::nullopt; }
};

} // namespace

StaffStatusRefresh &staffStatusRefreshProvider(AppContainer &container)
{
    return container.provide<StaffStatusRefresh>("moderationStaffRefresh", [&container] {
        IRCService *irc = &ircServiceProvider(container);
        // The name is fetched through a callback, so it can be read when a check runs and follows
        // later nick changes.
        auto refresh = std::make_unique<StaffStatusRefresh>(clockProvider(container), staffCheckCacheInstance(container),
                                                            [irc] { return identifiedName(*irc); });
        // Static because the refresh object receives only its address; a local would be gone when
        // the factory returns.
        static NoMissedSummary standIn;
        refresh->setSummary(&standIn);
        return refresh;
    });
}

void showIrcOpDeniedSnack(QWidget *screen)
{
    if (screen)
        showModerationResultSnack(screen, QStringLiteral("No tienes permiso para usar herramientas de IRCop"), 3000);
}

} // namespace moderation

// Meant to run once per container: a second call would add another connection to `connected`, and
// each connect would then refresh twice.
void installModeration(AppContainer &container)
{
    using namespace moderation;
    moderation::StaffCheckCache &cache = staffCheckCacheInstance(container);
    AppContainer *c = &container;
    // The chat screen's staff items follow each answer.
    cache.onChanged = [c](bool staff) { chatScreenServicesProvider(*c).notifyStaffResult(staff); };
    // The composer's command suggestions ask the same service about the same account.
    staffCheckCacheProvider(container).setRequest([c](const QString &nick, std::function<void(bool)> done) {
        // The values travel as parameters, not captures. A coroutine copies its parameters into
        // its own frame, while captures live in the lambda object, which is destroyed at the end
        // of this statement, possibly before the check answers.
        [](AppContainer *c, QString nick, std::function<void(bool)> done) -> QCoro::Task<> {
            QPointer<QObject> alive(&staffCheckCacheInstance(*c));
            const bool staff = co_await staffCheckCacheInstance(*c).check(nick);
            // If the cache was destroyed during the wait, `done` is not called, as its receiver
            // may have gone too.
            if (alive)
                done(staff);
        }(c, nick, std::move(done));
    });
    StaffStatusRefresh &refresh = staffStatusRefreshProvider(container);
    // Passing `refresh` as the context object ends the connection when it is destroyed, which
    // keeps the captured reference valid.
    QObject::connect(&ircServiceProvider(container), &IRCService::connected, &refresh,
                     [&refresh] { refresh.refreshStaffStatus(); });
    installIrcOpTools(container);
    conversationToolsProvider(container).openModerationTemplates = [c](QWidget *where, const QString &channel) {
        openModerationTemplates(*c, where, channel);
    };
}
