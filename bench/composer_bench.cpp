// The composer's per-keystroke work: the change handler over a 2 KB input in
// a 5000-nick channel, and the coloured 2 KB input laid out and painted.
#include "composer/Composer.h"
#include "composer/ComposerWidgets.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "emoji/EmojiTokens.h"
#include "composer/ChatCentreColumn.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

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
        benchmark::DoNotOptimize(composer.composerState().nicks.rows().size());
    }
    state.counters["nick_rows"] = double(composer.composerState().nicks.rows().size());
}
BENCHMARK(BM_ChangeHandlerPerKeystroke)->Unit(benchmark::kMicrosecond);

// Real keys in the window's field: the letter, then Backspace, each with the
// field's layout, the change handler and the popup's rows. Argument 1: the
// field draws the own nick's colours letter by letter.
void BM_KeystrokeWithPopup(benchmark::State &state)
{
    Session session(int(state.range(1)), true);
    auto *column = session.screen->findChild<ChatCentreColumn *>();
    Composer &composer = column->composer();
    if (state.range(0))
        column->input()->setLetterColours({QColor(0xE5, 0x39, 0x35), QColor(0x1E, 0x88, 0xE5), QColor(0x43, 0xA0, 0x47)});
    const QString base = twoKilobytes();
    composer.input().setText(base, int(base.size()));
    QApplication::setActiveWindow(session.screen.get());
    column->input()->setFocus();
    QCoreApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        const bool add = n++ % 2 == 0;
        QKeyEvent key(QEvent::KeyPress, add ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                      add ? QStringLiteral("a") : QString());
        QApplication::sendEvent(column->input(), &key);
        column->input()->viewport()->repaint();
    }
    state.counters["popup_rows"] = double(column->suggestionPopup()->rowCount());
}
BENCHMARK(BM_KeystrokeWithPopup)->Args({0, 5000})->Args({1, 5000})->Args({0, 10})->Unit(benchmark::kMicrosecond);

// The toolkit's own cost for the same keys in a bare field, for comparison.
void BM_BareFieldKeystroke(benchmark::State &state)
{
    QPlainTextEdit field;
    field.resize(700, 160);
    field.show();
    field.setPlainText(twoKilobytes());
    field.moveCursor(QTextCursor::End);
    int n = 0;
    for (auto _ : state) {
        const bool add = n++ % 2 == 0;
        QKeyEvent key(QEvent::KeyPress, add ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                      add ? QStringLiteral("a") : QString());
        QApplication::sendEvent(&field, &key);
        field.viewport()->repaint();
    }
}
BENCHMARK(BM_BareFieldKeystroke)->Unit(benchmark::kMicrosecond);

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

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_ChangeHandlerPerKeystroke", {bench::realTime(1, "ms")}},
    {"BM_ColouredInputPaint/1", {bench::realTime(4, "ms")}},
});

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
