/*
 * Drives the settings widgets (chat style sheet, privacy screen, highlight and away fields, font
 * size stepper) with real clicks and keys, and checks the result in three places: the widget, the
 * record behind it and the stored preference. Every test builds its own TestEnv, preference file
 * and WidgetApp, so no stored value passes from one test to the next. Values travel from the INI
 * file through the container's Preferences to a notifier or PrivacySettings and on to the widget;
 * user input goes the opposite way. Loading ends only once the event loop runs, so a test either
 * waits for it or uses the gap before it on purpose. Highlight words are also held back by the
 * virtual clock, which the test has to advance itself.
 */
#include "settings/AwayMessageField.h"
#include "settings/ChatStyleSheet.h"
#include "settings/FontSizeStepper.h"
#include "settings/HighlightWordsField.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/PrivacySettings.h"
#include "settings/PrivacySettingsScreen.h"
#include "settings/SessionSettings.h"
#include "settings/ThemePalette.h"
#include "settings/ThemeToolkit.h"

#include "WidgetSnapshot.h"
#include "test_settings_util.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace settingstest;

namespace {

// The base constructor has already registered the preferences and the clock when the sink is
// added. The away message test reads that sink back to see the text the session was given. Widgets
// are declared after the app in each test, so they are destroyed before the container they were
// built on.
struct WidgetApp : App {
    explicit WidgetApp(const QString &file) : App(file)
    {
        container.set<SessionSettingsSink>("sessionSettingsSink", std::make_unique<SessionSettingsSink>());
    }
};

// A main-window-sized host to show the pieces in, styled by a built-in theme.
std::unique_ptr<QWidget> window(int w = 480, int h = 720)
{
    // The host has no parent and stays hidden until a test calls show(). Widgets created with
    // win.get() as parent belong to it and go with it, so they are held as plain pointers.
    auto win = std::make_unique<QWidget>();
    win->resize(w, h);
    // Paints the palette's background behind the children, which a saved picture of the host then
    // shows.
    win->setAutoFillBackground(true);
    return win;
}

// Runs the event loop until `done` is true or 5000 ms have passed. The timeout comes back as
// false, so the call must sit inside QVERIFY to stop the test.
bool loaded(const std::function<bool()> &done) { return QTest::qWaitFor(done, 5000); }

} // namespace

// Qt Test calls the private slots in the order they are declared, initTestCase first. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row.
class TestSettingsWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void chatStyleSheetFollowsTheRecord();
    void chatStyleSliderWritesAvatarScale_data();
    void chatStyleSliderWritesAvatarScale();
    void chatStyleSwitchesWriteTheirKeys_data();
    void chatStyleSwitchesWriteTheirKeys();
    void chatStyleSheetOpensAndCloses();

    void privacyScreenShowsTheStoredValues();
    void privacySwitchesWriteTheirKeys_data();
    void privacySwitchesWriteTheirKeys();
    void privacyIncognitoLocksHistoryAndPresence();
    void privacyBlockAndRemove();
    void privacyAllowDialog();

    void highlightFieldPublishesAndCoalesces();
    void highlightFieldShowsStoredWords();
    void awayFieldStoresAndClears();
    void fieldsKeepTextTypedBeforeTheLoad_data();
    void fieldsKeepTextTypedBeforeTheLoad();
    void fontSizeStepperSteps();
    void fontSizeStepperTargets();
};

void TestSettingsWidgets::initTestCase()
{
    // Applied once before any widget exists, so all the tests and their saved pictures share the
    // light side of the first built-in theme.
    applyToolkitTheme(chooseToolkitTheme(builtInThemes().first(), true).light);
}

void TestSettingsWidgets::chatStyleSheetFollowsTheRecord()
{
    TestEnv env;
    const QString file = prefsFile(env, {{MessageDisplayKeys::avatarScale, QStringLiteral("1.2")},
                                         {MessageDisplayKeys::animatedAvatars, QStringLiteral("false")}});
    WidgetApp app(file);
    MessageDisplayNotifier &display = messageDisplayProvider(app.container);
    // Built before the load has ended, so the values compared below can only be right if the sheet
    // follows the record's change from its defaults to the stored ones.
    ChatStyleSheet sheet(display);
    QVERIFY(loaded([&] { return display.isLoaded(); }));
    // The slider counts steps of 5 % up from 60 %: 0.6 + 12 * 0.05 = 1.2. In the same way 0.8
    // further down is step 4.
    QCOMPARE(sheet.avatarScaleSlider()->value(), 12);
    QCOMPARE(sheet.avatarScaleLabel()->text(), QStringLiteral("120%"));
    QCOMPARE(sheet.animatedAvatarsSwitch()->isChecked(), false);
    // This key is not in the file, so the switch shows the record's default, which is on.
    QCOMPARE(sheet.inlineAvatarSwitch()->isChecked(), true);
    // A change made elsewhere shows at once.
    display.setShowInlineChannelAvatar(false);
    // The comparisons after this do not wait: the sheet has to update within the setter call,
    // without a turn of the event loop.
    display.setAvatarScale(0.8);
    QCOMPARE(sheet.inlineAvatarSwitch()->isChecked(), false);
    QCOMPARE(sheet.avatarScaleSlider()->value(), 4);
    QCOMPARE(sheet.avatarScaleLabel()->text(), QStringLiteral("80%"));
    bool titled = false;
    for (QLabel *l : sheet.findChildren<QLabel *>())
        titled = titled || l->text() == QLatin1String("Estilo de chat");
    QVERIFY(titled);
}

void TestSettingsWidgets::chatStyleSliderWritesAvatarScale_data()
{
    // The start is step 8 (100 %) on a scale from step 0 (60 %) to step 20 (160 %). Twelve presses
    // up land exactly on the top; fourteen would reach step 22 and must stop at 20, giving the
    // same 1.6.
    QTest::addColumn<int>("keys"); // presses of Right (positive) or Left (negative) from 100 %
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("label");
    QTest::newRow("one step up") << 1 << 1.05 << "105%";
    QTest::newRow("to the top") << 12 << 1.6 << "160%";
    QTest::newRow("past the top") << 14 << 1.6 << "160%";
    QTest::newRow("to the bottom") << -8 << 0.6 << "60%";
    QTest::newRow("three down") << -3 << 0.85 << "85%";
}

void TestSettingsWidgets::chatStyleSliderWritesAvatarScale()
{
    QFETCH(int, keys);
    QFETCH(double, scale);
    QFETCH(QString, label);
    TestEnv env;
    WidgetApp app(prefsFile(env));
    MessageDisplayNotifier &display = messageDisplayProvider(app.container);
    QVERIFY(loaded([&] { return display.isLoaded(); }));
    ChatStyleSheet sheet(display);
    QCOMPARE(sheet.avatarScaleSlider()->value(), 8);
    for (int i = 0; i < std::abs(keys); ++i)
        QTest::keyClick(sheet.avatarScaleSlider(), keys > 0 ? Qt::Key_Right : Qt::Key_Left);
    // Compared with qFuzzyCompare because multiples of 0.05 have no exact binary form, so a
    // computed scale may differ from the literal in its last bits.
    QVERIFY(qFuzzyCompare(display.state().avatarScale, scale));
    QCOMPARE(sheet.avatarScaleLabel()->text(), label);
    // The store is polled since the write may arrive after the record has changed. The fallback 0
    // is outside the slider's range, so an absent key cannot pass for a written one.
    QTRY_VERIFY(qFuzzyCompare(app.prefs->getDouble(MessageDisplayKeys::avatarScale, 0), scale));
}

void TestSettingsWidgets::chatStyleSwitchesWriteTheirKeys_data()
{
    QTest::addColumn<bool>("animated"); // which switch
    QTest::newRow("Avatares animados") << true;
    QTest::newRow("Avatar en canales") << false;
}

void TestSettingsWidgets::chatStyleSwitchesWriteTheirKeys()
{
    QFETCH(bool, animated);
    TestEnv env;
    WidgetApp app(prefsFile(env));
    MessageDisplayNotifier &display = messageDisplayProvider(app.container);
    QVERIFY(loaded([&] { return display.isLoaded(); }));
    ChatStyleSheet sheet(display);
    QCheckBox *box = animated ? sheet.animatedAvatarsSwitch() : sheet.inlineAvatarSwitch();
    const QString key = animated ? MessageDisplayKeys::animatedAvatars : MessageDisplayKeys::showInlineChannelAvatar;
    // Reads the record's field for the switch under test at the moment of each call, so the same
    // checks serve both rows.
    const auto field = [&] {
        return animated ? display.state().animatedAvatars : display.state().showInlineChannelAvatar;
    };
    QVERIFY(box->isChecked());
    box->click();
    QCOMPARE(field(), false);
    // The fallback is the opposite of the expected value, here and after the second click. A key
    // that was never written would give the fallback and fail.
    QTRY_COMPARE(app.prefs->getBool(key, true), false);
    box->click();
    QCOMPARE(field(), true);
    QTRY_COMPARE(app.prefs->getBool(key, false), true);
    // The other switch is untouched.
    QCOMPARE(animated ? display.state().showInlineChannelAvatar : display.state().animatedAvatars, true);
}

void TestSettingsWidgets::chatStyleSheetOpensAndCloses()
{
    TestEnv env;
    WidgetApp app(prefsFile(env));
    MessageDisplayNotifier &display = messageDisplayProvider(app.container);
    QVERIFY(loaded([&] { return display.isLoaded(); }));
    // The host is 720 px high, and the sheet's fractions are measured against that: 0.5 gives the
    // 360 px panel checked below.
    auto win = window();
    auto *anchor = new QPushButton(QStringLiteral("+"), win.get());
    win->show();
    QVERIFY(QTest::qWaitForWindowExposed(win.get()));
    ChatStyleSheet *content = showChatStyleDialog(anchor, display, true);
    QVERIFY(content);
    auto *sheet = qobject_cast<BottomSheet *>(win->findChild<BottomSheet *>());
    QVERIFY(sheet);
    QCOMPARE(sheet->heightFraction(), 0.5);
    QCOMPARE(sheet->panel()->height(), 360);
    // Heights are held between 0.3 and 0.7 of the window, so 0.95 becomes 0.7 and 0.1 becomes 0.3.
    // The sheet is then put back to 0.5, the start the drag sums rely on.
    sheet->setHeightFraction(0.95);
    QCOMPARE(sheet->heightFraction(), 0.7);
    sheet->setHeightFraction(0.1);
    QCOMPARE(sheet->heightFraction(), 0.3);
    sheet->setHeightFraction(0.5);
    QVERIFY(saveWidgetPng(win.get(), QStringLiteral("settings/chat_style_sheet.png")));
    // Dragging the handle up grows the sheet, never past 0.7 of the window.
    QWidget *handle = content->findChild<QWidget *>(QStringLiteral("dragHandle"));
    QVERIFY(handle);
    const QPoint centre = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, centre);
    // Built by hand so that the event reports the left button as held during the move. Going up 72
    // px is 72 / 720 = 0.1 of the window, which takes the sheet from 0.5 to 0.6.
    QMouseEvent move(QEvent::MouseMove, QPointF(centre) - QPointF(0, 72), handle->mapToGlobal(QPointF(centre) - QPointF(0, 72)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    QVERIFY(qFuzzyCompare(sheet->heightFraction(), 0.6));
    // 600 px is about 0.83 of the window, so the sum is beyond 0.7 whether it is counted from the
    // start of the drag or from the last height. The limit has to hold during the drag, before the
    // button is released.
    QMouseEvent far(QEvent::MouseMove, QPointF(centre) - QPointF(0, 600), handle->mapToGlobal(QPointF(centre) - QPointF(0, 600)),
                    Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &far);
    QCOMPARE(sheet->heightFraction(), 0.7);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, centre);
    // QPointer turns null when the sheet is destroyed, so the wait below checks that Escape
    // deletes the sheet and does not just hide it. It must also finish before the next sheet
    // opens, or findChild could return the old one.
    QPointer<BottomSheet> guard(sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY(!guard);

    // A tap on the shade above the panel closes a new sheet too.
    showChatStyleDialog(anchor, display, true);
    QPointer<BottomSheet> second(win->findChild<BottomSheet *>());
    QVERIFY(second);
    // Even at the greatest height, 0.7 of 720 px, the panel starts 216 px down, so a point 10 px
    // from the top is on the shade.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_VERIFY(!second);
}

void TestSettingsWidgets::privacyScreenShowsTheStoredValues()
{
    TestEnv env;
    const QString file = prefsFile(env, {{PrivacyKeys::hideTyping, QStringLiteral("true")},
                                         {PrivacyKeys::allowWhois, QStringLiteral("false")},
                                         {PrivacyKeys::blockedUsers, QStringLiteral(R"(["pepe","ana"])")}});
    WidgetApp app(file);
    PrivacySettings &privacy = privacySettingsProvider(app.container);
    PrivacySettingsScreen screen(privacy);
    // No event has been processed since the screen was built, so it must still report that it is
    // loading.
    QVERIFY(screen.isLoading());
    QVERIFY(loaded([&] { return !screen.isLoading(); }));
    QCOMPARE(screen.incognitoSwitch()->isChecked(), false);
    QCOMPARE(screen.hideTypingSwitch()->isChecked(), true);
    QCOMPARE(screen.allowWhoisSwitch()->isChecked(), false);
    QCOMPARE(screen.saveHistorySwitch()->isChecked(), true);
    // The names keep the order of the stored array. The card's subtitle counts them, while the
    // empty allowed list gets a sentence in place of a count.
    QCOMPARE(screen.shownBlocked(), (QStringList{"pepe", "ana"}));
    QCOMPARE(screen.blockedCardSubtitle()->text(), QStringLiteral("2 usuarios"));
    QCOMPARE(screen.allowedCardSubtitle()->text(), QStringLiteral("Todos pueden ver tu estado"));
    screen.resize(480, 900);
    // A click anywhere on the card's header opens it.
    QVERIFY(!screen.blockUserButton()->isVisibleTo(&screen));
    QTest::mouseClick(screen.blockedCardSubtitle()->parentWidget(), Qt::LeftButton);
    QVERIFY(screen.blockedCardHeader()->isChecked());
    // The screen itself is never shown here, so isVisible() would be false in any case.
    // isVisibleTo() tells whether the button would appear if the screen did, which is what opening
    // the card changes.
    QVERIFY(screen.blockUserButton()->isVisibleTo(&screen));
    QVERIFY(saveWidgetPng(&screen, QStringLiteral("settings/privacy_screen.png")));
}

void TestSettingsWidgets::privacySwitchesWriteTheirKeys_data()
{
    // `which` is an index into both the list of boxes and the list of getters in the test, so
    // these rows and the two lists must keep the same order.
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("key");
    QTest::newRow("Modo Incógnito") << 0 << PrivacyKeys::incognito;
    QTest::newRow("Ocultar Estado de Presencia") << 1 << PrivacyKeys::hidePresence;
    QTest::newRow("Ocultar Indicador de Escritura") << 2 << PrivacyKeys::hideTyping;
    QTest::newRow("Permitir WHOIS") << 3 << PrivacyKeys::allowWhois;
    QTest::newRow("Guardar Historial") << 4 << PrivacyKeys::saveHistory;
}

void TestSettingsWidgets::privacySwitchesWriteTheirKeys()
{
    QFETCH(int, which);
    QFETCH(QString, key);
    TestEnv env;
    WidgetApp app(prefsFile(env));
    PrivacySettings &privacy = privacySettingsProvider(app.container);
    PrivacySettingsScreen screen(privacy);
    QVERIFY(loaded([&] { return !screen.isLoading(); }));
    const QList<QCheckBox *> boxes{screen.incognitoSwitch(), screen.hidePresenceSwitch(), screen.hideTypingSwitch(),
                                   screen.allowWhoisSwitch(), screen.saveHistorySwitch()};
    const QList<std::function<bool()>> fields{
        [&] { return privacy.incognito(); }, [&] { return privacy.hidePresence(); },
        [&] { return privacy.hideTyping(); }, [&] { return privacy.allowWhois(); },
        [&] { return privacy.saveHistory(); }};
    QCheckBox *box = boxes[which];
    const bool before = box->isChecked();
    QCOMPARE(fields[which](), before);
    box->click();
    // The record is waited for first and then the store. The old value serves as the fallback, so
    // a key that was not written fails the second wait.
    QTRY_COMPARE(fields[which](), !before);
    QTRY_COMPARE(app.prefs->getBool(key, before), !before);
    QCOMPARE(box->isChecked(), !before);
    // Only this switch moved.
    for (int i = 0; i < boxes.size(); ++i) {
        // WHOIS (3) and history (4) start on, the other three off. For `which` = 2 the expected
        // values are off, off, on, on for 0, 1, 3 and 4. History is left out when incognito is
        // clicked, because incognito turns it off as well.
        if (i != which && !(which == 0 && i == 4))
            QCOMPARE(fields[i](), i == 3 || i == 4);
    }
}

void TestSettingsWidgets::privacyIncognitoLocksHistoryAndPresence()
{
    TestEnv env;
    WidgetApp app(prefsFile(env));
    PrivacySettings &privacy = privacySettingsProvider(app.container);
    PrivacySettingsScreen screen(privacy);
    QVERIFY(loaded([&] { return !screen.isLoading(); }));
    QVERIFY(screen.saveHistorySwitch()->isChecked());
    screen.incognitoSwitch()->click();
    QTRY_VERIFY(privacy.incognito());
    // Incognito does more than grey the switch out: history is turned off in the widget and in the
    // store, so the next check finds false although its fallback is true.
    QCOMPARE(screen.saveHistorySwitch()->isChecked(), false);
    QCOMPARE(screen.saveHistorySwitch()->isEnabled(), false);
    QCOMPARE(screen.hidePresenceSwitch()->isEnabled(), false);
    QCOMPARE(app.prefs->getBool(PrivacyKeys::saveHistory, true), false);
    screen.resize(480, 640);
    QVERIFY(saveWidgetPng(&screen, QStringLiteral("settings/privacy_screen_incognito.png")));
    screen.incognitoSwitch()->click();
    QTRY_VERIFY(!privacy.incognito());
    QCOMPARE(screen.saveHistorySwitch()->isEnabled(), true);
    // Leaving incognito unlocks the switch but does not bring back the earlier value. History
    // stays off until the user clicks it again, as the next step does.
    QCOMPARE(screen.saveHistorySwitch()->isChecked(), false);
    screen.saveHistorySwitch()->click();
    QTRY_VERIFY(privacy.saveHistory());
    QCOMPARE(app.prefs->getBool(PrivacyKeys::saveHistory, false), true);
}

void TestSettingsWidgets::privacyBlockAndRemove()
{
    TestEnv env;
    WidgetApp app(prefsFile(env));
    PrivacySettings &privacy = privacySettingsProvider(app.container);
    PrivacySettingsScreen screen(privacy);
    QVERIFY(loaded([&] { return !screen.isLoading(); }));
    screen.blockedCardHeader()->click();
    screen.blockUserButton()->click();
    PrivacyAddUserDialog *dialog = screen.openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Bloquear Usuario"));
    QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Bloquear"));
    QCOMPARE(dialog->field()->placeholderText(), QStringLiteral("ejemplo: usuario123"));
    // Nothing happens with an empty (or blank) field.
    QTest::keyClicks(dialog->field(), QStringLiteral("  "));
    dialog->confirmButton()->click();
    QVERIFY(dialog->isVisible());
    QVERIFY(privacy.blockedUsers().isEmpty());
    // Removes the two blanks typed before, so the name is the only text in the field when it is
    // confirmed.
    dialog->field()->clear();
    QTest::keyClicks(dialog->field(), QStringLiteral("Pepe "));
    QVERIFY(saveWidgetPng(dialog, QStringLiteral("settings/privacy_block_dialog.png")));
    // After confirming, the dialog may be hidden or already deleted. The guard lets the wait
    // accept both without touching a dangling pointer.
    QPointer<PrivacyAddUserDialog> guard(dialog);
    dialog->confirmButton()->click();
    QTRY_VERIFY(!guard || !guard->isVisible());
    // "Pepe " is stored as "pepe": trimmed and in lower case. The lookup ignores case too, so
    // "PEPE" is found further down.
    QCOMPARE(privacy.blockedUsers(), QStringList{"pepe"});
    QCOMPARE(screen.shownBlocked(), QStringList{"pepe"});
    QCOMPARE(app.prefs->getStringList(PrivacyKeys::blockedUsers), QStringList{"pepe"});
    QCOMPARE(screen.blockedCardSubtitle()->text(), QStringLiteral("1 usuarios"));
    QVERIFY(privacy.isBlocked(QStringLiteral("PEPE")));

    // The button is found by list and stored name, so it has to be asked for with the lower-case
    // form.
    QToolButton *remove = screen.removeButtonFor(PrivacyAddUserDialog::Kind::Blocked, QStringLiteral("pepe"));
    QVERIFY(remove);
    QCOMPARE(remove->toolTip(), QStringLiteral("Quitar"));
    remove->click();
    QTRY_VERIFY(screen.shownBlocked().isEmpty());
    QVERIFY(privacy.blockedUsers().isEmpty());
    QCOMPARE(app.prefs->getStringList(PrivacyKeys::blockedUsers), QStringList());
    QCOMPARE(screen.blockedCardSubtitle()->text(), QStringLiteral("0 usuarios"));
}

void TestSettingsWidgets::privacyAllowDialog()
{
    TestEnv env;
    WidgetApp app(prefsFile(env));
    PrivacySettings &privacy = privacySettingsProvider(app.container);
    PrivacySettingsScreen screen(privacy);
    QVERIFY(loaded([&] { return !screen.isLoading(); }));
    screen.allowedCardHeader()->click();
    screen.allowUserButton()->click();
    PrivacyAddUserDialog *dialog = screen.openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Agregar Usuario Permitido"));
    QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Agregar"));
    // Cancel adds nothing.
    QTest::keyClicks(dialog->field(), QStringLiteral("luis"));
    dialog->cancelButton()->click();
    QVERIFY(privacy.allowedUsers().isEmpty());
    screen.allowUserButton()->click();
    // The pointer from the cancelled dialog must not be used again, so the newly opened one is
    // fetched here.
    dialog = screen.openDialog();
    QTest::keyClicks(dialog->field(), QStringLiteral("Amiga"));
    dialog->confirmButton()->click();
    QTRY_COMPARE(screen.shownAllowed(), QStringList{"amiga"});
    QCOMPARE(app.prefs->getStringList(PrivacyKeys::allowedUsers), QStringList{"amiga"});
    QCOMPARE(screen.allowedCardSubtitle()->text(), QStringLiteral("1 usuarios"));
    QVERIFY(screen.removeButtonFor(PrivacyAddUserDialog::Kind::Allowed, QStringLiteral("amiga")));
}

void TestSettingsWidgets::highlightFieldPublishesAndCoalesces()
{
    TestEnv env;
    WidgetApp app(prefsFile(env));
    NotificationSettingsNotifier &n = notificationSettingsProvider(app.container);
    QVERIFY(loaded([&] { return n.isLoaded(); }));
    int writes = 0;
    // Counts the changes of this one key, so writes of other preferences do not disturb the totals
    // below.
    connect(app.prefs, &Preferences::valueChanged, this, [&writes](const QString &key) {
        writes += key == NotificationKeys::customHighlights ? 1 : 0;
    });
    auto win = window(480, 200);
    auto *field = new HighlightWordsField(n, win.get());
    QCOMPARE(field->placeholderText(), QStringLiteral("ejemplo, importante, /deploy\\s+ok/i"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("hola, , /de,ploy/i,  urgente "));
    // The text is split at commas, blank pieces are dropped and the rest trimmed. The comma inside
    // /de,ploy/i belongs to the pattern and does not split it, so five pieces of raw text become
    // three entries.
    QCOMPARE(n.state().customHighlights,
             (QStringList{QStringLiteral("hola"), QStringLiteral("/de,ploy/i"), QStringLiteral("urgente")}));
    // The record has followed the typing, but nothing is stored yet: the write waits on the
    // virtual clock, which has not moved. Advancing it by kCoalesceMs lets all the key presses out
    // as a single write.
    QCOMPARE(writes, 0);
    app.clock->advance(NotificationSettingsNotifier::kCoalesceMs);
    QTRY_COMPARE(writes, 1);
    QCOMPARE(app.prefs->getStringList(NotificationKeys::customHighlights), n.state().customHighlights);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("   "));
    QCOMPARE(n.state().customHighlights, QStringList());
    // Removing the field writes what is pending.
    delete field;
    // The clock was not advanced after the blanks were typed and nothing is waited for, so this
    // second write must have happened during the delete itself.
    QCOMPARE(writes, 2);
    QCOMPARE(app.prefs->getStringList(NotificationKeys::customHighlights), QStringList());
}

void TestSettingsWidgets::highlightFieldShowsStoredWords()
{
    TestEnv env;
    const QString file =
        prefsFile(env, {{NotificationKeys::customHighlights, QStringLiteral(R"(["hola","/a,b/i","adiós"])")}});
    WidgetApp app(file);
    NotificationSettingsNotifier &n = notificationSettingsProvider(app.container);
    HighlightWordsField field(n); // built before the load ends
    QTRY_COMPARE(field.toPlainText(), QStringLiteral("hola, /a,b/i, adiós"));
    // Three entries, not four, since the comma in /a,b/i came through loading and display without
    // splitting the pattern.
    QCOMPARE(n.state().customHighlights.size(), 3);
    // Two lines show without scrolling.
    field.resize(260, field.height());
    field.setPlainText(QStringLiteral("hola, /a,b/i, adiós, importante, urgente, reunión, servidor"));
    QVERIFY(saveWidgetPng(&field, QStringLiteral("settings/highlight_field.png")));
    // A maximum of 0 means the scroll bar has nowhere to go: the wrapped text fits the field's own
    // height at a width of 260 px.
    QCOMPARE(field.verticalScrollBar()->maximum(), 0);
}

void TestSettingsWidgets::awayFieldStoresAndClears()
{
    TestEnv env;
    const QString file = prefsFile(env, {{SmallPreferenceKeys::defaultAwayMessage, QStringLiteral("Comiendo")}});
    WidgetApp app(file);
    DefaultAwayMessageNotifier &away = defaultAwayMessageProvider(app.container);
    SessionSettingsSink &session = sessionSettingsSinkProvider(app.container);
    AwayMessageField *field = awayMessageField(away, nullptr);
    // The field was made without a parent, so the test owns it. Being declared after the app, it
    // is destroyed before the container.
    std::unique_ptr<AwayMessageField> owner(field);
    QTRY_COMPARE(field->toPlainText(), QStringLiteral("Comiendo"));
    QCOMPARE(field->placeholderText(), QStringLiteral("Ej: Estoy ocupado, volveré pronto"));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("  En una "));
    field->insertPlainText(QStringLiteral("reunión ")); // keyClicks types ASCII only
    // The record and the session both get the trimmed text at once, with only the inner blanks
    // kept. The store is polled afterwards because it may lag behind.
    QCOMPARE(away.state(), std::optional<QString>(QStringLiteral("En una reunión")));
    QCOMPARE(session.storedAwayText(), std::optional<QString>(QStringLiteral("En una reunión")));
    QTRY_COMPARE(app.prefs->getString(SmallPreferenceKeys::defaultAwayMessage), QStringLiteral("En una reunión"));
    field->clear();
    QCOMPARE(away.state(), std::optional<QString>());
    QCOMPARE(session.storedAwayText(), std::optional<QString>());
    // Clearing the field removes the key from the store; an empty text left under it would fail
    // this check.
    QTRY_VERIFY(!app.prefs->contains(SmallPreferenceKeys::defaultAwayMessage));
}

void TestSettingsWidgets::fieldsKeepTextTypedBeforeTheLoad_data()
{
    QTest::addColumn<bool>("away"); // which field
    QTest::newRow("highlight words") << false;
    QTest::newRow("away message") << true;
}

void TestSettingsWidgets::fieldsKeepTextTypedBeforeTheLoad()
{
    QFETCH(bool, away);
    TestEnv env;
    const QString file = prefsFile(env, {{NotificationKeys::customHighlights, QStringLiteral(R"(["guardado"])")},
                                         {SmallPreferenceKeys::defaultAwayMessage, QStringLiteral("guardado")}});
    WidgetApp app(file);
    NotificationSettingsNotifier &words = notificationSettingsProvider(app.container);
    DefaultAwayMessageNotifier &message = defaultAwayMessageProvider(app.container);
    const auto isLoaded = [&] { return away ? message.isLoaded() : words.isLoaded(); };
    // The two field types need a common type in the conditional expression, so one side is cast to
    // the QPlainTextEdit base. The checks below use only that base.
    std::unique_ptr<QPlainTextEdit> field(away ? static_cast<QPlainTextEdit *>(awayMessageField(message, nullptr))
                                               : new HighlightWordsField(words));
    // Nothing above may run the event loop. If the load had already ended here, the text would not
    // be typed ahead of it and the test would prove nothing.
    QVERIFY(!isLoaded());
    // Half typed: the record keeps it trimmed, the field as it is.
    field->insertPlainText(QStringLiteral("nuevo, "));
    QVERIFY(loaded(isLoaded));
    // Gives updates that arrive shortly after the load a chance to reach the field before its text
    // is compared.
    QTest::qWait(100);
    // The loaded record does not come over what the user is typing.
    QCOMPARE(field->toPlainText(), QStringLiteral("nuevo, "));
}

void TestSettingsWidgets::fontSizeStepperSteps()
{
    TestEnv env;
    WidgetApp app(prefsFile(env));
    TextScaleLevelNotifier &level = textScaleLevelProvider(app.container);
    QVERIFY(loaded([&] { return level.isLoaded(); }));
    auto win = window(800, 100);
    FontSizeStepper *stepper = fontSizeStepper(level, win.get());
    win->show();
    QCOMPARE(stepper->levelLabel()->text(), QStringLiteral("A"));
    QCOMPARE(stepper->levelLabel()->toolTip(), QStringLiteral("Tamaño de letra: normal"));
    QCOMPARE(stepper->smallerButton()->toolTip(), QStringLiteral("Letra más pequeña"));
    QCOMPARE(stepper->largerButton()->toolTip(), QStringLiteral("Letra más grande"));

    // The level is the index into both lists, from 0 to 3. With no stored value it starts at 1,
    // shown as "A".
    const QStringList labels{"A-", "A", "A+", "A++"};
    const QStringList names{"pequeña", "normal", "grande", "muy grande"};
    // The third click finds the button disabled at level 3. A disabled button ignores click(), so
    // the level and its texts must stay as they are.
    for (int expected : {2, 3, 3}) {
        stepper->largerButton()->click();
        QCOMPARE(level.state(), expected);
        QCOMPARE(stepper->levelLabel()->text(), labels[expected]);
        QCOMPARE(stepper->levelLabel()->toolTip(), QStringLiteral("Tamaño de letra: ") + names[expected]);
    }
    QVERIFY(!stepper->largerButton()->isEnabled());
    // The fallback -1 is not a level. It matters most for the same check after stepping down,
    // where a fallback of 0 would look like the stored smallest level.
    QTRY_COMPARE(app.prefs->getInt(SmallPreferenceKeys::chatFontSize, -1), 3);
    for (int expected : {2, 1, 0}) {
        QVERIFY(stepper->smallerButton()->isEnabled());
        stepper->smallerButton()->click();
        QCOMPARE(level.state(), expected);
    }
    QVERIFY(!stepper->smallerButton()->isEnabled());
    QVERIFY(stepper->largerButton()->isEnabled());
    QTRY_COMPARE(app.prefs->getInt(SmallPreferenceKeys::chatFontSize, -1), 0);
    QVERIFY(saveWidgetPng(stepper, QStringLiteral("settings/font_size_stepper.png")));
}

void TestSettingsWidgets::fontSizeStepperTargets()
{
    TestEnv env;
    WidgetApp app(prefsFile(env));
    TextScaleLevelNotifier &level = textScaleLevelProvider(app.container);
    auto win = window(800, 100);
    FontSizeStepper *stepper = fontSizeStepper(level, win.get());
    win->show();
    QVERIFY(QTest::qWaitForWindowExposed(win.get()));
    // At 800 px wide the stepper uses its compact buttons. After the host shrinks to 500 px they
    // grow to 44 x 48 with larger text, so the switch lies somewhere between the two widths.
    QCOMPARE(stepper->smallerButton()->size(), QSize(28, 32));
    QVERIFY(stepper->smallerButton()->styleSheet().contains(QStringLiteral("font-size: 12px")));
    QVERIFY(stepper->largerButton()->styleSheet().contains(QStringLiteral("font-size: 14px")));
    win->resize(500, 100);
    // The new size is waited for, since it may take further events after the resize. The style
    // sheets are read only once it has arrived.
    QTRY_COMPARE(stepper->smallerButton()->size(), QSize(44, 48));
    QVERIFY(stepper->smallerButton()->styleSheet().contains(QStringLiteral("font-size: 15px")));
    QVERIFY(stepper->largerButton()->styleSheet().contains(QStringLiteral("font-size: 17px")));
}

QTEST_MAIN(TestSettingsWidgets)
#include "test_settings_widgets.moc"
