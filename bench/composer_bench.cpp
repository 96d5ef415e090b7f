// The composer's per-keystroke work: the change handler over a 2 KB input in
// a 5000-nick channel, and the coloured 2 KB input laid out and painted.
#include "composer/Composer.h"
#include "composer/ComposerWidgets.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "emoji/EmojiTokens.h"
#include "screens/chat/ChatCentreColumn.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace {

struct Session {
    AppContainer container;
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    IRCService &irc = ircServiceProvider(container);
    std::unique_ptr<ChatScreen> screen;

    explicit Session(int users, bool column = false)
    {
        if (column)
            installChatCentreColumn(container);
        irc.startSessionWithoutSocket(QStringLiteral("yo"), [](const QString &) { return true; });
        irc.processIncoming(QStringLiteral(":srv 001 yo :hola"));
        irc.processIncoming(QStringLiteral(":srv CAP * ACK :message-tags"));
        sessionNickProvider(container).setState(QStringLiteral("yo"));
        irc.processIncoming(QStringLiteral(":yo!u@h JOIN #grande"));
        QStringList nicks;
        for (int i = 0; i < users; ++i) {
            nicks << QStringLiteral("usuario%1").arg(i);
            if (nicks.size() == 40 || i == users - 1) {
                irc.processIncoming(QStringLiteral(":srv 353 yo = #grande :%1").arg(nicks.join(u' ')));
                nicks.clear();
            }
        }
        irc.processIncoming(QStringLiteral(":srv 366 yo #grande :End"));
        channelStatesProvider(container).refresh();
        currentConversationProvider(container).setState(QStringLiteral("#grande"));
        screen = std::make_unique<ChatScreen>(container);
        screen->resize(1000, 700);
        screen->show();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

QString twoKilobytes()
{
    QString text;
    while (text.size() < 2048)
        text += QStringLiteral("hola qué tal :) todo bien por aquí ");
    // As typed: the emoticons already turned into emoji by the input.
    return convertShortcodesInInput(text.left(2040)) + QStringLiteral(" usu");
}

void BM_ChangeHandlerPerKeystroke(benchmark::State &state)
{
    Session session(5000);
    Composer composer(session.screen->state());
    const QString base = twoKilobytes();
    composer.input().setText(base, int(base.size()));
    int n = 0;
    for (auto _ : state) {
        // One more letter of the nick word, then one less: each a keystroke.
        const QString text = (n++ % 2) ? base : base + u'a';
        composer.input().setValue({text, {int(text.size()), int(text.size())}});
        benchmark::DoNotOptimize(session.screen->state().nickSuggestions.size());
    }
    state.counters["nick_rows"] = double(session.screen->state().nickSuggestions.size());
}
BENCHMARK(BM_ChangeHandlerPerKeystroke)->Unit(benchmark::kMicrosecond);

// The same keystroke with the window's popup rebuilding its first page of rows.
void BM_KeystrokeWithPopup(benchmark::State &state)
{
    Session session(5000, true);
    Composer &composer = session.screen->findChild<ChatCentreColumn *>()->composer();
    const QString base = twoKilobytes();
    composer.input().setText(base, int(base.size()));
    int n = 0;
    for (auto _ : state) {
        const QString text = (n++ % 2) ? base : base + u'a';
        composer.input().setValue({text, {int(text.size()), int(text.size())}});
    }
}
BENCHMARK(BM_KeystrokeWithPopup)->Unit(benchmark::kMicrosecond);

void BM_ColouredInputPaint(benchmark::State &state)
{
    Session session(10);
    ChatScreenState &screenState = session.screen->state();
    Composer composer(screenState);
    ComposerInput input(composer);
    // Argument 0: the field's own colour, for comparison.
    if (state.range(0))
        input.setLetterColours({QColor(0xE5, 0x39, 0x35), QColor(0x1E, 0x88, 0xE5), QColor(0x43, 0xA0, 0x47)});
    input.resize(700, 200);
    input.show();
    const QString base = twoKilobytes();
    composer.input().setText(base, int(base.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(input.viewport()->grab());
}
BENCHMARK(BM_ColouredInputPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A keystroke's whole cost in the coloured field: new text, colours, layout and paint.
void BM_ColouredInputRetype(benchmark::State &state)
{
    Session session(10);
    Composer composer(session.screen->state());
    ComposerInput input(composer);
    input.setLetterColours({QColor(0xE5, 0x39, 0x35), QColor(0x1E, 0x88, 0xE5), QColor(0x43, 0xA0, 0x47)});
    input.resize(700, 200);
    input.show();
    const QString base = twoKilobytes();
    int n = 0;
    for (auto _ : state) {
        const QString text = (n++ % 2) ? base : base + u'x';
        composer.input().setText(text, int(text.size()));
        benchmark::DoNotOptimize(input.viewport()->grab());
    }
}
BENCHMARK(BM_ColouredInputRetype)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
