/*
 * Drives the user-facing screens as real widgets: the robot list with its edit dialog, the role
 * icons, the role emoji dialog and the nick icon picker. Each test builds its own ScreensFixture,
 * so the preferences, notifiers and recorded snack texts start fresh. An action on a screen
 * changes a notifier, and the test then reads that notifier's state, the card count or the last
 * snack. The UserScreensHost callbacks stand between screens, so one dialog can open the picker or
 * ask for confirmation without knowing who answers. Several tests also save a picture of the
 * widget along the way.
 */
#include "users/UserScreens.h"

#include "core/Config.h"
#include "core/Preferences.h"
#include "SpinWait.h"
#include "TestEnv.h"
#include "WidgetSnapshot.h"
#include "UsersTestSupport.h"

#include "emoji/ImageCache.h"
#include "emoji/NetworkImageLoader.h"

#include <QBuffer>
#include <QToolButton>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
struct ScreensFixture {
    // Declaration order matters: prefs needs a path from env, and the notifiers need prefs.
    // Members are destroyed in reverse, so the notifiers go before prefs and prefs goes before
    // env.
    TestEnv env;
    Preferences prefs{env.path(QStringLiteral("prefs.ini"))};
    CustomRobotsNotifier robots{prefs, defaultRobotEntries(Config{}.defaultRobots)};
    UserCustomIconsNotifier icons{prefs};
    RoleIconsNotifier roleIcons{prefs, QStringLiteral("https://emoji.example")};
    QStringList snacks;
    // The reply given to a delete confirmation. True or false is passed on at once, inside the
    // call; an empty value leaves the question unanswered.
    std::optional<bool> deleteAnswer = true;
    UserScreensHost host;
    // Declared last so that it is destroyed first, while the icons notifier and the host it was
    // built from still exist.
    std::unique_ptr<NickIconPickerScreen> picker;

    ScreensFixture()
    {
        host.showSnackBar = [this](const QString &t, int, const QColor &) { snacks.append(t); };
        host.confirmRobotDelete = [this](const QString &, std::function<void(bool)> answer) {
            if (deleteAnswer)
                answer(*deleteAnswer);
        };
        // The picker is created within this call, so a test can use f.picker as soon as the asking
        // dialog returns. The callback is connected before show(), and opening a second picker
        // destroys the first.
        host.openNickIconPicker = [this](const QString &nick, std::function<void(std::optional<QString>)> done) {
            picker = std::make_unique<NickIconPickerScreen>(icons, host, nick);
            QObject::connect(picker.get(), &NickIconPickerScreen::finished, done);
            picker->show();
        };
        // The robot list arrives asynchronously. Waiting here lets the tests count cards and read
        // the last entry straight away.
        spinUntil([this] { return robots.isLoaded(); });
    }
};
} // namespace

class TestUserScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addEditAndDeleteRobots()
    {
        ScreensFixture f;
        RobotManagementScreen screen(f.robots, f.host, Config{}.robotHostLabel);
        screen.resize(480, 720);
        screen.show();
        QCOMPARE(screen.cardCount(), 16);
        QVERIFY(saveWidgetPng(&screen, QStringLiteral("users/robot_management.png")));

        RobotEditDialog *add = screen.openAddDialog();
        QVERIFY(saveWidgetPng(add, QStringLiteral("users/robot_add_dialog.png")));
        // Three spaces count as an empty nick, so save() must refuse them.
        add->nickField()->setText(QStringLiteral("   "));
        add->save();
        QVERIFY(add->isVisible());   // an empty nick keeps the dialog open
        add->nickField()->setText(QStringLiteral("RadioPop"));
        add->hostField()->setText(QStringLiteral("radio.example"));
        // The nick is typed before this call because the picker stores the icon under the nick it
        // receives.
        add->pickIcon();
        QVERIFY(f.picker);
        f.picker->select(QStringLiteral("📻"));
        f.picker->save();
        QCOMPARE(add->icon(), QStringLiteral("📻"));
        // The icon was stored for "RadioPop" and is found as "radiopop", so the lookup ignores
        // letter case.
        QCOMPARE(f.icons.iconFor(QStringLiteral("radiopop")), QStringLiteral("📻"));
        add->save();
        QCOMPARE(f.snacks.last(), QStringLiteral("Robot \"RadioPop\" añadido"));
        QCOMPARE(f.robots.state().last(), (RobotEntry{QStringLiteral("RadioPop"), QStringLiteral("📻"), QStringLiteral("radio.example")}));
        // The open screen follows the notifier: 16 default robots plus the new one make 17 cards,
        // with no reload asked for.
        QCOMPARE(screen.cardCount(), 17);

        RobotEditDialog *edit = screen.openEditDialog(f.robots.state().last());
        QCOMPARE(edit->windowTitle(), QStringLiteral("Editar Robot: RadioPop"));
        edit->nickField()->setText(QStringLiteral("RadioRock"));
        // A cleared host field must be stored as no value at all, not as an empty string; the
        // check on host below relies on that difference.
        edit->hostField()->clear();
        edit->save();
        QCOMPARE(f.robots.state().last().nick, QStringLiteral("RadioRock"));
        QVERIFY(!f.robots.state().last().host);
        QCOMPARE(f.snacks.last(), QStringLiteral("Robot \"RadioRock\" actualizado"));

        // A refusal leaves all 17 cards. With a yes, "radiorock" removes "RadioRock", and the
        // snack repeats the spelling passed to askDelete() rather than the stored one.
        f.deleteAnswer = false;
        screen.askDelete(QStringLiteral("radiorock"));
        QCOMPARE(screen.cardCount(), 17);
        f.deleteAnswer = true;
        screen.askDelete(QStringLiteral("radiorock"));
        QCOMPARE(screen.cardCount(), 16);
        QCOMPARE(f.snacks.last(), QStringLiteral("Robot \"radiorock\" eliminado"));

        // Confirmed after the screen was closed: nothing goes.
        screen.hide();
        // deleteAnswer is still true here, so the answer is yes and only the hidden screen keeps
        // ChanServ in the list.
        screen.askDelete(QStringLiteral("ChanServ"));
        QCOMPARE(f.robots.state().size(), 16);
    }

    void emptyListShowsTheEmptyState()
    {
        ScreensFixture f;
        RobotManagementScreen screen(f.robots, f.host, Config{}.robotHostLabel);
        screen.resize(420, 480);
        for (const RobotEntry &e : f.robots.state())
            f.robots.removeRobot(e.nick);
        QCOMPARE(screen.cardCount(), 0);
        QVERIFY(saveWidgetPng(&screen, QStringLiteral("users/robot_management_empty.png")));
        const auto labels = screen.findChildren<QLabel *>();
        // isVisibleTo() asks whether the label would show once its window does, so the check does
        // not depend on the window being on screen.
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
            return l->isVisibleTo(l->window()) && l->text() == QStringLiteral("No hay robots configurados");
        }));
    }

    void roleEmojiDialogTakesHexCodesOnly()
    {
        ScreensFixture f;
        RoleIconsScreen screen(f.roleIcons, f.host, QStringLiteral("https://emoji.example"));
        screen.resize(420, 640);
        QVERIFY(saveWidgetPng(&screen, QStringLiteral("users/role_icons.png")));
        RoleEmojiDialog *d = screen.openRoleDialog(0);
        // The "g" is not a hexadecimal digit, so the code is rejected: the dialog stays open and
        // the error label is filled.
        d->codeField()->setText(QStringLiteral("1f4g1"));
        d->submitCode();
        QVERIFY(d->isVisible());
        QCOMPARE(d->errorLabel()->text(), QStringLiteral("Código no válido (ej: 1f451)"));
        QVERIFY(saveWidgetPng(d, QStringLiteral("users/role_emoji_dialog.png")));
        // The "U+" prefix is dropped and the rest lowered, so "U+1F451" becomes the file name
        // 1f451.png under the host given to the screen.
        d->codeField()->setText(QStringLiteral("U+1F451"));
        d->submitCode();
        QCOMPARE(f.roleIcons.state().owner,
                 QStringLiteral("https://emoji.example/joypixels/assets/9.0/png/unicode/64/1f451.png"));
        // Index 5 is the robot role. choose() takes a cell of the grid instead of a typed code,
        // and cell 4 leads to 1f916.png.
        RoleEmojiDialog *robot = screen.openRoleDialog(5);
        robot->choose(4);
        QCOMPARE(f.roleIcons.state().robot,
                 QStringLiteral("https://emoji.example/joypixels/assets/9.0/png/unicode/64/1f916.png"));
        // The admin role was not edited, so it keeps its default emoji while owner and robot hold
        // picture addresses.
        QCOMPARE(f.roleIcons.state().admin, QStringLiteral("🛡️"));
        screen.saveAndClose();
        QCOMPARE(f.snacks.last(), QStringLiteral("Emoticonos guardados correctamente"));
    }

    void rolePicturesLoadFromTheEmojiHost()
    {
        ScreensFixture f;
        FakeHttpServer web;
        QVERIFY(listenTrusted(web));
        QImage crown(64, 64, QImage::Format_ARGB32);
        crown.fill(Qt::yellow);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        crown.save(&buffer, "PNG");
        // Only the crown has a route. Its cell must get an icon, while the star's request finds no
        // picture and its cell must show the warning sign.
        web.route("GET", QStringLiteral("/joypixels/assets/9.0/png/unicode/64/1f451.png"),
                  FakeHttpServer::Response{.body = png, .contentType = "image/png"});
        ImageCache cache;
        NetworkImageLoader::Options o;
        // The loader is allowed the same origin that the dialog receives below; the two must agree
        // for the crown to load.
        o.allowedBases = {originOf(web)};
        o.caFile = web.caFile();
        NetworkImageLoader loader(o, cache);
        RoleEmojiDialog d(QStringLiteral("Dueño"), QString(), originOf(web), &loader);
        const auto cells = d.findChildren<QToolButton *>();
        // Matches the end of the text because a failed cell gets a warning sign in front of its
        // name.
        auto cellNamed = [&](const QString &name) {
            for (QToolButton *b : cells)
                if (b->text().endsWith(name))
                    return b;
            // The cast gives both return statements the same type, which the deduced return type
            // of the lambda requires.
            return static_cast<QToolButton *>(nullptr);
        };
        QVERIFY(spinUntil([&] { return !cellNamed(QStringLiteral("Corona"))->icon().isNull(); }));
        QVERIFY(spinUntil([&] { return cellNamed(QStringLiteral("Estrella"))->text().startsWith(QStringLiteral("⚠")); }));
    }

    void nickIconPicker()
    {
        ScreensFixture f;
        // Stored for "Ana" and opened for "ANA": the picker must start with the stored icon
        // selected.
        f.icons.setUserCustomIcon(QStringLiteral("Ana"), QStringLiteral("🐱"));
        NickIconPickerScreen picker(f.icons, f.host, QStringLiteral("ANA"));
        picker.resize(420, 640);
        QCOMPARE(picker.selection(), QStringLiteral("🐱"));
        QVERIFY(saveWidgetPng(&picker, QStringLiteral("users/nick_icon_picker.png")));
        // Removal takes effect without save(): the selection empties, the save button is disabled
        // and the snack names the nick as the picker received it.
        picker.removeCustomIcon();
        QVERIFY(!picker.selection());
        QVERIFY(!picker.saveButton()->isEnabled());
        QCOMPARE(f.snacks.last(), QStringLiteral("Icono personalizado eliminado para ANA"));
        // A starting value that is neither empty nor the expected icon, so the comparison passes
        // only if finished was emitted with the selection.
        std::optional<QString> result = QStringLiteral("unset");
        QObject::connect(&picker, &NickIconPickerScreen::finished, [&](std::optional<QString> r) { result = r; });
        picker.select(QStringLiteral("asset:assets/avatars/avatar_llorando.png"));
        picker.save();
        QCOMPARE(result, QStringLiteral("asset:assets/avatars/avatar_llorando.png"));
        QCOMPARE(f.icons.iconFor(QStringLiteral("ana")), QStringLiteral("asset:assets/avatars/avatar_llorando.png"));

        NickIconPickerScreen empty(f.icons, f.host, QString());
        empty.show();
        empty.close();   // left without "Guardar": nothing
    }
};

// Widgets need a full application object, which this macro creates.
QTEST_MAIN(TestUserScreens)
#include "test_user_screens.moc"
