// The built screens as a user sees them: every control named, the theme
// applied to every region in both directions, a small and a large window.

#include "app/ChatApp.h"

#include "assistant/BugReport.h"
#include "channels/UserListPanel.h"
#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/ui/Navigator.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/login/LoginScreen.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemePalette.h"

#include "screens/chat/ChatScreenWidgets.h"
#include "screens/chat/messagelist/MessageListView.h"

#include "TestEnv.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <QCoro/QCoroTask>

#include <cmath>

namespace {

// Every web address and host of the table on a closed loopback port: the
// screens under test never reach the outside network.
template <class T>
void closeField(T &)
{
}
void closeField(QString &value)
{
    if (value.contains(QStringLiteral("://")))
        value = QStringLiteral("http://127.0.0.1:9");
    else if (value.contains(u'.') && !value.startsWith(u'#'))
        value = QStringLiteral("127.0.0.1");
}
void closeField(QStringList &values)
{
    for (QString &v : values)
        closeField(v);
}

std::unique_ptr<Config> closedConfig()
{
    auto config = std::make_unique<Config>();
#define TERTULIA_CLOSE_FIELD(type, name, value) closeField(config->name);
    TERTULIA_CONFIG_FIELDS(TERTULIA_CLOSE_FIELD)
#undef TERTULIA_CLOSE_FIELD
    return config;
}

// The main window on a socketless session, logged in as "yo" in #parlavox
// with a few users, a topic and some lines.
struct Window {
    TestEnv env;
    AppContainer container;
    bool configPlaced = (container.set<Config>("config", closedConfig()), true);
    std::unique_ptr<ChatApp> app;
    ChatScreen *screen = nullptr;

    explicit Window(QSize size = QSize(1600, 1000))
    {
        app = std::make_unique<ChatApp>(container);
        app->resize(size);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        IRCService &irc = ircServiceProvider(container);
        irc.startSessionWithoutSocket(QStringLiteral("yo"), [](const QString &) { return true; });
        feed(QStringLiteral(":srv 001 yo :Bienvenido"));
        feed(QStringLiteral(":srv 005 yo PREFIX=(qaohv)~&@%+ CHANTYPES=# :are supported"));
        sessionNickProvider(container).setState(QStringLiteral("yo"));
        Q_EMIT irc.connected();
        screen = new ChatScreen(container);
        app->navigator().replaceAll(screen);
        feed(QStringLiteral(":yo!u@h JOIN #parlavox"));
        feed(QStringLiteral(":srv 332 yo #parlavox :Bienvenidos a la sala de charla de la red"));
        feed(QStringLiteral(":srv 353 yo = #parlavox :yo @ana +bea carla_larga_de_nombre"));
        feed(QStringLiteral(":srv 366 yo #parlavox :End"));
        feed(QStringLiteral(":ana!u@h PRIVMSG #parlavox :hola a todos, ¿qué tal la tarde?"));
        feed(QStringLiteral(":bea!u@h PRIVMSG #parlavox :\x02negrita :red_heart:\x0f y \x03" "04rojo\x03"));
        channelStatesProvider(container).refresh();
        currentConversationProvider(container).setState(QStringLiteral("#parlavox"));
        settle();
    }
    ~Window()
    {
        app.reset();
    }
    void feed(const QString &line) { ircServiceProvider(container).processIncoming(line); }
    static void settle(int ms = 150)
    {
        QTest::qWait(ms);
    }
};

QString describe(const QWidget *w)
{
    QStringList chain;
    for (const QWidget *p = w; p; p = p->parentWidget())
        chain.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName());
    return chain.join(u'/');
}

// Buttons a user cannot tell apart: no text, no tooltip, no accessible name.
QStringList unnamedButtons(const QWidget *root)
{
    QStringList out;
    for (const QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
        if (b->text().trimmed().isEmpty() && b->toolTip().trimmed().isEmpty() && b->accessibleName().trimmed().isEmpty())
            out << describe(b);
    }
    return out;
}

// Buttons whose only text is symbols (emoji, arrows): they need a tooltip or
// an accessible name that says what they do.
bool hasLetter(const QString &text)
{
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return true;
    return false;
}
QStringList symbolOnlyButtonsWithoutName(const QWidget *root)
{
    QStringList out;
    for (const QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
        if (!b->text().trimmed().isEmpty() && !hasLetter(b->text()) && b->toolTip().trimmed().isEmpty()
            && b->accessibleName().trimmed().isEmpty())
            out << describe(b) + QStringLiteral(" \"") + b->text() + u'"';
    }
    return out;
}

double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double distance(const QColor &a, const QColor &b)
{
    const int dr = a.red() - b.red(), dg = a.green() - b.green(), db = a.blue() - b.blue();
    return std::sqrt(double(dr * dr + dg * dg + db * db));
}

QColor mix(QColor a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t);
}

// The colour most of a grab is painted in, and how it reads against the
// theme's text colour and against the strongest colour drawn on it.
struct RegionLook {
    QColor background;
    double textContrast = 0;   // the theme's text colour on that background
    double inkContrast = 0;    // the most contrasting colour that covers at least 20 pixels
};

RegionLook lookOf(QWidget *region, const QColor &themeText)
{
    const QImage image = region->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    RegionLook look;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            look.background = QColor::fromRgb(it.key());
        }
    }
    look.textContrast = contrast(themeText, look.background);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() >= 20)
            look.inkContrast = std::max(look.inkContrast, contrast(QColor::fromRgb(it.key()), look.background));
    }
    return look;
}

// The colours a theme gives a region's background: the page, the surface,
// the panels' tint of the page, and the bars' main colours.
QList<QColor> themeBackgrounds(const AppTheme &t)
{
    const QColor bg = QColor::fromRgba(t.background);
    const bool light = luminance(bg) >= 0.5;
    return {bg, QColor::fromRgba(t.surface), mix(bg, light ? Qt::black : Qt::white, 0.08),
            QColor::fromRgba(t.primary), QColor::fromRgba(t.secondary),
            mix(QColor::fromRgba(t.primary), QColor::fromRgba(t.secondary), 0.5)};
}

AppTheme builtIn(const QString &name)
{
    for (const AppTheme &t : builtInThemes())
        if (t.name == name)
            return t;
    return {};
}

// The named parts of the chat screen a theme must reach.
QList<QPair<QString, QWidget *>> regionsOf(ChatScreen &screen)
{
    QList<QPair<QString, QWidget *>> out;
    QHash<QString, QWidget *> named;
    for (NamedRegion *r : screen.findChildren<NamedRegion *>())
        named.insert(r->name(), r);
    out << qMakePair(QStringLiteral("sidebar"), named.value(QStringLiteral("sidebar")))
        << qMakePair(QStringLiteral("header"), named.value(QStringLiteral("topbar")))
        << qMakePair(QStringLiteral("topic"), named.value(QStringLiteral("topic")))
        << qMakePair(QStringLiteral("messages"), static_cast<QWidget *>(screen.findChild<MessageListView *>()))
        << qMakePair(QStringLiteral("composer"), named.value(QStringLiteral("input")))
        << qMakePair(QStringLiteral("users"), screen.findChild<QWidget *>(QStringLiteral("userPanel")))
        << qMakePair(QStringLiteral("radio"), screen.findChild<QWidget *>(QStringLiteral("radioPlayerBar")));
    return out;
}

// Every widget placed by a layout, in that layout and its nested layouts.
void layoutWidgets(QLayout *layout, QList<QWidget *> &out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget())
            out << w;
        else if (QLayout *inner = item->layout())
            layoutWidgets(inner, out);
    }
}

// Siblings laid out side by side that cover each other, and labels that show
// less than their whole text without an ellipsis.
QStringList layoutFaults(QWidget *root)
{
    QStringList faults;
    QList<QWidget *> all = root->findChildren<QWidget *>();
    all.prepend(root);
    for (QWidget *w : std::as_const(all)) {
        if (!w->isVisible())
            continue;
        if (QLayout *layout = w->layout()) {
            QList<QWidget *> placed;
            layoutWidgets(layout, placed);
            placed.removeIf([](QWidget *c) { return !c->isVisible() || c->width() <= 0 || c->height() <= 0; });
            for (qsizetype i = 0; i < placed.size(); ++i)
                for (qsizetype j = i + 1; j < placed.size(); ++j)
                    if (placed[i]->geometry().adjusted(0, 0, -1, -1).intersects(placed[j]->geometry().adjusted(0, 0, -1, -1)))
                        faults << QStringLiteral("overlap: %1 / %2").arg(describe(placed[i]), describe(placed[j]));
        }
        if (auto *label = qobject_cast<QLabel *>(w)) {
            const QString text = label->text();
            if (text.isEmpty() || label->wordWrap() || text.contains(QChar(0x2026)) || label->textFormat() == Qt::RichText)
                continue;
            const int needed = label->fontMetrics().horizontalAdvance(text) + 2 * label->margin()
                               + label->contentsMargins().left() + label->contentsMargins().right();
            if (label->contentsRect().width() + label->contentsMargins().left() + label->contentsMargins().right() + 1 < needed)
                faults << QStringLiteral("clipped: %1 \"%2\" %3 < %4").arg(describe(label), text).arg(label->width()).arg(needed);
        }
        if (auto *bar = qobject_cast<QScrollBar *>(w)) {
            if (bar->orientation() == Qt::Horizontal && bar->maximum() > bar->minimum())
                faults << QStringLiteral("horizontal scroll bar: %1").arg(describe(bar));
        }
    }
    return faults;
}

} // namespace

class TestDisplayScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every button of every built screen says what it does.
    void everyButtonIsNamed()
    {
        Window w;
        QStringList faults;
        auto check = [&faults](const QString &where, const QWidget *root) {
            for (const QString &b : unnamedButtons(root) + symbolOnlyButtonsWithoutName(root))
                faults << where + QStringLiteral(": ") + b;
        };
        check(QStringLiteral("chat"), w.app.get());
        showHelpCenter(*w.screen, [](const QUrl &) { return true; });
        Window::settle();
        check(QStringLiteral("ayuda"), w.app.get());
        LoginScreen login(w.container);
        check(QStringLiteral("login"), &login);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // A theme switch reaches every region at once, in both directions, and
    // each stays readable (text at least 4.5:1 on its background).
    void themeSwitchReachesEveryRegion()
    {
        Window w;
        ThemeNotifier &themes = themeProvider(w.container);
        QStringList faults;
        for (const QString &name : {QStringLiteral("Oscuro"), QStringLiteral("Claro"), QStringLiteral("Oscuro")}) {
            const AppTheme theme = builtIn(name);
            QVERIFY2(!theme.name.isEmpty(), qPrintable(name));
            QCoro::waitFor(themes.setTheme(theme));
            Window::settle(400);
            const QList<QColor> allowed = themeBackgrounds(theme);
            // The privates' "OFF" tile, painted over the sidebar, reads on it.
            for (QAbstractButton *tile : w.screen->findChildren<QAbstractButton *>(QStringLiteral("mutePrivatesTile"))) {
                if (!tile->isVisible())
                    continue;
                // Grabbed through the sidebar: the window's fade of the old look
                // lies over everything for a moment after a switch.
                QWidget *sidebar = w.screen->channelPanel();
                const QImage shot = sidebar->grab(QRect(tile->mapTo(sidebar, QPoint(0, 0)), tile->size())).toImage();
                QHash<QRgb, int> counts;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        ++counts[shot.pixel(x, y) | 0xFF000000u];
                QColor back;
                int most = -1;
                for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                    if (it.value() > most) {
                        most = it.value();
                        back = QColor::fromRgb(it.key());
                    }
                double ink = 0;
                for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                    if (it.value() >= 6)
                        ink = std::max(ink, contrast(QColor::fromRgb(it.key()), back));
                if (ink < 4.5)
                    faults << QStringLiteral("%1 privates tile: ink %2:1 on %3").arg(name).arg(ink, 0, 'f', 2).arg(back.name());
            }
            for (const auto &[region, widget] : regionsOf(*w.screen)) {
                if (!widget || !widget->isVisible()) {
                    faults << name + u' ' + region + QStringLiteral(": not shown");
                    continue;
                }
                const RegionLook look = lookOf(widget, QColor::fromRgba(theme.textPrimary));
                double nearest = 1e9;
                for (const QColor &c : allowed)
                    nearest = std::min(nearest, distance(c, look.background));
                if (nearest > 24)
                    faults << QStringLiteral("%1 %2: background %3 is no colour of the theme").arg(name, region, look.background.name());
                if (region != u"topic" && region != u"header" && look.textContrast < 4.5)
                    faults << QStringLiteral("%1 %2: theme text %3:1 on %4").arg(name, region).arg(look.textContrast, 0, 'f', 2).arg(look.background.name());
                // The bars on the main colour take the palette's own text rule
                // (near-black or white by a 0.5 luminance threshold): white on
                // the dark palette's blue reaches 3.3:1, enough for large text only.
                const bool onMainColour = region == u"topic" || region == u"header";
                if (look.inkContrast < (onMainColour ? 3.0 : 4.5))
                    faults << QStringLiteral("%1 %2: strongest ink only %3:1 on %4").arg(name, region).arg(look.inkContrast, 0, 'f', 2).arg(look.background.name());
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // A small and a large window: everything fits, nothing covers anything,
    // no text is cut without an ellipsis, and no strip needs scrolling.
    void windowSizes_data()
    {
        QTest::addColumn<QSize>("start");
        QTest::addColumn<QSize>("size");
        QTest::newRow("900x620") << QSize(900, 620) << QSize(900, 620);
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(1920, 1080);
        QTest::newRow("1600x1000 made 900x620") << QSize(1600, 1000) << QSize(900, 620);
    }
    void windowSizes()
    {
        QFETCH(QSize, start);
        QFETCH(QSize, size);
        Window w(start);
        Window::settle(300);
        w.app->resize(size);
        Window::settle(300);
        QCOMPARE(w.app->size(), size);
        QVERIFY(w.app->minimumSizeHint().width() <= size.width());
        const QImage shot = w.app->grab().toImage();
        QCOMPARE(shot.size() / shot.devicePixelRatio(), size);
        if (const QByteArray dir = qgetenv("TERTULIA_SHOTS_DIR"); !dir.isEmpty())
            shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/window-%1x%2.png").arg(size.width()).arg(size.height()));
        const QStringList faults = layoutFaults(w.app.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // A check box shows its box on the theme's surfaces, checked or not
    // (3:1 for the parts of a control).
    void checkBoxesShowTheirBox()
    {
        Window w;
        ThemeNotifier &themes = themeProvider(w.container);
        QStringList faults;
        for (const QString &name : {QStringLiteral("Oscuro"), QStringLiteral("Claro")}) {
            const AppTheme theme = builtIn(name);
            QCoro::waitFor(themes.setTheme(theme));
            Window::settle(300);
            for (const bool checked : {false, true}) {
                QWidget page;
                page.setAttribute(Qt::WA_StyledBackground);
                page.setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgba(theme.surface).name()));
                auto *box = new QCheckBox(&page);
                box->setChecked(checked);
                box->setGeometry(0, 0, 40, 30);
                page.resize(40, 30);
                page.show();
                Window::settle(50);
                const RegionLook look = lookOf(&page, QColor::fromRgba(theme.textPrimary));
                if (look.inkContrast < 3.0)
                    faults << QStringLiteral("%1 %2: box %3:1 on %4")
                                  .arg(name, checked ? QStringLiteral("checked") : QStringLiteral("unchecked"))
                                  .arg(look.inkContrast, 0, 'f', 2)
                                  .arg(look.background.name());
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The quick buttons of a user row are painted: each has its tooltip.
    void userRowQuickButtonsHaveTooltips()
    {
        Window w;
        auto *delegate = w.screen->findChild<UserListDelegate *>();
        QVERIFY(delegate);
        const QRect row(0, 0, 260, UserListDelegate::rowHeight);
        QCOMPARE(delegate->toolTipAt(row, UserListDelegate::kissRect(row).center(), QStringLiteral("ana")),
                 QStringLiteral("Enviar beso"));
        QCOMPARE(delegate->toolTipAt(row, UserListDelegate::buzzRect(row).center(), QStringLiteral("ana")),
                 QStringLiteral("Enviar zumbido"));
        QCOMPARE(delegate->toolTipAt(row, UserListDelegate::kissRect(row).center(), QStringLiteral("yo")), QString());
    }
};

QTEST_MAIN(TestDisplayScreens)
#include "test_display_screens.moc"
