// Nick identity on big lists: colour and label per row, robot and icon tests
// for a crowded channel, decoded avatar memory, and animated avatars per tick.
#include "core/Clock.h"
#include "core/Http.h"
#include "core/SharedTicker.h"
#include "emoji/ImageCache.h"
#include "emoji/NetworkImageLoader.h"
#include "irc/IrcRecords.h"
#include "users/AvatarImages.h"
#include "users/AvatarService.h"
#include "users/NickAvatar.h"
#include "users/NickAvatarRows.h"
#include "users/NickColor.h"
#include "users/NickStyleCache.h"
#include "users/RobotRule.h"
#include "users/RoleIcons.h"
#include "users/StyledNickLabel.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>
#include <QListView>
#include <QNetworkDiskCache>
#include <QTemporaryDir>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>

namespace {
QStringList nicks(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(QStringLiteral("Usuario_%1").arg(i));
    return out;
}

void BM_NickColorAndStyledLabelPerRow(benchmark::State &state)
{
    VirtualClock clock;
    Http http;
    NickStyleCache cache(clock, std::make_unique<NickStyleApi>(http, clock, QStringLiteral("https://127.0.0.1:1")),
                         NickStyleCache::Environment{});
    const QStringList list = nicks(200);
    QFont font;
    font.setPixelSize(14);
    StyledNickContext context;
    context.ownNick = QStringLiteral("Usuario_3");
    context.ownLevel = 4;
    // This pass touches each of the 200 nicks once, so the timed loop meets no nick for the first
    // time.
    for (const QString &n : list)   // the first paint lays them out
        styledNickLabel(n, font, nickColor(n, &cache), context, &cache);
    // Steady state: the batch has been asked (and answered, here by a refused
    // connection), so rows only read the cache.
    clock.advance(200);
    // Replies and refusals arrive in real time, which the virtual clock does not move, so this
    // pumps the event loop for at least half a second (100 rounds of 5 ms).
    for (int i = 0; i < 100; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    qsizetype i = 0;
    for (auto _ : state) {
        // Cycling through the 200 nicks keeps one single entry from being measured over and over.
        const QString &n = list.at(i++ % list.size());
        benchmark::DoNotOptimize(styledNickLabel(n, font, nickColor(n, &cache), context, &cache));
    }
}
BENCHMARK(BM_NickColorAndStyledLabelPerRow);

void BM_RobotAndIconTestsFor2000Users(benchmark::State &state)
{
    IrcChannel channel(QStringLiteral("#sala"));
    const QStringList list = nicks(2000);
    // Of the 2000 users, 200 (each tenth) get the robot host and 286 (each seventh) get "@"; user
    // 70 has both, so the tests below meet plain, robot, operator and mixed cases.
    for (int i = 0; i < list.size(); ++i)
        channel.upsertUser(list.at(i), i % 10 == 0 ? QStringLiteral("robot.parlavox.net") : QStringLiteral("casa.example"),
                           i % 7 == 0 ? QStringLiteral("@") : QString());
    QHash<QString, IrcChannel> channels{{channel.name, channel}};
    const RobotRule rule(QStringLiteral("robot.parlavox.net"), QStringLiteral("parlavox.net"));
    const RobotList robots = defaultRobotEntries({QStringLiteral("Parlavox@Parlavox.net"), QStringLiteral("ChanServ")});
    const RoleIcons icons;
    for (auto _ : state) {
        // The index is rebuilt inside the loop, so an iteration costs one rebuild plus 2000
        // lookups, robot tests and icon choices.
        CanonicalNickIndex index;
        index.rebuild(channels);
        for (const QString &n : list) {
            // The lookup is made with the lowercased nick, and its result, not the list's
            // spelling, feeds the role, robot and icon calls.
            const QString canonical = index.canonicalNick(n.toLower());
            const bool robot = rule.isRobotUser(channel, canonical, robots);
            benchmark::DoNotOptimize(userListIconFor(channel.roleOf(canonical), robot, canonical, icons, robots));
        }
    }
}
BENCHMARK(BM_RobotAndIconTestsFor2000Users)->Unit(benchmark::kMillisecond);

void BM_DecodedAvatarsOf2000Nicks(benchmark::State &state)
{
    QImage picture(400, 400, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    qint64 bytes = 0;
    for (auto _ : state) {
        // All 2000 images stay alive until the pass ends, so the sum stands for pictures held at
        // the same time.
        QList<QImage> kept;
        // Reset on each pass, so the counter reports one set of avatars and not a total that grows
        // with the iterations.
        bytes = 0;
        for (int i = 0; i < 2000; ++i) {
            kept.append(NetworkImageLoader::decode(png, 64, 32));
            // Counts the decoded pixels, not the PNG bytes. An image of 64x64 at 4 bytes a pixel
            // would add 16,384 bytes, and 2000 of them 31.25 MB.
            bytes += kept.last().sizeInBytes();
        }
    }
    state.counters["MB"] = double(bytes) / (1024 * 1024);
}
BENCHMARK(BM_DecodedAvatarsOf2000Nicks)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FiftyAnimatedAvatarsPerTick(benchmark::State &state)
{
    VirtualClock clock;
    SharedTicker ticker(clock, 100);
    QFile gif(QStringLiteral(":/assets/emoji_animated_noto/michi_hola.gif"));
    gif.open(QIODevice::ReadOnly);
    // Decoded once and handed to all fifty players, so decoding stays out of the tick time.
    const NetworkAnimation animation = NetworkImageLoader::decodeFrames(gif.readAll(), 144, 32, 8 * 1024 * 1024);
    std::vector<std::unique_ptr<AnimatedGifPlayer>> players;
    int frames = 0;
    for (int i = 0; i < 50; ++i) {
        players.push_back(std::make_unique<AnimatedGifPlayer>(ticker, clock));
        players.back()->setFrames(animation.frames, animation.delaysMs);
        QObject::connect(players.back().get(), &AnimatedGifPlayer::frameChanged, [&frames] { ++frames; });
    }
    for (auto _ : state)
        clock.advance(100);
    // Share of one core: the time of one tick over the 100 ms between ticks.
    state.counters["frames"] = frames;
}
BENCHMARK(BM_FiftyAnimatedAvatarsPerTick)->Unit(benchmark::kMicrosecond);
// Fifty GIF avatars as list rows show them: one listener on the shared
// ticker, each moving frame repainting its own rectangle. An iteration is a
// simulated second (ten ticks and their paints); its CPU time over 1000 ms is
// the share of one core.
class AvatarGrid : public QWidget
{
public:
    // The grid is filled in by the benchmark: nicks and rows must both be set before it is shown,
    // because paintEvent uses rows without a check.
    QStringList nicks;
    NickAvatarRows *rows = nullptr;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Counts paint events, not avatars: rectangles invalidated together in one tick are merged
        // by Qt into one event.
        ++paints;
        QPainter p(this);
        p.fillRect(rect(), QColor(0xFF1E1E2E));
        for (int i = 0; i < nicks.size(); ++i)
            rows->paint(p, QRectF(8 + (i % 10) * 60, 8 + (i / 10) * 64, 48, 48), nicks.at(i), false, Qt::blue, Qt::cyan);
    }
};

void BM_FiftyAnimatedRowAvatarsForASecond(benchmark::State &state)
{
    // The pictures come from the loader's disk cache, so no request leaves the process.
    QTemporaryDir dir;
    const QString base = QStringLiteral("https://127.0.0.1:9");
    QFile gif(QStringLiteral(":/assets/emoji_animated_noto/michi_hola.gif"));
    gif.open(QIODevice::ReadOnly);
    QByteArray bytes = gif.readAll();
    // Every frame held 100 ms, so each tick moves all fifty: the worst case.
    for (qsizetype at = bytes.indexOf("\x21\xF9\x04"); at >= 0 && at + 5 < bytes.size();
         at = bytes.indexOf("\x21\xF9\x04", at + 1)) {
        // In a GIF graphic control extension these two bytes are the frame delay, low byte first,
        // in hundredths of a second, so 10 and 0 mean 100 ms. The loop's bound check keeps both
        // writes inside the array.
        bytes[at + 4] = 10;
        bytes[at + 5] = 0;
    }
    const QStringList list = nicks(50);
    {
        // Lives only in this block, so it is closed before the loader is given the same directory.
        QNetworkDiskCache disk;
        disk.setCacheDirectory(dir.path());
        for (const QString &n : list) {
            QNetworkCacheMetaData meta;
            // The cache is keyed by URL, so this must match, character for character, what
            // customAvatarField returns below; otherwise the entry is not found.
            meta.setUrl(QUrl(base + QStringLiteral("/a/") + n + QStringLiteral(".gif")));
            // A future expiry keeps the entry fresh, so it can be served without asking the server
            // again.
            meta.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
            meta.setLastModified(QDateTime::currentDateTimeUtc().addDays(-1));
            meta.setRawHeaders({{"Content-Type", "image/gif"}, {"Cache-Control", "max-age=86400"}});
            meta.setSaveToDisk(true);
            // The device belongs to the cache: prepare() lends it for writing and insert() takes
            // it back and stores the entry, so it is not deleted here.
            QIODevice *out = disk.prepare(meta);
            out->write(bytes);
            disk.insert(out);
        }
    }
    VirtualClock clock;
    // Both tickers run on the virtual clock, so they move only when the loop below advances it.
    SharedTicker gifTicker(clock, 100), animationTicker(clock, 66);
    Http http;
    ImageCache images;
    NetworkImageLoader::Options o;
    o.allowedBases = {base};
    o.diskCacheDir = dir.path();
    NetworkImageLoader loader(o, images);
    AvatarService service(http, clock, AvatarAddresses{base, base, base, base});
    NickAvatarServices s;
    s.service = &service;
    s.loader = &loader;
    s.gifTicker = &gifTicker;
    s.animationTicker = &animationTicker;
    s.clock = &clock;
    // The base is captured by value, so the callback does not depend on the local string.
    s.customAvatarField = [base](const QString &n) -> std::optional<QString> {
        return base + QStringLiteral("/a/") + n + QStringLiteral(".gif");
    };
    NickAvatarRegistry registry(s);
    AvatarGrid grid;
    grid.nicks = list;
    NickAvatarRows rows(registry, &grid, nullptr);
    // The grid and the rows need each other: the rows are built on the grid, then linked back
    // before show() can cause a paint.
    grid.rows = &rows;
    grid.resize(620, 340);
    grid.show();
    QElapsedTimer wait;
    wait.start();
    // Ready means that each nick has its decoded frames and that the painter has joined the GIF
    // ticker. Without both, the loop would time ticks that move nothing.
    auto ready = [&] {
        for (const QString &n : list)
            if (!registry.entryFor(n).rowFrames(144))
                return false;
        return rows.isOnGifTicker();
    };
    // Loading runs in real time through the event loop, so the wait uses a real timer, with a
    // limit of 20 seconds, and leaves the virtual clock alone.
    while (!ready() && wait.elapsed() < 20000) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    if (!ready()) {
        state.SkipWithError("the GIF avatars did not load");
        return;
    }
    // Drops the paints made while loading, so the counter covers the timed loop only.
    grid.paints = 0;
    for (auto _ : state) {
        for (int tick = 0; tick < 10; ++tick) {
            clock.advance(100);
            // Handling events after each tick lets its updates be painted before the next; ten
            // ticks in a row would merge into fewer paints.
            QCoreApplication::processEvents();
        }
    }
    // Divided by the iterations, each a simulated second: 300 paints over 30 iterations read as 10
    // per second.
    state.counters["paints_per_s"] = benchmark::Counter(grid.paints, benchmark::Counter::kAvgIterations);
    state.counters["listeners"] = gifTicker.listenerCount();
    state.counters["rects"] = rows.animatedRects().size();
}
BENCHMARK(BM_FiftyAnimatedRowAvatarsForASecond)->Unit(benchmark::kMillisecond);

// A chat-like row: 48 px avatar (picture, badge and presence) and the styled nick.
class AvatarRowDelegate : public QStyledItemDelegate
{
public:
    // Without rows the delegate paints each avatar directly from the shared picture; with rows it
    // goes through the list painter. The cache is held by reference and rows by plain pointer, so
    // both must outlive the delegate.
    AvatarRowDelegate(NickStyleCache &cache, QImage picture, NickAvatarRows *rows = nullptr)
        : m_cache(cache), m_picture(std::move(picture)), m_rows(rows)
    {
    }
    // The height is the 48 px circle plus 4 px above and below.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(400, 56); }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString nick = index.data().toString();
        const QRectF circle(option.rect.left() + 4, option.rect.top() + 4, 48, 48);
        StyledNickContext context;
        if (m_rows) {
            // As message rows paint: the shared entry, rings and role from the list's source.
            m_rows->paint(*p, circle, nick, index.row() % 7 == 0, QColor(0xFF7C4DFF), QColor(0xFF00BCD4));
            styledNickLabel(nick, option.font, nickColor(nick, &m_cache), context, &m_cache)
                ->paint(*p, QPointF(option.rect.left() + 60, option.rect.top() + 8), 300);
            return;
        }
        AvatarPicture picture;
        picture.nick = nick;
        // Rows 0, 3, 6 and so on show the nick's first letter and the other two thirds the
        // picture, so both ways of filling the circle are in the figure.
        if (index.row() % 3)
            picture.image = m_picture;
        else
            picture.text = nick.left(1).toUpper();
        NickAvatarOptions o;
        o.role = index.row() % 5 == 0 ? IrcRole::Operator : IrcRole::None;
        o.presence = QStringLiteral("online");
        paintNickAvatar(*p, circle, picture, o, 0, QColor(0xFF7C4DFF), QColor(0xFF00BCD4));
        styledNickLabel(nick, option.font, nickColor(nick, &m_cache), context, &m_cache)
            ->paint(*p, QPointF(option.rect.left() + 60, option.rect.top() + 8), 300);
    }

private:
    NickStyleCache &m_cache;
    QImage m_picture;
    NickAvatarRows *m_rows;
};

// Scrolling a 10,000-row list by a page: the repaint of the whole viewport;
// with argument 1 the avatars go through the rows' painter (entries, rings,
// role rings and the rectangles kept for ticks).
void BM_ScrollTenThousandRowsWithAvatars(benchmark::State &state)
{
    VirtualClock clock;
    Http http;
    NickStyleCache cache(clock, std::make_unique<NickStyleApi>(http, clock, QStringLiteral("https://127.0.0.1:1")),
                         NickStyleCache::Environment{});
    QImage picture(64, 64, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkMagenta);
    QStringListModel model(nicks(10000));
    QListView view;
    view.setUniformItemSizes(true);
    SharedTicker gifTicker(clock, 100), animationTicker(clock, 66);
    NickAvatarServices services;
    services.gifTicker = &gifTicker;
    services.animationTicker = &animationTicker;
    services.clock = &clock;
    NickAvatarRegistry registry(services);
    NickAvatarRowSource source;
    // One nick in ten is an operator and another one in ten has an aura colour, told by the last
    // digit: Usuario_15 has the role, Usuario_13 the colour.
    source.roleOf = [](const QString &nick) { return nick.endsWith(u'5') ? IrcRole::Operator : IrcRole::None; };
    source.auraColourOf = [](const QString &nick) -> std::optional<QColor> {
        return nick.endsWith(u'3') ? std::optional<QColor>(QColor(0xFF00E676)) : std::nullopt;
    };
    NickAvatarRows rows(registry, view.viewport(), view.verticalScrollBar(), source);
    AvatarRowDelegate delegate(cache, picture, state.range(0) ? &rows : nullptr);
    // The view does not take ownership of the delegate, which stays a local of this function.
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(420, 900);
    view.show();
    // Sized after show(), once the view has given its viewport its final size.
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        // Moves 900 scroll units a step; the remainder keeps the value below the maximum and
        // brings it back near the top after the end. It relies on a maximum above zero.
        view.verticalScrollBar()->setValue((step++ * 900) % view.verticalScrollBar()->maximum());
        // Draws the viewport straight into the image before returning, so each iteration pays for
        // a full repaint, whatever the window system would have skipped or merged.
        view.viewport()->render(&frame);
    }
}
BENCHMARK(BM_ScrollTenThousandRowsWithAvatars)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One avatar painted as a row delegate does (picture, presence, role badge).
void BM_PaintOneAvatar(benchmark::State &state)
{
    QImage picture(64, 64, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkMagenta);
    // Leaves 6 px on each side of the 48 px circle (6 + 48 + 6 = 60), room for what is drawn at
    // its edge.
    QImage frame(60, 60, QImage::Format_ARGB32_Premultiplied);
    AvatarPicture a{QStringLiteral("ana"), picture, false, false, QString()};
    NickAvatarOptions o;
    // Argument 1 paints with the operator role and argument 0 without one, so the difference
    // between the two figures is the cost of the role.
    o.role = state.range(0) ? IrcRole::Operator : IrcRole::None;
    o.presence = QStringLiteral("online");
    for (auto _ : state) {
        // The painter is opened and closed on each iteration, so that cost is part of the figure.
        QPainter p(&frame);
        paintNickAvatar(p, QRectF(6, 6, 48, 48), a, o, 0, Qt::blue, Qt::cyan);
    }
}
BENCHMARK(BM_PaintOneAvatar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_NickColorAndStyledLabelPerRow", {bench::realTime(1, "µs")}},
    {"BM_RobotAndIconTestsFor2000Users", {bench::realTime(16, "ms")}},
    {"BM_DecodedAvatarsOf2000Nicks", {bench::counterAtMost("MB", 64, "MB").about("avatares decodificados a 48 px")}},
    // A tick every 100 ms: 10 % of a core is 10 ms of CPU a tick.
    {"BM_FiftyAnimatedAvatarsPerTick", {bench::cpuTime(10, "ms").about("CPU por tick de 100 ms, 10 % de un núcleo")}},
    {"BM_FiftyAnimatedRowAvatarsForASecond", {bench::cpuTime(100, "ms").about("CPU por segundo, 10 % de un núcleo")}},
    {"BM_ScrollTenThousandRowsWithAvatars", {bench::realTime(16, "ms").about("tiempo real por fotograma")}},
});

int main(int argc, char **argv)
{
    // Comes before QApplication for the platform choice; the widgets and fonts used above need the
    // application object to exist before the benchmarks run.
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
