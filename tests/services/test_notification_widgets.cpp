// The notification widgets offscreen: the conversation sheet, the sound and
// notification page, the mute-privates tile, the call invitation prompt and
// the screen-reader announcements.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "services/notifications/CallInvitationPrompt.h"
#include "services/notifications/ConversationNotificationSheet.h"
#include "services/notifications/MutePrivatesTile.h"
#include "services/notifications/NotificationSeams.h"
#include "services/notifications/NotificationsInstall.h"
#include "settings/HighlightWordsField.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/SmallPreferences.h"
#include "settings/ThemePalette.h"
#include "settings/ThemeToolkit.h"
#include "services/notifications/SoundNotificationPage.h"

#include "TestEnv.h"
#include "WidgetSnapshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

const QString kOwn = QStringLiteral("yo");

// Real settings over a temporary file, with the tools replaced by recorders. Sheets made here
// refer to the rig's settings and tools, so the rig has to outlive them.
struct Rig {
    explicit Rig(const QVariantMap &stored = {})
    {
        const QString file = env.path(QStringLiteral("prefs.ini"));
        {
            // The inner scope matters: QSettings writes to disk at the latest when it is
            // destroyed, and that has to happen before Preferences reads the same file.
            QSettings s(file, QSettings::IniFormat);
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                s.setValue(it.key(), it.value());
        }
        container.set<Preferences>("preferences", std::make_unique<Preferences>(file));
        container.set<Clock>("clock", std::make_unique<VirtualClock>());
        // Owned by the container; the pointer is kept to check what the mute-privates tile passes
        // on.
        sink = &container.set<SessionSettingsSink>("sessionSettingsSink", std::make_unique<SessionSettingsSink>());
        // The preferences and the clock are stored before the first use of settings(), since the
        // notifier obtained from the container is built on them.
        QCoro::waitFor(settings().ensureLoaded());
        // Each tool notes its name and the conversation it was given, so a test can tell both that
        // a row ran and for whom.
        tools.openChannelInsights = [this](QWidget *, const QString &c) { ran << QStringLiteral("insights ") + c; };
        tools.openModerationTemplates = [this](QWidget *, const QString &c) { ran << QStringLiteral("templates ") + c; };
        tools.isArchived = [](const QString &) { return false; };
        tools.archivePrivateConversation = [this](QWidget *, const QString &n) { ran << QStringLiteral("archive ") + n; };
        tools.showRecoverNickDialog = [this](QWidget *) { ran << QStringLiteral("recover"); };
    }
    NotificationSettingsNotifier &settings() { return notificationSettingsProvider(container); }
    std::unique_ptr<ConversationNotificationSheet> sheet(const QString &name, bool isPrivate)
    {
        // Closing is only counted and the sheet stays alive, so a test can go on clicking after a
        // choice that would normally dismiss it.
        return std::make_unique<ConversationNotificationSheet>(settings(), tools, name, isPrivate, [this] { ++closes; });
    }

    TestEnv env;
    AppContainer container;
    SessionSettingsSink *sink = nullptr;
    ConversationTools tools;
    QStringList ran;
    int closes = 0;
};

// A test decides whether a screen reader is running; with none, the code under test has to stay
// silent by itself, because announce() here records whatever it gets.
class FakeAnnouncer final : public ScreenReaderAnnouncer
{
public:
    bool active = true;
    QStringList said;
    bool screenReaderActive() const override { return active; }
    void announce(const QString &text) override { said << text; }
};

// Keeps every request as a record with an equality operator, so whole lists can be compared and a
// swapped voice and microphone would show.
class RecordingCalls final : public CallInvitationHandler
{
public:
    struct Join {
        QString room;
        bool voice;
        bool microphone;
        bool operator==(const Join &) const = default;
    };
    QList<Join> joins;
    void joinRoom(const QString &room, bool voice, bool microphone) override { joins.append({room, voice, microphone}); }
};

void useTheme(bool dark)
{
    // The result is dereferenced without a check, so only names of built-in themes may be used
    // here.
    const AppTheme theme = *findBuiltInTheme(dark ? ThemeNames::oscuro : ThemeNames::claro);
    // The theme applies to the whole application, so a test that changes it affects those that run
    // later until it is set back.
    applyToolkitTheme(chooseToolkitTheme(theme, true).light);
}

// Leaves time and id at their defaults, since the announcements tested here depend on sender,
// conversation, text and the system flag.
ChatMessage line(const QString &nick, const QString &channel, const QString &text, bool system = false)
{
    ChatMessage m;
    m.nick = nick;
    m.channel = channel;
    m.message = text;
    m.isSystem = system;
    return m;
}

} // namespace

class TestNotificationWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useTheme(false); }

    void sheetShowsMentionsOnlyByDefaultAndSharesLevelsAcrossCase()
    {
        Rig rig;
        auto upper = rig.sheet(QStringLiteral("#Canal"), false);
        // Button 0 stands for all messages, 1 for mentions only and 2 for muted. With nothing
        // stored for the channel the middle one is checked.
        QVERIFY(upper->levelButton(1)->isChecked());
        QCOMPARE(upper->levelButton(0)->text(), QStringLiteral("Todos los mensajes"));
        upper->levelButton(0)->click();
        QCOMPARE(rig.closes, 1);
        // Chosen under "#Canal" and read under "#canal": levels are kept by the lower-case name,
        // so the second sheet shows the same choice.
        QCOMPARE(rig.settings().state().levelFor(QStringLiteral("#canal")), NotificationLevel::allMessages);
        auto lower = rig.sheet(QStringLiteral("#canal"), false);
        QVERIFY(lower->levelButton(0)->isChecked());
        // The level already chosen is stored again and closes the sheet.
        lower->levelButton(0)->click();
        QCOMPARE(rig.closes, 2);
        // Choosing the current level again must not work like a toggle that removes the entry.
        QVERIFY(rig.settings().state().channelLevels.contains(QStringLiteral("#canal")));
    }

    void sheetSwitchesShowAndSetTheCurrentValue()
    {
        Rig rig;
        auto sheet = rig.sheet(QStringLiteral("#x"), false);
        QCheckBox *dnd = sheet->doNotDisturbSwitch();
        QVERIFY(!dnd->isChecked());
        dnd->click();
        QVERIFY(rig.settings().state().doNotDisturb);
        dnd->click();
        QVERIFY(!rig.settings().state().doNotDisturb);
        QVERIFY(!dnd->isChecked());
        // A change made elsewhere redraws every switch.
        rig.settings().setDoNotDisturb(true);
        // Both changes go past the sheet, straight to the settings, so its switches can only be
        // right if they listen for changes.
        rig.settings().toggleSoundPrivates();
        QVERIFY(dnd->isChecked());
        QCOMPARE(sheet->soundPrivatesSwitch()->isChecked(), rig.settings().state().soundPrivates);
        sheet->soundMentionsSwitch()->click();
        QCOMPARE(sheet->soundMentionsSwitch()->isChecked(), rig.settings().state().soundMentions);
        // Compared with a fixed value as well, since the check above would also pass if the click
        // had changed neither side.
        QVERIFY(rig.settings().state().soundMentions);
        // Emits the combo box's signal directly, as if the user had picked the third entry, so the
        // test needs no open popup. The line of text is then redrawn from the stored setting.
        sheet->mentionSoundChoice()->activated(2);
        QCOMPARE(rig.settings().state().mentionSound, MentionSound::systemClick);
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("mentionSoundLine"))->text(), QStringLiteral("Click del sistema"));
    }

    void sheetRows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("ran");
        QTest::newRow("channel") << "#x" << false << QStringList{"insightsRow", "templatesRow"}
                                 << QStringList{"insights #x", "templates #x"};
        QTest::newRow("private") << "ana" << true << QStringList{"archiveRow"} << QStringList{"archive ana"};
        // The nick service gets an extra row for recovering the nick, which takes no conversation
        // name. The next row shows that a nick merely starting with the same letters does not get
        // it.
        QTest::newRow("nick service") << "nick" << true << QStringList{"archiveRow", "recoverNickRow"}
                                      << QStringList{"archive nick", "recover"};
        QTest::newRow("nick2") << "nick2" << true << QStringList{"archiveRow"} << QStringList{"archive nick2"};
    }

    void sheetRows()
    {
        QFETCH(QString, name);
        QFETCH(bool, isPrivate);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, ran);
        Rig rig;
        auto sheet = rig.sheet(name, isPrivate);
        QStringList present;
        // The names are tried in a fixed order, so the rows found and the actions run can be
        // compared as lists. Rows that do not belong to the conversation must be missing, not just
        // hidden.
        for (const char *row : {"insightsRow", "templatesRow", "archiveRow", "recoverNickRow"})
            if (auto *button = sheet->findChild<QPushButton *>(QString::fromLatin1(row))) {
                present << QString::fromLatin1(row);
                button->click();
            }
        QCOMPARE(present, rows);
        QCOMPARE(rig.ran, ran);
        // Each row closes the sheet once, whatever tool it opens.
        QCOMPARE(rig.closes, rows.size());
    }

    void pageRowsActOnTheRecord()
    {
        Rig rig;
        // Flipped before the page exists, so the page has to draw the stored value and not a
        // default.
        rig.settings().toggleSystemNotifications();
        SoundNotificationPage page(rig.settings());
        QVERIFY(!page.systemNotificationsSwitch()->isChecked());
        // The permission answers false on the desktop: the switch flips all the same.
        QVERIFY(!SoundNotificationPage::requestNotificationPermission());
        page.systemNotificationsSwitch()->click();
        QVERIFY(rig.settings().state().systemNotifications);
        QVERIFY(page.systemNotificationsSwitch()->isChecked());
        // Pairs a switch with the field it must control, through a pointer to member, so one loop
        // covers all of them and a switch wired to the wrong field fails.
        struct Row {
            QCheckBox *box;
            bool NotificationSettings::*field;
        };
        for (const Row &row : {Row{page.soundPrivatesSwitch(), &NotificationSettings::soundPrivates},
                               Row{page.soundMentionsSwitch(), &NotificationSettings::soundMentions},
                               Row{page.joinPartSwitch(), &NotificationSettings::soundJoinPart},
                               Row{page.connectionMusicSwitch(), &NotificationSettings::connectionMusic},
                               Row{page.doNotDisturbSwitch(), &NotificationSettings::doNotDisturb}}) {
            // Read afresh for each row, so the test does not depend on the default of any setting:
            // it expects the opposite after the click.
            const bool before = rig.settings().state().*row.field;
            QCOMPARE(row.box->isChecked(), before);
            row.box->click();
            QCOMPARE(rig.settings().state().*row.field, !before);
            QCOMPARE(row.box->isChecked(), !before);
        }
        // Typing alone stores the words, with no confirming step. The text is split at the comma
        // and trimmed, and the pattern keeps its slashes and flag.
        page.highlightWords()->setPlainText(QStringLiteral("deploy, /ok+/i"));
        QCOMPARE(rig.settings().state().customHighlights, (QStringList{QStringLiteral("deploy"), QStringLiteral("/ok+/i")}));
    }

    void tileFollowsTheStoredFlagAndToggles()
    {
        // The flag is in the file before anything is built, as it would be after a restart.
        Rig rig({{SmallPreferenceKeys::ignoreAllPrivates, true}});
        // Built without a parent, so the test owns the tile and deletes it through the pointer.
        std::unique_ptr<QWidget> tile(buildMutePrivatesTile(rig.container, nullptr));
        auto *button = qobject_cast<MutePrivatesTile *>(tile.get());
        QVERIFY(button);
        // The stored flag may arrive after the tile is built, so the text is waited for. Once it
        // shows ON, the session must have been told as well, without a click.
        QTRY_COMPARE(button->text(), QStringLiteral("ON"));
        QVERIFY(rig.sink->ignoreAllPrivates());
        QCOMPARE(button->toolTip(),
                 QStringLiteral("Silencio de privados activado: toca para volver a recibir mensajes privados"));
        // From here the change is expected at once: text, tooltip and session are checked without
        // waiting.
        button->click();
        QCOMPARE(button->text(), QStringLiteral("OFF"));
        QCOMPARE(button->toolTip(), QStringLiteral("Silenciar todos los mensajes privados"));
        QVERIFY(!rig.sink->ignoreAllPrivates());
    }

    void invitationPromptAsksFirst()
    {
        RecordingCalls calls;
        int closes = 0;
        const CallInvitation audio{QStringLiteral("ana"), QStringLiteral("https://web.example/#/video?room=sala9"), true};
        CallInvitationPrompt prompt(audio, calls, [&] { ++closes; });
        QCOMPARE(prompt.findChild<QLabel *>(QStringLiteral("invitationQuestion"))->text(),
                 QStringLiteral("ana te invita a una audiollamada"));
        // Declining closes the prompt without joining. The close callback only counts, so the same
        // prompt can be accepted next and the total becomes 2.
        prompt.notNowButton()->click();
        QVERIFY(calls.joins.isEmpty());
        prompt.joinButton()->click();
        // The room "sala9" is read from the link and the voice flag comes from the invitation. The
        // microphone is off even for an audio call.
        QCOMPARE(calls.joins, (QList<RecordingCalls::Join>{{QStringLiteral("sala9"), true, false}}));
        QCOMPARE(closes, 2);
        const CallInvitation video{QStringLiteral("bob"), QStringLiteral("https://x/#/video?room=a"), false};
        QCOMPARE(CallInvitationPrompt::questionFor(video), QStringLiteral("bob te invita a una videollamada"));
    }

    void announcements_data()
    {
        QTest::addColumn<ChatMessage>("message");
        QTest::addColumn<bool>("reader");
        QTest::addColumn<QString>("said");
        // The text holds the highlight word and not the own nick, so a highlight counts as a
        // mention. Formatting characters are removed before the text is spoken.
        QTest::newRow("mention") << line("ana", "#x", "\x02hola\x02") << true << "ana te menciona en #x: hola";
        QTest::newRow("plain channel line") << line("ana", "#x", "buenas") << true << "";
        // The text contains the highlight word too, but a private message is announced as private
        // and not as a mention.
        QTest::newRow("private") << line("ana", "ana", "hola") << true << "Privado de ana: hola";
        QTest::newRow("system line") << line("System", "ana", "hola", true) << true << "";
        // Our own lines are recognised whatever their case and are not read back to us.
        QTest::newRow("own line") << line("YO", "ana", "hola") << true << "";
        QTest::newRow("no screen reader") << line("ana", "ana", "hola") << false << "";
    }

    void announcements()
    {
        QFETCH(ChatMessage, message);
        QFETCH(bool, reader);
        QFETCH(QString, said);
        FakeAnnouncer announcer;
        announcer.active = reader;
        const QStringList words{QStringLiteral("hola")};
        // An earlier line makes the list two long against a previous length of 1, so exactly the
        // last message is new. The earlier one must never be spoken.
        QList<ChatMessage> list{line("bea", "#y", "antes")};
        list.append(message);
        announceMentionOrPrivate(1, list, announcer, kOwn, words);
        QCOMPARE(announcer.said, said.isEmpty() ? QStringList() : QStringList{said});
        // A list that did not grow, or no list before, says nothing.
        announceMentionOrPrivate(2, list, announcer, kOwn, words);
        announceMentionOrPrivate(std::nullopt, list, announcer, kOwn, words);
        QCOMPARE(announcer.said.size(), said.isEmpty() ? 0 : 1);
    }

    void theLabelAnnouncerRenamesItsHiddenLabel()
    {
        QWidget view;
        LabelScreenReaderAnnouncer announcer(&view);
        QLabel *label = view.findChild<QLabel *>(QStringLiteral("screenReaderAnnouncement"));
        // The hidden label is found by its object name below the view and must be the very one the
        // announcer reports.
        QVERIFY(label && label == announcer.label());
        announcer.announce(QStringLiteral("Privado de ana: hola"));
        QCOMPARE(label->accessibleName(), QStringLiteral("Privado de ana: hola"));
        // Text made only of spaces is ignored, so the last announcement stays in place and is not
        // replaced by an empty one.
        announcer.announce(QStringLiteral("   "));
        QCOMPARE(label->accessibleName(), QStringLiteral("Privado de ana: hola"));
    }

    void snapshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void snapshots()
    {
        QFETCH(bool, dark);
        useTheme(dark);
        const QString suffix = dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png");
        // A fresh rig with nothing stored for each theme, so the tile starts off and the pictures
        // do not depend on earlier tests.
        Rig rig;
        SoundNotificationPage page(rig.settings());
        page.resize(520, 760);
        QVERIFY(saveWidgetPng(&page, QStringLiteral("notifications/page") + suffix));
        auto sheet = rig.sheet(QStringLiteral("#canal"), false);
        // The width is fixed and the height comes from the content, so the picture holds all the
        // rows without empty space below.
        sheet->resize(420, sheet->sizeHint().height());
        QVERIFY(saveWidgetPng(sheet.get(), QStringLiteral("notifications/sheet_channel") + suffix));
        // This name brings in the row for recovering the nick, so the picture shows the longest
        // private sheet.
        auto privateSheet = rig.sheet(QStringLiteral("nick"), true);
        privateSheet->resize(420, privateSheet->sizeHint().height());
        QVERIFY(saveWidgetPng(privateSheet.get(), QStringLiteral("notifications/sheet_private") + suffix));
        // The tile sits on the sidebar's header colour.
        QWidget header;
        header.setStyleSheet(QStringLiteral("background: #37474F;"));
        auto *layout = new QHBoxLayout(&header);
        // Here the header is the parent and deletes the tile, unlike in the test above where the
        // caller owns it.
        QWidget *tile = buildMutePrivatesTile(rig.container, &header);
        layout->addWidget(new QLabel(QStringLiteral("MENSAJES PRIVADOS"), &header));
        layout->addStretch(1);
        layout->addWidget(tile);
        header.resize(260, 34);
        QVERIFY(saveWidgetPng(&header, QStringLiteral("notifications/tile_off") + suffix));
        // The builder returns a plain QWidget pointer, so a cast is needed to reach click(). The
        // click turns the tile on for the second picture.
        static_cast<QAbstractButton *>(tile)->click();
        QVERIFY(saveWidgetPng(&header, QStringLiteral("notifications/tile_on") + suffix));
        // Back to the light theme set in initTestCase(), because the theme is shared by the whole
        // application.
        useTheme(false);
    }
};

// Widgets need a QApplication, which this macro creates; the guiless variant would not be enough
// here.
QTEST_MAIN(TestNotificationWidgets)
#include "test_notification_widgets.moc"
