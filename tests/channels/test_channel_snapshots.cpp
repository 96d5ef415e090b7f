// PNG snapshots of the channel screens, light and dark.

#include "ChatScreenRig.h"

#include "channels/ChannelBrowser.h"
#include "channels/ChannelInsights.h"
#include "channels/ChannelModesScreen.h"
#include "channels/ChannelResultDialogs.h"
#include "channels/ChannelSettingsSheet.h"
#include "channels/ChannelWelcomeBanner.h"
#include "channels/JoinRefusals.h"
#include "channels/TopicMarquee.h"
#include "core/SharedTicker.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemeToolkit.h"
#include "store/MessagesNotifier.h"

#include "WidgetSnapshot.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Looks the theme up by name among the built-in ones, then hands the toolkit provider's state to
// applyToolkitTheme(). The toolkit state is read after the loop, once the new theme has been set.
// A name that matches nothing leaves the provider as it was and raises no error.
void useTheme(AppContainer &container, const QString &name)
{
    for (const AppTheme &t : builtInThemes())
        if (t.name == name)
            themeProvider(container).setTheme(t);
    applyToolkitTheme(toolkitThemeProvider(container).state());
}

// The same rows feed the list dialog directly and the browser as 322 lines, so both pictures show
// the same channels. They cover the awkward layouts: a topic too long for one line, an empty topic
// and a very long channel name.
IrcRowList listRows()
{
    IrcRowList rows;
    const QList<std::tuple<QString, int, QString>> data{
        {QStringLiteral("#parlavox"), 128, QStringLiteral("Canal oficial de la red: normas en /reglas, ayuda en #ayuda")},
        {QStringLiteral("#musica"), 42, QStringLiteral("Música de todas las épocas, peticiones a la radio y conciertos en directo cada viernes por la noche")},
        {QStringLiteral("#ayuda"), 17, QString()},
        {QStringLiteral("#cine"), 9, QStringLiteral("Estrenos y clásicos")},
        {QStringLiteral("#un-canal-con-un-nombre-bastante-largo-para-probar"), 3, QStringLiteral("Topic")}};
    for (const auto &[name, users, topic] : data)
        rows << QVariantMap{{QStringLiteral("channel"), name}, {QStringLiteral("users"), users}, {QStringLiteral("topic"), topic}};
    return rows;
}
} // namespace

// Runs one sequence of screens once per theme and saves each picture under a name that ends in the
// theme's tag. The screens share one rig per run, so the order counts: the list replies, the join,
// the modes and the metadata are fed just before the screen that shows them. Dialogs take their
// data and palette as arguments, while the larger screens read the container.
class TestChannelSnapshots : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void screens_data()
    {
        // The value is both the theme's name for useTheme() and, in lower case, the file tag:
        // "Claro" gives channels/channel_list_claro.png.
        QTest::addColumn<QString>("theme");
        QTest::newRow("Claro") << QStringLiteral("Claro");
        QTest::newRow("Oscuro") << QStringLiteral("Oscuro");
    }
    void screens()
    {
        QFETCH(QString, theme);
        const QString tag = theme.toLower();
        ChatScreenRig rig;
        // The theme goes in before the chat screen opens and before the palette is copied below,
        // so widgets that read the container and dialogs that get the palette agree.
        useTheme(rig.container, theme);
        rig.openConnected();
        rig.clock.advance(1000);
        const AppTheme palette = themeProvider(rig.container).state();
        auto snap = [&](QWidget *w, const QString &name) {
            // A failed check here returns from the lambda alone: the run is marked as failed, but
            // the pictures after it are still taken.
            QVERIFY2(saveWidgetPng(w, QStringLiteral("channels/%1_%2.png").arg(name, tag)), qPrintable(name));
        };

        JoinRefusedDialog refused(QStringLiteral("#llave"), QStringLiteral("Clave de canal incorrecta"), 475, palette, {});
        snap(&refused, QStringLiteral("join_refused_475"));
        // The same dialog with no server text, next to the 475 above that has one.
        JoinRefusedDialog banned(QStringLiteral("#sala"), QString(), 474, palette, {});
        snap(&banned, QStringLiteral("join_refused_474"));

        ChannelListDialog list(listRows(), QStringLiteral("*a*"), palette, {});
        snap(&list, QStringLiteral("channel_list"));
        // No rows and no mask: the empty state of the dialog.
        ChannelListDialog none({}, std::nullopt, palette, {});
        snap(&none, QStringLiteral("channel_list_empty"));

        // The fields are positional, so the empty strings hold places. The second row also lacks
        // the last field and is marked G (away) where the first is H (here).
        const WhoRowList who{
            {QString(), QStringLiteral("lucia"), QStringLiteral("casa.example"), QString(), QStringLiteral("Lucia"),
             QStringLiteral("H@"), QStringLiteral("Lucía Pérez")},
            {QString(), QStringLiteral("t"), QStringLiteral("10.0.0.7"), QString(), QStringLiteral("Tomas"), QStringLiteral("G+"),
             QString()}};
        WhoResultsDialog whoDialog(who, QStringLiteral("#parlavox"), palette);
        snap(&whoDialog, QStringLiteral("who_results"));

        ChannelBrowser browser(rig.container);
        browser.resize(900, 620);
        // Taken before any list reply is fed, so the browser is still waiting.
        snap(&browser, QStringLiteral("browser_loading"));
        rig.feed(QStringLiteral(":srv 321 yo Channel :Users Name"));
        for (const QVariantMap &row : listRows())
            rig.feed(QStringLiteral(":srv 322 yo %1 %2 :%3")
                         .arg(row.value(QStringLiteral("channel")).toString())
                         .arg(row.value(QStringLiteral("users")).toInt())
                         .arg(row.value(QStringLiteral("topic")).toString()));
        // 323 closes the list that 321 opened; the full picture has to come after it.
        rig.feed(QStringLiteral(":srv 323 yo :End"));
        snap(&browser, QStringLiteral("browser"));
        // The accent is in the topic of #musica but not in its name.
        browser.searchField()->setText(QStringLiteral("mús"));
        snap(&browser, QStringLiteral("browser_search"));
        QDialog *manual = browser.showManualJoinDialog();
        snap(manual, QStringLiteral("browser_manual_join"));
        manual->close();

        // We join with @, so the modes screen below is the operator's one.
        rig.joined(QStringLiteral("#parlavox"), {QStringLiteral("@yo")});
        rig.feed(QStringLiteral(":srv 324 yo #parlavox +ntk secreto"));
        // The refresh follows the join and the 324 line and precedes the screen, which is built
        // from the same container.
        channelStatesProvider(rig.container).refresh();
        ChannelModesScreen modes(rig.container, QStringLiteral("#parlavox"));
        snap(&modes, QStringLiteral("modes_screen"));
        ChannelValueDialog limit(ChannelValueDialog::Kind::Limit, palette);
        snap(&limit, QStringLiteral("modes_limit_dialog"));

        ChannelSettingsSheet sheet(QStringLiteral("#parlavox"), ChannelStanding{true, true}, palette);
        // The width is fixed and the height comes from the size hint, so a sheet with more entries
        // gets a taller picture instead of a cut one.
        sheet.resize(600, sheet.sizeHint().height());
        snap(&sheet, QStringLiteral("settings_sheet"));
        ChannelSettingsSheet plain(QStringLiteral("#parlavox"), ChannelStanding{false, false}, palette);
        plain.resize(600, plain.sizeHint().height());
        snap(&plain, QStringLiteral("settings_sheet_plain"));
        ChannelModesDialog free(QStringLiteral("#parlavox"), palette);
        snap(&free, QStringLiteral("settings_modes_dialog"));

        // The welcome text must be in the metadata before the wait below can succeed.
        rig.irc.applyMetadataChange(QStringLiteral("#parlavox"), QStringLiteral("parlavox.welcome"),
                                    QStringLiteral("¡Bienvenido a #parlavox! Respeta las normas y pásalo bien. Las peticiones a la radio van por /pedir."));
        QWidget holder;
        holder.setStyleSheet(QStringLiteral("background: %1;").arg(toQColor(palette.background).name()));
        auto *col = new QVBoxLayout(&holder);
        auto *banner = new ChannelWelcomeBanner(rig.container, QStringLiteral("#parlavox"), &holder);
        col->addWidget(banner);
        holder.resize(700, 70);
        // The banner may get its text a little later, so this spins the event loop. Unlike a
        // failure inside snap(), a failure here ends the whole run.
        QTRY_VERIFY(banner->shownText());
        snap(&holder, QStringLiteral("welcome_banner"));

        // The ticker runs on the rig's clock, so the marquee moves when the test advances it and
        // the picture does not depend on real time.
        SharedTicker ticker(rig.clock, 66);
        QWidget strip;
        strip.setStyleSheet(QStringLiteral("background: %1;").arg(toQColor(palette.primary).name()));
        auto *rows = new QVBoxLayout(&strip);
        auto *shortTopic = new TopicMarquee(ticker, [] { return false; }, &strip);
        shortTopic->setText(QStringLiteral("Charla general 🎉"));
        auto *longTopic = new TopicMarquee(ticker, [] { return false; }, &strip);
        longTopic->setText(QStringLiteral("Bienvenidos al canal oficial: normas en /reglas, radio 24 h y concurso de trivia cada noche a las 22:00"));
        // Same text as longTopic, but the callable returns true, so the strip shows both
        // behaviours of one topic side by side.
        auto *elided = new TopicMarquee(ticker, [] { return true; }, &strip);
        elided->setText(longTopic->text());
        rows->addWidget(shortTopic);
        rows->addWidget(longTopic);
        rows->addWidget(elided);
        strip.resize(420, 110);
        strip.show();
        // The text has to be measured before the clock moves; a width of zero counts as not yet
        // measured.
        QTRY_VERIFY(longTopic->measuredWidth());
        // Forty ticker periods, 66 * 40 = 2640, put the long topic at a repeatable offset.
        rig.clock.advance(66 * 40);
        snap(&strip, QStringLiteral("topic_marquee"));

        MessagesNotifier &messages = messagesNotifierProvider(rig.container);
        for (int i = 0; i < 9; ++i) {
            ChatMessage m;
            m.channel = QStringLiteral("#parlavox");
            // The remainder deals the nine messages out evenly: 0, 3 and 6 to Lucia, 1, 4 and 7 to
            // Tomas, 2, 5 and 8 to Ana.
            m.nick = i % 3 == 0 ? QStringLiteral("Lucia") : (i % 3 == 1 ? QStringLiteral("Tomas") : QStringLiteral("Ana"));
            m.message = QStringLiteral("hola");
            // Five hours apart going back, so the last one (i = 8) is 40 hours old and the
            // activity spreads over several hours and days.
            m.timestamp = rig.clock.now().addSecs(-i * 3600 * 5);
            messages.addMessage(m);
        }
        ChannelInsightsDialog *insights = openChannelInsights(rig.container, nullptr, QStringLiteral("#parlavox"));
        snap(insights, QStringLiteral("insights"));
        insights->close();
    }
};

QTEST_MAIN(TestChannelSnapshots)
#include "test_channel_snapshots.moc"
