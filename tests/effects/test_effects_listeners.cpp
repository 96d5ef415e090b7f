/*
 * Drives the chat effect listeners with hand-made events and checks what reaches the screen, the
 * points and the channel steps. Fixture gives ChatEffects a window, a virtual clock and hooks that
 * write into the fixture's own lists, so a case sends an event, moves the clock and then reads the
 * overlay slots and those lists. The gift text parser and the show-or-credit decision are tested
 * as plain functions over a table. Overlay slots belong to the whole process, so overlays must run
 * out before the next case starts. The seasonal particle layer is tested apart, through an app
 * container.
 */
#include "core/Clock.h"
#include "core/ui/OverlayHost.h"
#include "effects/ChatEffects.h"
#include "effects/GiftReader.h"
#include "irc/ChatMessage.h"
#include "core/AppContainer.h"
#include "settings/SeasonalTheme.h"

#include "TestEnv.h"

#include <QTest>

namespace {
// The listeners over a window of their own, virtual time and recorded hooks.
struct Fixture {
    // The hooks capture this, so a Fixture must stay at one address for as long as effects can
    // call them.
    Fixture()
    {
        window.resize(800, 600);
        host = new OverlayHost(&window, clock, &window);
        ChatEffects::Hooks hooks;
        hooks.screen = [this]() -> QWidget * {
            // Failed look-ups count too, so a case can tell whether an event was refused before
            // the screen was asked for.
            ++screenLookups;
            return mounted ? &window : nullptr;
        };
        hooks.ownNick = [this] { return own; };
        // The incoming nick is lowered but the set is not, so cases must insert lower-case nicks:
        // "Ana" matches an entry "ana", while an entry "Ana" would match nothing.
        hooks.isBlocked = [this](const QString &nick) { return blocked.contains(nick.toLower()); };
        hooks.selectAnotherChannelIfCurrent = [this](const QString &c) { steps.append("select " + c); };
        hooks.refreshChannelStates = [this] { steps.append("refresh"); };
        hooks.addPoints = [this](int p) { points.append(p); };
        hooks.recordGift = [this](int p) { records.append(p); };
        effects = std::make_unique<ChatEffects>(
            [this] {
                EffectEnv env;
                env.clock = &clock;
                env.haptics = &haptics;
                return env;
            },
            std::move(hooks));
    }
    // Members are still alive while this body runs, so overlays that finish during the jump can
    // still use the clock, the haptics and the window.
    ~Fixture()
    {
        // Nothing of this case stays in the process-wide slots.
        clock.advance(20'000);
    }
    ChatMessage message(const QString &nick, const QString &text, const QString &id = {}) const
    {
        ChatMessage m;
        m.nick = nick;
        m.channel = QStringLiteral("#general");
        m.message = text;
        // A message is zero seconds old until the case moves the clock; the case about age
        // overwrites this.
        m.timestamp = clock.now();
        if (!id.isEmpty())
            m.messageId = id;
        return m;
    }
    // Searches by class at any depth below the window, so a closing overlay still counts until it
    // is deleted.
    int gifts() const { return int(window.findChildren<GiftReceivedOverlay *>().size()); }
    QList<GiftReceivedOverlay *> giftOverlays() const { return window.findChildren<GiftReceivedOverlay *>(); }

    // Declaration order matters: members are destroyed from last to first, so effects goes while
    // the lists its hooks write to still exist, and the clock outlives the window and the overlays
    // inside it.
    VirtualClock clock;
    RecordingHaptics haptics;
    QWidget window;
    OverlayHost *host = nullptr;
    bool mounted = true;
    int screenLookups = 0;   // the app's look-up walks the window's widgets
    QString own = QStringLiteral("Yo");
    QSet<QString> blocked;
    QStringList steps;
    QList<int> points, records;
    std::unique_ptr<ChatEffects> effects;
};
} // namespace

class TestEffectsListeners : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Where read is false the last four values are fillers, because the test returns before
    // comparing them.
    void giftReader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("show");
        QTest::addColumn<bool>("credit");
        // Own nick is "Yo".
        QTest::newRow("four fields: for everyone") << "GIFT 🌹|Rosa|50|ana" << "ana" << true << "🌹" << 50 << true << true;
        // The fifth field names the recipient, and "yo" matches own nick "Yo" whatever the case.
        QTest::newRow("five fields, to us") << "GIFT 🌹|Rosa|50|ana|yo" << "ana" << true << "🌹" << 50 << true << true;
        // An empty fifth field counts as everyone, and points that are not a number fall back to
        // 30.
        QTest::newRow("empty recipient, abc points") << "GIFT 🌹|Rosa|abc|ana|" << "ana" << true << "🌹" << 30 << true << true;
        // The text still parses; it is the decision that refuses both showing and crediting.
        QTest::newRow("another recipient") << "GIFT 🌹|Rosa|50|ana|luis" << "ana" << true << "🌹" << 50 << false << false;
        QTest::newRow("empty emoji") << "GIFT |Rosa|50|ana" << "ana" << true << "🎁" << 50 << true << true;
        // Our own gift is shown but earns us nothing.
        QTest::newRow("own sender, any case") << "GIFT 🌹|Rosa|50|YO|" << "yO" << true << "🌹" << 50 << true << false;
        // The text claims "Yo" but the message came from ana, so it is credited. Were the claimed
        // name used, this would look like our own gift and credit would be false.
        QTest::newRow("claimed sender is not the source") << "GIFT 🌹|Rosa|50|Yo" << "ana" << true << "🌹" << 50 << true << true;
        // A price out of range is replaced by 30, not clamped to 400.
        QTest::newRow("price above 400") << "GIFT 💎|Diamante|9999|ana" << "ana" << true << "💎" << 30 << true << true;
        QTest::newRow("price zero") << "GIFT 💎|Diamante|0|ana" << "ana" << true << "💎" << 30 << true << true;
        QTest::newRow("zero-width spaces") << "\u200BGIFT 🌹|Rosa|12|ana\u200B " << "ana" << true << "🌹" << 12 << true << true;
        // Zero-width spaces are dropped inside the text as well as at its ends, so the prefix is
        // matched after the clean-up.
        QTest::newRow("zero-width space inside the word") << "G\u200BIFT 🌹|Rosa|12|ana" << "ana" << true << "🌹" << 12 << true << true;
        QTest::newRow("not at the start") << "hola GIFT 🌹|Rosa|50|ana" << "ana" << false << "" << 0 << false << false;
        QTest::newRow("three fields") << "GIFT 🌹|Rosa|50" << "ana" << false << "" << 0 << false << false;
        QTest::newRow("wrong prefix") << "gift 🌹|Rosa|50|ana" << "ana" << false << "" << 0 << false << false;
    }
    void giftReader()
    {
        QFETCH(QString, text);
        QFETCH(QString, source);
        QFETCH(bool, read);
        QFETCH(QString, emoji);
        QFETCH(int, points);
        QFETCH(bool, show);
        QFETCH(bool, credit);
        const std::optional<GiftText> gift = readGiftText(text, source);
        QCOMPARE(gift.has_value(), read);
        if (!gift)
            return;
        QCOMPARE(gift->emoji, emoji);
        QCOMPARE(gift->points, points);
        // The sender is the nick the message came from, not the fourth field of the text.
        QCOMPARE(gift->sender, source);
        const GiftOutcome outcome = decideGift(*gift, QStringLiteral("Yo"));
        QCOMPARE(outcome.show, show);
        QCOMPARE(outcome.credit, credit);
        QCOMPARE(decideGift(*gift, QString()), GiftOutcome{}); // no own nick yet: nothing
    }

    void plainLinesNeverLookForTheScreen()
    {
        // Every line of the session reaches the gift listener.
        Fixture f;
        for (int i = 0; i < 50; ++i)
            f.effects->onGiftMessage(f.message("ana", QStringLiteral("línea %1").arg(i)));
        // Fifty lines without a look-up show that the text is read first and the screen asked for
        // only once it is a gift.
        QCOMPARE(f.screenLookups, 0);
        f.effects->onGiftMessage(f.message("ana", "GIFT 🌹|Rosa|40|ana", "msg-1"));
        QCOMPARE(f.screenLookups, 1);
        QCOMPARE(f.gifts(), 1);
    }

    void aGiftCountsOnceByItsId()
    {
        Fixture f;
        const ChatMessage gift = f.message("ana", "GIFT 🌹|Rosa|40|ana", "msg-1");
        f.effects->onGiftMessage(gift);
        QCOMPARE(f.points, QList<int>{40});
        QCOMPARE(f.records, QList<int>{40});
        QCOMPARE(f.gifts(), 1);
        // A reaction, pin or edit hands the same message over again.
        ChatMessage pinned = gift;
        pinned.isPinned = true;
        // Eleven seconds is past the ten-second hold on a sender and well under the age limit for
        // gifts, so the repeated id is what stops the second credit.
        f.clock.advance(11'000);
        f.effects->onGiftMessage(pinned);
        QCOMPARE(f.points, QList<int>{40});
    }

    void anOldGiftShowsAndCreditsNothing()
    {
        Fixture f;
        ChatMessage old = f.message("ana", "GIFT 🌹|Rosa|40|ana", "old-1");
        // The two ages bracket the limit: 61 s is refused, 30 s is accepted.
        old.timestamp = f.clock.now().addSecs(-61);
        f.effects->onGiftMessage(old);
        QVERIFY(f.points.isEmpty());
        QCOMPARE(f.gifts(), 0);
        // Same sender, same instant, new id: the refused gift must not have put ana on hold.
        ChatMessage recent = f.message("ana", "GIFT 🌹|Rosa|40|ana", "new-1");
        recent.timestamp = f.clock.now().addSecs(-30);
        f.effects->onGiftMessage(recent);
        QCOMPARE(f.points, QList<int>{40});
    }

    void blockedNicksCoverNothing()
    {
        Fixture f;
        f.blocked.insert("ana");
        // The capital checks that blocking ignores case, through the lowering in the isBlocked
        // hook.
        f.effects->onBuzzReceived("Ana");
        f.effects->onKissReceived("ana");
        f.effects->onInteractionAction("hug", "ana");
        f.effects->onGiftMessage(f.message("ana", "GIFT 🌹|Rosa|40|ana", "b-1"));
        QCOMPARE(overlayInSlot(OverlaySlot::Buzz), nullptr);
        QCOMPARE(overlayInSlot(OverlaySlot::Kiss), nullptr);
        QCOMPARE(overlayInSlot(OverlaySlot::Interaction), nullptr);
        QCOMPARE(f.gifts(), 0);
        QVERIFY(f.haptics.recorded.isEmpty());
    }

    void oneOverlayPerSenderEveryTenSeconds()
    {
        Fixture f;
        f.effects->onBuzzReceived("ana");
        QVERIFY(overlayInSlot(OverlaySlot::Buzz));
        // The buzz has ended by now, so an empty slot below means a refused event and not a
        // replaced overlay.
        f.clock.advance(2000);
        QCOMPARE(overlayInSlot(OverlaySlot::Buzz), nullptr);
        // The hold is per sender across kinds of effect and ignores case: a buzz from "ana" also
        // holds back a kiss from "ANA".
        f.effects->onKissReceived("ANA");
        f.effects->onBuzzReceived("ana");
        QCOMPARE(overlayInSlot(OverlaySlot::Kiss), nullptr);
        QCOMPARE(overlayInSlot(OverlaySlot::Buzz), nullptr);
        // Someone else is not held back.
        f.effects->onKissReceived("luis");
        QVERIFY(overlayInSlot(OverlaySlot::Kiss));
        // This is 10.1 s after the first buzz but only 8.1 s after the refused events, so a
        // refusal must not start the hold again.
        f.clock.advance(8100);
        f.effects->onBuzzReceived("ana");
        QVERIFY(overlayInSlot(OverlaySlot::Buzz));
    }

    void unknownInteractionShowsNothing()
    {
        Fixture f;
        f.effects->onInteractionAction("dance", "ana");
        QCOMPARE(overlayInSlot(OverlaySlot::Interaction), nullptr);
        // Sent at the same instant by the same nick, so it also shows that an unknown action
        // leaves no hold behind.
        f.effects->onInteractionAction("coffee", "ana");
        QVERIFY(overlayInSlot(OverlaySlot::Interaction));
    }

    void interactionTableIsComplete()
    {
        for (const QString &key : {"poke", "wave", "highfive", "hug", "slap", "spray", "coffee", "beer", "fire", "money"}) {
            const std::optional<InteractionAction> a = interactionActionFor(key);
            // QVERIFY2 returns from the test on failure, so the optional is not dereferenced when
            // a key is missing.
            QVERIFY2(a, qPrintable(key));
            QVERIFY(!a->emoji.isEmpty());
            QVERIFY(!a->particles.isEmpty());
            QVERIFY(qAlpha(a->colour) == 255);
        }
        QCOMPARE(interactionActionFor("poke")->colour, QRgb(0xFF009688));
        QCOMPARE(interactionActionFor("slap")->colour, QRgb(0xFFF44336));
    }

    void unmountedScreenDropsEvents()
    {
        Fixture f;
        f.mounted = false;
        f.effects->onBuzzReceived("ana");
        f.effects->onKicked("#general", "fuera");
        f.effects->onGiftMessage(f.message("ana", "GIFT 🌹|Rosa|40|ana", "u-1"));
        // A kick notice is put up from the event loop; without this turn the empty Kick slot would
        // prove nothing.
        QCoreApplication::processEvents();
        QCOMPARE(overlayInSlot(OverlaySlot::Buzz), nullptr);
        QCOMPARE(overlayInSlot(OverlaySlot::Kick), nullptr);
        QVERIFY(f.steps.isEmpty());
        QVERIFY(f.points.isEmpty());
    }

    void seasonalLayerFollowsTheActiveTheme()
    {
        TestEnv env;
        AppContainer container;
        container.set<Clock>("clock", std::make_unique<VirtualClock>());
        // Declared after the container and so destroyed before it.
        QWidget area;
        EmojiParticleBurst *layer = createSeasonalParticleLayer(container, &area);
        // The layer lies over other widgets, so clicks have to pass through it.
        QVERIFY(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
        const SeasonalTheme winter = seasonalThemes().first();
        QVERIFY(!winter.particles.isEmpty());
        // The checks follow with no event loop turn between, so the layer must react inside
        // setState.
        activeSeasonalThemeProvider(container).setState(winter);
        QCOMPARE(layer->emoji(), winter.particles);
        QCOMPARE(layer->particles().size(), 16);
        activeSeasonalThemeProvider(container).setState(std::nullopt);
        QVERIFY(layer->particles().isEmpty());
    }

    void kickMovesAwayThenShowsTheNotice()
    {
        Fixture f;
        f.effects->onKicked("#general", "fuera");
        // Both steps run inside onKicked and in this order: leave the channel first, then refresh
        // the states.
        QCOMPARE(f.steps, QStringList({"select #general", "refresh"}));
        QCOMPARE(overlayInSlot(OverlaySlot::Kick), nullptr); // after the frame
        QCoreApplication::processEvents();
        auto *notice = qobject_cast<KickNotice *>(overlayInSlot(OverlaySlot::Kick));
        QVERIFY(notice);
        QCOMPARE(notice->channel(), QStringLiteral("#general"));
        QCOMPARE(notice->reason(), QStringLiteral("fuera"));
        // The screen gone before the frame: no notice.
        f.clock.advance(12'000);
        f.effects->onKicked("#otro", QString());
        // The screen is there when the kick arrives and gone when the notice is due, so it has to
        // be looked up again at that point.
        f.mounted = false;
        QCoreApplication::processEvents();
        QCOMPARE(overlayInSlot(OverlaySlot::Kick), nullptr);
    }
};

// Q_OBJECT in a .cpp file needs its generated .moc included here, after the class; without it the
// meta-object code is missing at link time.
QTEST_MAIN(TestEffectsListeners)
#include "test_effects_listeners.moc"
