/*
 * Checks how an app palette becomes a toolkit theme with a colour scheme, a QPalette, a style
 * sheet and motion flags, and which of its two builds, light or dark, is shown. Some tests call
 * the builders directly, while the notifier tests use Fixture, whose container feeds the toolkit
 * notifier from the theme, the reduce motion setting and the platform appearance. The D-Bus tests
 * put a fake portal and a client on a private bus and follow the portal's answers into the
 * platform appearance, in one case on to the toolkit notifier. The application's palette and style
 * sheet belong to the whole process, so tests that replace them put them back at the end.
 */
#include "core/AppContainer.h"
#include "core/Preferences.h"
#include "settings/SeasonalTheme.h"
#include "settings/SmallPreferences.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemeToolkit.h"

#include "PrivateBus.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFontDatabase>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTimer>

namespace {

// Dereferences the lookup without a check, so the name has to be that of a built-in theme.
AppTheme builtIn(const char *name) { return *findBuiltInTheme(QString::fromUtf8(name)); }

// Stands in for the desktop portal's settings interface.
class FakePortalSettings : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Values as the portal keeps them, by "group key".
    QHash<QString, QVariant> values;
    // The real portal wraps the answer of Read in a second variant.
    bool doubleWrap = true;

    // Stores the value before emitting, so a client that reacts to the signal with a new Read gets
    // the new value. The signal carries a single variant whatever doubleWrap says.
    void change(const QString &group, const QString &key, const QVariant &value)
    {
        values.insert(group + QLatin1Char(' ') + key, value);
        Q_EMIT SettingChanged(group, key, QDBusVariant(value));
    }

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        const auto it = values.constFind(group + QLatin1Char(' ') + key);
        if (it == values.constEnd()) {
            // The error reply takes the place of the normal one, so the empty variant returned
            // next is not sent. The client sees a failed call, not an empty value.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        // With doubleWrap a stored 1 travels as a variant inside a variant, without it as one
        // variant. The client has to unwrap both forms to the same number.
        if (doubleWrap)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
        return QDBusVariant(*it);
    }

Q_SIGNALS:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

// Together with a key this forms the index into the portal's values, for example
// "org.freedesktop.appearance color-scheme".
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kScheme = QStringLiteral("color-scheme");
const QString kInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimations = QStringLiteral("enable-animations");

// The portal's end of the private bus: a connection and the settings object exported on it. A
// constructor can't return a failure, so tests read `registered` before they rely on it.
struct Portal {
    explicit Portal(PrivateBus &bus) : connection(bus.connect(QStringLiteral("portal")))
    {
        // The object is exported before the service name is claimed, so a client that sees the
        // name also finds the object. If the export fails, the name is not claimed at all.
        registered = connection.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings,
                                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                     connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    QDBusConnection connection;
    FakePortalSettings settings;
    bool registered = false;
};

// Theme state over a fresh container with a fixed platform.
struct Fixture {
    explicit Fixture(const QString &file, bool platformDark = false)
    {
        container.set<Preferences>("preferences", std::make_unique<Preferences>(file));
        container.set<ChannelMetadataSource>("channelMetadataSource", std::make_unique<ChannelMetadataStore>());
        // Registered under the PlatformAppearance type, but kept as a pointer to the concrete one
        // so that tests can call its setters. The container owns the object, so the pointer is
        // good only as long as the container lives.
        platform = &container.set<PlatformAppearance>("platformAppearance",
                                                      std::make_unique<FixedPlatformAppearance>(platformDark));
    }
    ThemeNotifier &theme() { return themeProvider(container); }
    ToolkitThemeNotifier &toolkit() { return toolkitThemeProvider(container); }

    AppContainer container;
    FixedPlatformAppearance *platform = nullptr;
};

} // namespace

class TestThemeToolkit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bothBuildersFollowThePalette_data()
    {
        QTest::addColumn<QString>("name");
        // The expected text colour on the primary, written out as a literal so that this check
        // does not lean on contrastingTextColor, as the one for the secondary does.
        QTest::addColumn<quint32>("onPrimary");
        QTest::newRow("Oscuro") << "Oscuro" << 0xFFFFFFFFu;
        QTest::newRow("Parlavox") << "Parlavox" << 0xFFFFFFFFu;
        QTest::newRow("Radioactive") << "Radioactive" << 0xFF111111u;
        QTest::newRow("Claro") << "Claro" << 0xFFFFFFFFu;
        QTest::newRow("mIRC") << "mIRC" << 0xFF111111u;
    }

    void bothBuildersFollowThePalette()
    {
        QFETCH(QString, name);
        QFETCH(quint32, onPrimary);
        const AppTheme palette = *findBuiltInTheme(name);
        const ToolkitThemeData dark = buildDarkThemeData(palette, false);
        const ToolkitThemeData light = buildLightThemeData(palette, false);
        // Both builds must pass the same checks: the dark builder given "Claro" still has to
        // return Claro's surface and text, not darker ones.
        for (const ToolkitThemeData *data : {&dark, &light}) {
            const ToolkitColourScheme &s = data->scheme;
            QCOMPARE(s.primary, palette.primary);
            QCOMPARE(s.onPrimary, onPrimary);
            QCOMPARE(s.onSecondary, contrastingTextColor(palette.secondary));
            QCOMPARE(s.surface, palette.surface);
            QCOMPARE(s.onSurface, palette.textPrimary);
            QCOMPARE(s.tertiary, palette.accent);
            QCOMPARE(data->stateAnimationMs, 200);
            QVERIFY(data->rippleEnabled);
            // Widgets read every palette colour back from the toolkit palette.
            for (int r = 0; r < kThemeColourRoleCount; ++r) {
                // Reads each role back through the toolkit palette. A role that was never written,
                // or two roles with different colours sharing one slot, shows up as a mismatch.
                const auto role = static_cast<ThemeColourRole>(r);
                QCOMPARE(toArgb(paletteColour(data->palette, role)), palette.colour(role));
            }
            QCOMPARE(toArgb(data->palette.color(QPalette::Window)), palette.background);
            QCOMPARE(toArgb(data->palette.color(QPalette::ButtonText)), palette.textPrimary);
            QCOMPARE(toArgb(data->palette.color(QPalette::HighlightedText)), onPrimary);
        }
        // Only the brightness, the colour on errors and the scheme's own
        // background pair differ.
        QCOMPARE(dark.scheme.brightness, ToolkitBrightness::Dark);
        QCOMPARE(light.scheme.brightness, ToolkitBrightness::Light);
        QCOMPARE(dark.scheme.onError, 0xFF000000u);
        QCOMPARE(light.scheme.onError, 0xFFFFFFFFu);
        // These scheme backgrounds are fixed for each brightness and independent of the theme. The
        // window colour checked above comes from the palette's own background instead.
        QCOMPARE(dark.scheme.background, 0xFF121212u);
        QCOMPARE(dark.scheme.onBackground, 0xFFFFFFFFu);
        QCOMPARE(light.scheme.background, 0xFFFFFFFFu);
        QCOMPARE(light.scheme.onBackground, 0xFF000000u);
        // The widget palettes are identical, so picking the other build never changes what a
        // widget reads from its QPalette.
        QCOMPARE(dark.palette, light.palette);
    }

    void choiceOfSlotsAndMode_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("renamedCustom"); // a custom palette carrying that name
        QTest::addColumn<bool>("platformDark");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("shownSource");
        QTest::addColumn<int>("shownBrightness");
        const int light = int(ToolkitBrightness::Light);
        const int dark = int(ToolkitBrightness::Dark);
        // A fixed theme sits in the light slot even when its colours are dark. The platform
        // prefers dark in this row, and the mode still stays Light.
        QTest::newRow("Oscuro, light data") << "Oscuro" << false << true << int(ThemeMode::Light) << "Oscuro" << light;
        QTest::newRow("Azul ignores the platform") << "Azul" << false << true << int(ThemeMode::Light) << "Azul" << light;
        QTest::newRow("Sistema on dark") << "Sistema" << false << true << int(ThemeMode::System) << "Oscuro" << dark;
        QTest::newRow("Sistema on light") << "Sistema" << false << false << int(ThemeMode::System) << "Claro" << light;
        // The choice goes by name alone. A palette called "Sistema" with its own green primary
        // still resolves to the plain built-in "Oscuro" on a dark platform, and its custom colours
        // are not shown.
        QTest::newRow("custom named Sistema") << "Sistema" << true << true << int(ThemeMode::System) << "Oscuro" << dark;
    }

    void choiceOfSlotsAndMode()
    {
        QFETCH(QString, current);
        QFETCH(bool, renamedCustom);
        QFETCH(bool, platformDark);
        QFETCH(int, mode);
        QFETCH(QString, shownSource);
        QFETCH(int, shownBrightness);
        AppTheme palette = *findBuiltInTheme(current);
        // Only the two listed colours change; the copy keeps its name, and that name is what this
        // row tests.
        if (renamedCustom)
            palette = palette.copyWith({.primary = 0xFF00FF00, .background = 0xFF000000});
        const ToolkitThemeChoice choice = chooseToolkitTheme(palette, false);
        QCOMPARE(int(choice.mode), mode);
        const ToolkitThemeData &shown = choice.resolve(platformDark);
        // The source is the palette that was resolved, so for "Sistema" it is "Oscuro" or "Claro"
        // and never "Sistema" itself.
        QCOMPARE(shown.source, *findBuiltInTheme(shownSource));
        QCOMPARE(int(shown.scheme.brightness), shownBrightness);
    }

    void oscuroWindowIsDarkThroughLightData()
    {
        // Held by value, because the choice is a temporary that is gone at the end of this
        // statement.
        const ToolkitThemeData data = chooseToolkitTheme(builtIn("Oscuro"), false).resolve(false);
        // Brightness says Light while the window below is 0xFF121212: it names the slot used, not
        // how dark the colours are.
        QCOMPARE(data.scheme.brightness, ToolkitBrightness::Light);
        QCOMPARE(toArgb(data.palette.color(QPalette::Window)), 0xFF121212u);
        QCOMPARE(toArgb(data.palette.color(QPalette::WindowText)), 0xFFFFFFFFu);
        QCOMPARE(data.scheme.primary, 0xFF4A90E2u);
        QCOMPARE(data.scheme.onPrimary, 0xFFFFFFFFu);
    }

    void overlayByState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("alpha"); // -1: no overlay
        // The opacity is a fraction scaled to 255 and rounded: 0.35 gives 89.25 and so 89, 0.10
        // gives 25.5 and so 26, 0.15 gives 38.25 and so 38.
        QTest::newRow("focused") << int(InteractionState::Focused) << qRound(0.35 * 255);
        QTest::newRow("hovered") << int(InteractionState::Hovered) << qRound(0.10 * 255);
        QTest::newRow("pressed") << int(InteractionState::Pressed) << qRound(0.15 * 255);
        QTest::newRow("idle") << int(InteractionState::Idle) << -1;
    }

    void overlayByState()
    {
        QFETCH(int, state);
        QFETCH(int, alpha);
        const std::optional<QColor> overlay = interactionOverlayColour(0xFF4A90E2, InteractionState(state));
        QCOMPARE(overlay.has_value(), alpha >= 0);
        if (overlay) {
            QCOMPARE(overlay->alpha(), alpha);
            // rgb() reports an opaque alpha byte whatever the real alpha is, so the mask leaves
            // only the red, green and blue to compare.
            QCOMPARE(overlay->rgb() & 0xFFFFFFu, 0x4A90E2u);
        }
    }

    void textScaleColours()
    {
        const AppTheme p = builtIn("Parlavox");
        int primary = 0, secondary = 0, defaults = 0;
        // Sorts each text style by the colour it gets. This works only if the palette's primary
        // and secondary text colours differ, and a style with some other colour lands in no
        // counter, so a total below would come up short.
        for (int i = 0; i < kTextStyleCount; ++i) {
            const std::optional<Argb> colour = textStyleColour(p, TextStyle(i));
            if (!colour)
                ++defaults;
            else if (*colour == p.textPrimary)
                ++primary;
            else if (*colour == p.textSecondary)
                ++secondary;
        }
        QCOMPARE(primary, 10);
        QCOMPARE(secondary, 2);
        // Styles without a colour of their own return nullopt and keep the toolkit's default;
        // DisplayLarge is one of them.
        QCOMPARE(defaults, 3);
        QCOMPARE(textStyleColour(p, TextStyle::DisplayLarge), std::nullopt);
        QCOMPARE(textStyleColour(p, TextStyle::LabelSmall), std::optional<Argb>(p.textSecondary));
    }

    void reduceMotionSwitchesTheRippleOff()
    {
        QVERIFY(!buildLightThemeData(builtIn("Oscuro"), true).rippleEnabled);
        QVERIFY(!buildDarkThemeData(builtIn("Oscuro"), true).rippleEnabled);
        // Nothing else changes.
        ToolkitThemeData calm = buildLightThemeData(builtIn("Oscuro"), true);
        // With this one flag put back, the whole structures must be equal, so reduce motion may
        // alter nothing else that the comparison covers.
        calm.rippleEnabled = true;
        QCOMPARE(calm, buildLightThemeData(builtIn("Oscuro"), false));
    }

    void notifierRebuildsAtOnce_data()
    {
        QTest::addColumn<bool>("fromSetting"); // else the platform asks
        QTest::newRow("setting") << true;
        QTest::newRow("platform") << false;
    }

    void notifierRebuildsAtOnce()
    {
        QFETCH(bool, fromSetting);
        TestEnv env;
        Fixture f(env.path(QStringLiteral("prefs.ini")));
        ToolkitThemeNotifier &toolkit = f.toolkit();
        // The toolkit notifier already exists while the preferences load. Waiting here keeps
        // changes caused by the load out of the spy's count.
        QTRY_VERIFY(f.theme().isLoaded());
        QVERIFY(toolkit.state().rippleEnabled);
        QSignalSpy changed(&toolkit, &NotifierBase::changed);
        if (fromSetting)
            reduceMotionProvider(f.container).set(true);
        else
            f.platform->setAnimationsDisabled(true);
        // Checked without returning to the event loop: the rebuild has to happen inside the setter
        // call and announce itself once.
        QCOMPARE(changed.count(), 1);
        QVERIFY(!toolkit.state().rippleEnabled);
        // The setting and the platform's request are combined, so either one alone is enough to
        // reduce motion.
        QVERIFY(toolkit.reduceMotion());
    }

    void notifierFollowsThemeAndPlatform()
    {
        TestEnv env;
        Fixture f(env.path(QStringLiteral("prefs.ini")), true);
        ToolkitThemeNotifier &toolkit = f.toolkit();
        QTRY_VERIFY(f.theme().isLoaded());
        QCOMPARE(toolkit.state().source.name, QStringLiteral("Oscuro"));
        QCoro::waitFor(f.theme().setTheme(builtIn("Sistema")));
        QCOMPARE(toolkit.state().source, builtIn("Oscuro"));
        // The same "Oscuro" colours now come from the dark slot, because "Sistema" follows the
        // platform. Chosen directly, "Oscuro" would report Light.
        QCOMPARE(toolkit.state().scheme.brightness, ToolkitBrightness::Dark);
        f.platform->setPrefersDark(false);
        QCOMPARE(toolkit.state().source, builtIn("Claro"));
        // The palette read directly stays "Sistema" all along.
        QCOMPARE(f.theme().state(), builtIn("Sistema"));
        QCoro::waitFor(f.theme().setTheme(builtIn("Lima")));
        // "Lima" is a fixed theme, so the platform turning dark must change neither its source nor
        // its brightness.
        f.platform->setPrefersDark(true);
        QCOMPARE(toolkit.state().source, builtIn("Lima"));
        QCOMPARE(toolkit.state().scheme.brightness, ToolkitBrightness::Light);
    }

    void applyStylesTheWholeApplication()
    {
        const QPalette before = QApplication::palette();
        const ToolkitThemeData data = buildLightThemeData(builtIn("Verde"), true);
        applyToolkitTheme(data);
        QCOMPARE(toArgb(QApplication::palette().color(QPalette::Window)), builtIn("Verde").background);
        QCOMPARE(qApp->styleSheet(), data.styleSheet);
        QCOMPARE(qApp->property("themeRippleEnabled").toBool(), false);
        // The data was built with reduce motion on, which must also turn off Qt's own menu
        // animation.
        QVERIFY(!QApplication::isEffectEnabled(Qt::UI_AnimateMenu));
        // The family can be checked only where the font is installed; elsewhere Qt would report a
        // substitute.
        if (QFontDatabase::hasFamily(QStringLiteral("Noto Sans")))
            QCOMPARE(QApplication::font().family(), QStringLiteral("Noto Sans"));
        // A second call has to replace the first one's look completely, including the ripple
        // property that had been set to false.
        applyToolkitTheme(buildLightThemeData(builtIn("Oscuro"), false));
        QCOMPARE(toArgb(QApplication::palette().color(QPalette::Window)), 0xFF121212u);
        QCOMPARE(qApp->property("themeRippleEnabled").toBool(), true);
        qApp->setStyleSheet(QString());
        QApplication::setPalette(before);
    }

    void fieldsInDialogsStandOutFromTheSurface_data()
    {
        QTest::addColumn<QByteArray>("theme");
        QTest::newRow("claro") << QByteArray("Claro");
        QTest::newRow("oscuro") << QByteArray("Oscuro");
    }

    void fieldsInDialogsStandOutFromTheSurface()
    {
        // Dialog and field once shared the surface colour: an unfocused field vanished.
        QFETCH(QByteArray, theme);
        const QPalette before = QApplication::palette();
        applyToolkitTheme(buildLightThemeData(builtIn(theme.constData()), true));
        QDialog dialog;
        auto *column = new QVBoxLayout(&dialog);
        auto *field = new QLineEdit(&dialog);
        column->addWidget(field);
        auto *other = new QLineEdit(&dialog);
        column->addWidget(other);
        dialog.resize(240, 100);
        dialog.show();
        // Moves the focus to the second field, so that the one sampled is drawn in its unfocused
        // state.
        other->setFocus();
        QTest::qWait(20);
        const QImage image = dialog.grab().toImage();
        // A third of the width right of the centre is five sixths of the way across, well clear of
        // the left edge and the middle of the empty field.
        const QPoint inField = field->geometry().center() + QPoint(field->width() / 3, 0);
        // Two pixels in from the corner lies in the layout's margin, where only the dialog's
        // surface is painted.
        const QPoint onDialog(2, 2);
        // Positions are in widget units but the image is in device pixels: at a ratio of 2, (2, 2)
        // is read at (4, 4).
        const QColor a = image.pixelColor(inField * image.devicePixelRatio());
        const QColor b = image.pixelColor(onDialog * image.devicePixelRatio());
        // Lightness runs from 0 to 255, so the two colours must be at least 8 steps apart, in
        // either direction.
        QVERIFY2(qAbs(a.lightness() - b.lightness()) >= 8,
                 qPrintable(QStringLiteral("%1 vs %2").arg(a.name(), b.name())));
        qApp->setStyleSheet(QString());
        QApplication::setPalette(before);
    }

    // --- the desktop's colour scheme over D-Bus ---------------------------

    void portalColourScheme_data()
    {
        QTest::addColumn<bool>("portalPresent");
        QTest::addColumn<QVariant>("scheme"); // invalid: key unknown to the portal
        QTest::addColumn<bool>("doubleWrap");
        QTest::addColumn<bool>("fallbackDark"); // lightness of the platform window colour
        QTest::addColumn<bool>("dark");
        // In the rows where the portal states a preference, the window's lightness suggests the
        // opposite. A client that ignored the portal would therefore fail them.
        QTest::newRow("prefers dark") << true << QVariant(1u) << true << false << true;
        QTest::newRow("prefers light") << true << QVariant(2u) << true << true << false;
        QTest::newRow("single variant") << true << QVariant(1u) << false << false << true;
        // 0 means no preference, so the lightness of the platform's window colour decides.
        QTest::newRow("no preference, light window") << true << QVariant(0u) << true << false << false;
        QTest::newRow("no preference, dark window") << true << QVariant(0u) << true << true << true;
        QTest::newRow("key unknown") << true << QVariant() << true << true << true;
        QTest::newRow("no portal, light window") << false << QVariant() << true << false << false;
        QTest::newRow("no portal, dark window") << false << QVariant() << true << true << true;
    }

    void portalColourScheme()
    {
        QFETCH(bool, portalPresent);
        QFETCH(QVariant, scheme);
        QFETCH(bool, doubleWrap);
        QFETCH(bool, fallbackDark);
        QFETCH(bool, dark);
        // A bus of its own keeps the real desktop's portal, and the user's settings, out of the
        // result.
        PrivateBus bus;
        if (!bus.ok())
            QSKIP("dbus-daemon is not available");
        std::unique_ptr<Portal> portal;
        if (portalPresent) {
            portal = std::make_unique<Portal>(bus);
            QVERIFY(portal->registered);
            portal->settings.doubleWrap = doubleWrap;
            if (scheme.isValid())
                portal->settings.values.insert(kAppearance + QLatin1Char(' ') + kScheme, scheme);
        }
        const QPalette before = QApplication::palette();
        QPalette platform = before;
        platform.setColor(QPalette::Window, fallbackDark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
        QApplication::setPalette(platform);
        TestEnv env;
        // The altered palette is in place only while this object is constructed. The fallback must
        // be taken from the window colour at that moment, since the old palette returns on the
        // next line.
        DesktopPlatformAppearance appearance(bus.connect(QStringLiteral("client")));
        QApplication::setPalette(before);
        // Give the asynchronous read its time, then look.
        QTest::qWait(150);
        QCOMPARE(appearance.prefersDark(), dark);
        // A missing portal and an unknown key are each logged once. A portal that answers "no
        // preference" falls back too, but that is a normal answer, so the count is not checked for
        // it.
        if (!portalPresent || !scheme.isValid())
            QCOMPARE(env.countLog(QStringLiteral("esquema de color")), 1);
    }

    void portalChangesAreFollowed()
    {
        PrivateBus bus;
        if (!bus.ok())
            QSKIP("dbus-daemon is not available");
        Portal portal(bus);
        QVERIFY(portal.registered);
        // Put in directly and not through change(), so no signal is sent and the client has to
        // learn the starting values by reading them.
        portal.settings.values.insert(kAppearance + QLatin1Char(' ') + kScheme, 1u);
        portal.settings.values.insert(kInterface + QLatin1Char(' ') + kAnimations, true);
        // A light platform window: only the portal's answer makes it dark.
        const QPalette before = QApplication::palette();
        QPalette platform = before;
        platform.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
        QApplication::setPalette(platform);

        TestEnv env;
        AppContainer container;
        container.set<Preferences>("preferences", std::make_unique<Preferences>(env.path(QStringLiteral("p.ini"))));
        container.set<ChannelMetadataSource>("channelMetadataSource", std::make_unique<ChannelMetadataStore>());
        auto &appearance = container.set<PlatformAppearance>(
            "platformAppearance", std::make_unique<DesktopPlatformAppearance>(bus.connect(QStringLiteral("client"))));
        QApplication::setPalette(before);
        ThemeNotifier &theme = themeProvider(container);
        QTRY_VERIFY(theme.isLoaded());
        // Only "Sistema" follows the platform; with a fixed theme the portal's changes would leave
        // the source as it was.
        QCoro::waitFor(theme.setTheme(builtIn("Sistema")));
        ToolkitThemeNotifier &toolkit = toolkitThemeProvider(container);
        // Retries, because the portal's answer arrives asynchronously and the light window colour
        // gives "Claro" until then.
        QTRY_COMPARE(toolkit.state().source.name, QStringLiteral("Oscuro"));
        QCOMPARE(toolkit.state().scheme.brightness, ToolkitBrightness::Dark);

        QSignalSpy changed(&appearance, &PlatformAppearance::changed);
        portal.settings.change(kAppearance, kScheme, 2u);
        QTRY_COMPARE(toolkit.state().source.name, QStringLiteral("Claro"));
        // Other settings of the group leave the look alone.
        portal.settings.change(kAppearance, QStringLiteral("accent-color"), 3u);
        portal.settings.change(kInterface, kAnimations, false);
        // D-Bus delivers one sender's signals in order, so once the animation change is visible
        // the accent colour signal before it has been delivered as well.
        QTRY_VERIFY(!toolkit.state().rippleEnabled);
        portal.settings.change(kAppearance, kScheme, 1u);
        QTRY_COMPARE(toolkit.state().source.name, QStringLiteral("Oscuro"));
        // Three signals for four changes: scheme to 2, animations off and scheme back to 1. The
        // accent colour adds none.
        QCOMPARE(changed.count(), 3);
    }

    void noBusFallsBackWithOneLine()
    {
        TestEnv env;
        // No connection was ever opened under this name, so the object gets one that is not
        // connected and has to manage without a bus.
        DesktopPlatformAppearance appearance(QDBusConnection(QStringLiteral("sin-bus")));
        QTest::qWait(20);
        // Without a bus the window colour decides alone: a lightness below 128 counts as dark.
        QCOMPARE(appearance.prefersDark(), QApplication::palette().color(QPalette::Window).lightness() < 128);
        QCOMPARE(env.countLog(QStringLiteral("Sin bus de sesión")), 1);
    }
};

// These tests use QApplication, palettes and a real dialog, so they need the full GUI application
// that this macro creates.
QTEST_MAIN(TestThemeToolkit)
#include "test_theme_toolkit.moc"
