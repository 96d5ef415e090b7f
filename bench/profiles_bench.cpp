// Contact book and profile screens: 5,000 contacts filtered and sorted per
// keystroke, an import of 5,000 with one write, the aura grid's first paint,
// the profile screen's opening up to its first paint.

#include <QByteArray>

#include "BenchSupport.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenProviders.h"
#include "users/ContactBook.h"
#include "users/NickStyleEditor.h"
#include "users/profiles/ContactBookScreen.h"
#include "users/profiles/UserProfileScreen.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

// Measures the contact book and the profile widgets at sizes a heavy user could reach. The
// generated contacts feed the filter directly, and reach the import and the book's screen as a
// JSON document. The widget benchmarks use grab() to force layout and painting inside the timed
// loop, since showing a widget alone may leave its painting for later. Each benchmark builds its
// own container or preferences, so none depends on another having run.
QList<Contact> manyContacts(int n)
{
    QList<Contact> list;
    for (int i = 0; i < n; ++i) {
        Contact c;
        c.nick = QStringLiteral("usuario%1").arg(i);
        // The remainders spread the attributes unevenly: of 5,000 contacts, 715 are favourites,
        // 1,667 are in the group, and each of the 50 tags falls on 100 contacts.
        c.isFavorite = i % 7 == 0;
        c.group = i % 3 == 0 ? std::optional<QString>(QStringLiteral("amigos")) : std::nullopt;
        c.tags = {QStringLiteral("tag%1").arg(i % 50)};
        c.notes = QStringLiteral("nota de prueba %1").arg(i);
        list.append(c);
    }
    return list;
}

void BM_FilterAndSort5000(benchmark::State &state)
{
    const QList<Contact> contacts = manyContacts(5000);
    // All the generated nicks start with "usua", so none of these keys rules out a contact by nick
    // and the sort still faces the full 5,000.
    const QStringList keys{QStringLiteral("u"), QStringLiteral("us"), QStringLiteral("usu"), QStringLiteral("usua")};
    int k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(shownContacts(contacts, keys[k++ % keys.size()], std::nullopt, false));
}
BENCHMARK(BM_FilterAndSort5000)->Unit(benchmark::kMillisecond);

void BM_Import5000(benchmark::State &state)
{
    QJsonArray list;
    for (const Contact &c : manyContacts(5000))
        list.append(c.toJson());
    const QByteArray doc = QJsonDocument(QJsonObject{{QStringLiteral("contacts"), list}}).toJson();
    for (auto _ : state) {
        // Creating the directory, the store and the empty book is left out of the time, while each
        // iteration still imports into a new book.
        state.PauseTiming();
        QTemporaryDir dir;
        Preferences prefs(dir.filePath(QStringLiteral("p.ini")));
        QCoro::waitFor(prefs.ensureLoaded());
        ContactBookNotifier book(prefs);
        int writes = 0;
        // Counts a change of whatever key, so a write made per contact would show up as thousands
        // instead of one.
        QObject::connect(&prefs, &Preferences::valueChanged, [&writes] { ++writes; });
        state.ResumeTiming();
        benchmark::DoNotOptimize(book.importDocument(doc));
        // Kept inside the timed part so that the cost of saving the file is included in the
        // import.
        prefs.sync();
        // Assigned anew in each iteration, so the report shows the count of the last import and
        // not a sum.
        state.counters["writes"] = writes;
    }
}
BENCHMARK(BM_Import5000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The book's screen answering a keystroke in its search field: filter,
// sort and show the rows, up to the first paint of what is visible.
void BM_ContactBookKeystroke5000(benchmark::State &state)
{
    QTemporaryDir dir;
    AppContainer container;
    container.set<Config>("config", std::make_unique<Config>());
    container.set<Clock>("clock", std::make_unique<VirtualClock>());
    Preferences &prefs = container.set<Preferences>(
        "preferences", std::make_unique<Preferences>(dir.filePath(QStringLiteral("p.ini"))));
    QCoro::waitFor(prefs.ensureLoaded());
    QJsonArray list;
    for (const Contact &c : manyContacts(5000))
        list.append(c.toJson());
    ContactBookNotifier &book = contactBookProvider(container);
    // The book is loaded before the import and the screen is built after it, so the screen opens
    // on a full book.
    QCoro::waitFor(book.load());
    book.importDocument(QJsonDocument(QJsonObject{{QStringLiteral("contacts"), list}}).toJson());
    ContactBookScreen screen(container, {});
    screen.resize(520, 800);
    screen.show();
    // Lets the first show and layout happen before timing starts; otherwise the first keystroke
    // would pay for them.
    QApplication::processEvents();
    const QStringList keys{QStringLiteral("u"), QStringLiteral("us"), QStringLiteral("usu"), QStringLiteral("usua")};
    int k = 0;
    for (auto _ : state) {
        screen.searchField()->setText(keys[k++ % keys.size()]);
        // The loop never returns to the event loop, so objects released with deleteLater would
        // pile up from one keystroke to the next. This destroys them now, as part of the
        // keystroke's cost.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(screen.grab().width());
    }
    state.counters["shown"] = screen.shownNicks().size();
}
BENCHMARK(BM_ContactBookKeystroke5000)->Unit(benchmark::kMillisecond);

void BM_AuraGrid(benchmark::State &state)
{
    AppContainer container;
    container.set<Config>("config", std::make_unique<Config>());
    container.set<Clock>("clock", std::make_unique<VirtualClock>());
    for (auto _ : state) {
        // Constructed inside the loop because the first paint is the subject; a reused widget
        // could draw from what it had already prepared.
        NickAuraTiles tiles(container, 64, 18);
        // The height is asked of the widget for this same width, so the grid is painted whole and
        // not cut off.
        tiles.resize(480, tiles.heightForWidth(480));
        // First paint: layout and every tile drawn once.
        benchmark::DoNotOptimize(tiles.grab().width());
    }
}
BENCHMARK(BM_AuraGrid)->Unit(benchmark::kMillisecond);

void BM_ProfileScreenOpen(benchmark::State &state)
{
    AppContainer container;
    container.set<Config>("config", std::make_unique<Config>());
    container.set<Clock>("clock", std::make_unique<VirtualClock>());
    IRCService &irc = ircServiceProvider(container);
    irc.startSessionWithoutSocket(QStringLiteral("yo"), [](const QString &) { return true; });
    irc.processIncoming(QStringLiteral(":srv 001 yo :Hola"));
    sessionNickProvider(container).setState(QStringLiteral("yo"));
    // Numerics 311, 319 and 318 are the user, channel and end lines of a WHOIS reply. They are
    // processed before the loop, so their cost is not part of opening the screen.
    irc.processIncoming(QStringLiteral(":srv 311 yo ana u casa.example * :Ana"));
    irc.processIncoming(QStringLiteral(":srv 319 yo ana :@#a #b #c"));
    irc.processIncoming(QStringLiteral(":srv 318 yo ana :End"));
    for (auto _ : state) {
        // The screen lives for one iteration, so its destruction is timed along with its opening
        // and first paint.
        UserProfileScreen screen(container, QStringLiteral("ana"), {});
        screen.resize(520, 900);
        screen.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(screen.grab().width());
        benchmark::DoNotOptimize(screen.body());
    }
}
BENCHMARK(BM_ProfileScreenOpen)->Unit(benchmark::kMillisecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_FilterAndSort5000", {bench::realTime(16, "ms")}},
    {"BM_Import5000", {bench::realTime(2000, "ms"), bench::counterAtMost("writes", 1, "escrituras").about("de la libreta en las preferencias")}},
    {"BM_ContactBookKeystroke5000", {bench::realTime(16, "ms")}},
    {"BM_AuraGrid", {bench::realTime(16, "ms")}},
    {"BM_ProfileScreenOpen", {bench::realTime(100, "ms")}},
});

int main(int argc, char **argv)
{
    // Must come before QApplication, which chooses its platform plugin while it is being
    // constructed.
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
