/*
 * Writes AI summaries of a channel into that channel as system lines, on request or some seconds
 * after a reconnection. Both ways read the transcript from the message store, await the AI service
 * in a coroutine and check that the screen is still there before they touch it. They share
 * m_lastSummaryAt, which onConnected uses to hold back automatic summaries that would follow too
 * soon.
 */
#include "assistant/SummaryOnScreen.h"

#include "assistant/AiSummary.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "store/MessagesNotifier.h"

SummaryOnScreen::SummaryOnScreen(ScreenHost &screen) : QObject(&screen), m_screen(&screen)
{
    setObjectName(QStringLiteral("summaryOnScreen"));
    IRCService &irc = ircServiceProvider(screen.container());
    // A screen made while connected has seen its first connection already.
    m_connections = irc.isConnected() ? 1 : 0;
    connect(&irc, &IRCService::connected, this, &SummaryOnScreen::onConnected);
}

// Finds the screen's helper by object name or creates it, so repeated calls share one connection
// count. The screen is its parent and deletes it.
SummaryOnScreen &SummaryOnScreen::of(ScreenHost &screen)
{
    if (auto *existing = screen.findChild<SummaryOnScreen *>(QStringLiteral("summaryOnScreen"), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new SummaryOnScreen(screen);
}

void SummaryOnScreen::onConnected()
{
    // Made offline, the count goes from 0 to 1 at the first connect and stops here; made online,
    // it starts at 1, so the next connect gives 2 and passes.
    if (++m_connections == 1 || !m_screen)
        return;
    Clock &clock = clockProvider(m_screen->container());
    if (m_lastSummaryAt && m_lastSummaryAt->msecsTo(clock.now()) < AiSummary::coolDownMs)
        return;
    clock.singleShot(6'000, this, [this] { summarizeMissed(); });
}

void SummaryOnScreen::summarizeChannel()
{
    if (!m_screen)
        return;
    ChatScreenState &state = m_screen->state();
    const std::optional<QString> channel = state.currentConversation();
    if (!channel || !channel->startsWith(u'#')) {
        state.showTopToastText(QStringLiteral("Entra a un canal para pedir un resumen"), 2000);
        return;
    }
    state.showTopToastText(QStringLiteral("Generando resumen IA…"), 2000);
    AppContainer &c = m_screen->container();
    const QStringList lines = transcriptLines(messagesNotifierProvider(c).state().toList(), *channel);
    if (lines.size() < AiSummary::minimumLines) {
        state.showTopToastText(QStringLiteral("No hay suficientes mensajes para resumir"), 2000);
        return;
    }
    QPointer<SummaryOnScreen> self(this);
    const QString name = *channel;
    // The lambda captures nothing: it is a temporary, and captures would die with it at the first
    // suspension. Parameters are copied into the coroutine frame; ai is a reference and must
    // outlive the wait.
    [](QPointer<SummaryOnScreen> self, AiSummary &ai, QString name, QStringList lines) -> QCoro::Task<> {
        const std::optional<QString> summary = co_await ai.summarize(name, lines, true);
        if (!self || !self->m_screen || !self->m_screen->state().isMounted())
            co_return;
        AppContainer &c = self->m_screen->container();
        if (!summary) {
            self->m_screen->state().showTopToastText(QStringLiteral("No se pudo generar el resumen (rate-limit o sin red)"),
                                                     3000);
            co_return;
        }
        // The time is read after the wait, so the cool-down runs from the finished summary; a
        // failed one leaves it unchanged.
        const QDateTime now = clockProvider(c).now();
        self->m_lastSummaryAt = now;
        appendSystemLine(messagesNotifierProvider(c), name, QStringLiteral("🤖 Resumen del canal:\n") + *summary, now);
    }(self, aiSummaryProvider(c), name, lines);
}

// Unlike summarizeChannel, every refusal or failure here ends without a toast, since the user
// asked for nothing.
void SummaryOnScreen::summarizeMissed()
{
    if (!m_screen || !m_screen->state().isMounted())
        return;
    const std::optional<QString> channel = m_screen->state().currentConversation();
    if (!channel || !channel->startsWith(u'#'))
        return;
    AppContainer &c = m_screen->container();
    const QStringList lines = transcriptLines(messagesNotifierProvider(c).state().toList(), *channel);
    if (lines.size() < 8)
        return;
    QPointer<SummaryOnScreen> self(this);
    [](QPointer<SummaryOnScreen> self, AiSummary &ai, QString name, QStringList lines) -> QCoro::Task<> {
        const std::optional<QString> summary = co_await ai.summarize(name, lines, false);
        if (!summary || !self || !self->m_screen || !self->m_screen->state().isMounted())
            co_return;
        AppContainer &c = self->m_screen->container();
        const QDateTime now = clockProvider(c).now();
        self->m_lastSummaryAt = now;
        appendSystemLine(messagesNotifierProvider(c), name, QStringLiteral("🤖 Resumen de lo que te perdiste:\n") + *summary,
                         now);
    }(self, aiSummaryProvider(c), *channel, lines);
}
