/*
 * Supplies the targets the settings hub and the advanced menu open, with fallbacks for parts that
 * have no screen of their own here. Two provider functions put a struct of callables in the
 * container and hand back a reference to it, so a caller can reach or reassign an entry. The
 * fallbacks either build a page with a short note or show a toast through showNotYetAvailable,
 * which also logs and records the request. The avatars entry and the robot entry build working
 * widgets instead. Page bodies share settingsScrollBody, which sets up the scroll area and gives
 * back the column to fill.
 */
#include "settings/pages/SettingsSeams.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/Log.h"
#include "core/StandIn.h"
#include "core/ui/OverlayHost.h"
#include "settings/AwayMessageField.h"
#include "settings/PrivacySettings.h"
#include "settings/PrivacySettingsScreen.h"
#include "settings/SessionSettings.h"
#include "settings/pages/SettingsPages.h"
#include "settings/pages/SettingsRows.h"
#include "settings/pages/SettingsScreen.h"
#include "users/UserScreens.h"
#include "users/UsersServices.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString kTag = QStringLiteral("SettingsScreen");
const QString kNotYet = QStringLiteral("Función no disponible todavía");

// The users screens' snack bars over the window that shows them.
UserScreensHost usersHost(QWidget *where)
{
    UserScreensHost host;
    // The callback can outlive the widget it was made for, so it holds a QPointer and shows
    // nothing once that widget is gone or has no overlay.
    QPointer<QWidget> target(where);
    host.showSnackBar = [target](const QString &text, int ms, const QColor &colour) {
        if (target)
            if (OverlayHost *overlay = OverlayHost::of(target))
                overlay->showSnackBar(text, SnackBar::Kind::Info, ms, colour);
    };
    return host;
}

// A page that says the part is not in this build yet.
QWidget *notYetPage(const QString &what)
{
    // The body is created without a parent, so whoever receives it has to place it in a widget
    // tree or delete it.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(settingsNote(kNotYet + QStringLiteral(": ") + what, body, 14, true));
    column->addStretch(1);
    return body;
}

// "Avatares y Estado" until the avatar pages land: the role icons and the
// away-message field.
QWidget *avatarsAndStatusStandIn(AppContainer &container, QWidget *page)
{
    auto *body = new QWidget;
    QVBoxLayout *column = nullptr;
    // Fills `column` with the layout inside the scroll area. Rows go there, because the layout of
    // `body` itself holds just the scroll area.
    settingsScrollBody(body, &column);
    auto *icons = new SettingsSectionRow(QStringLiteral("😀"), QStringLiteral("Configurar Emoticonos"),
                                         QStringLiteral("Iconos de rol junto a los nicks"), nullptr, body);
    QPointer<QWidget> from(page);
    // With `body` as the context object the connection ends when the body is destroyed. The
    // container is captured by reference and has to outlive it.
    QObject::connect(icons, &ClickableFrame::clicked, body, [&container, from] {
        auto *screen = new RoleIconsScreen(roleIconsProvider(container), usersHost(from),
                                           configProvider(container).emojiImageBase);
        // The hub is looked up at click time, from the top-level window down, because this
        // function is given the page and not the hub. Without a page or a hub nothing can adopt
        // the new screen, which has no parent yet, so it is deleted here.
        auto *hub = from ? from->window()->findChild<SettingsScreen *>() : nullptr;
        if (!hub) {
            delete screen;
            return;
        }
        // This `page` is the newly pushed one and hides the function's parameter of the same name.
        // Closing the role icons therefore pops that page and leaves the avatars page under it in
        // place.
        SettingsSectionPage *page = hub->pushScreen(QStringLiteral("Configurar Emoticonos"), QStringLiteral("😀"), screen);
        // Its own "Guardar" closes it.
        QObject::connect(screen, &RoleIconsScreen::closed, page, [page] { leaveSettingsPage(page); });
    });
    column->addWidget(icons);
    column->addSpacing(16);
    column->addWidget(settingsHeading(QStringLiteral("Mensaje de ausencia"), body));
    column->addWidget(awayMessageField(defaultAwayMessageProvider(container), body));
    column->addStretch(1);
    return body;
}
} // namespace

// The log entry and the noteReached call come first and do not depend on `where`. With a null
// widget, or one without an overlay host, the request is still recorded and just the toast is left
// out.
void showNotYetAvailable(QWidget *where, const QString &what)
{
    Log::info(kTag, QStringLiteral("Sin implementar todavía: ") + what);
    standins::noteReached(what);
    if (OverlayHost *host = where ? OverlayHost::of(where) : nullptr)
        host->showTopToastText(kNotYet);
}

SettingsHubSeams &settingsHubSeamsProvider(AppContainer &container)
{
    return container.provide<SettingsHubSeams>("settingsHubSeams", [] {
        auto seams = std::make_unique<SettingsHubSeams>();
        // Assigned directly, without the standIn wrapper and its seam name, as is the robot entry
        // below. The wrapped entries lead to a note or a toast.
        seams->avatarsAndStatusPage = avatarsAndStatusStandIn;
        using Builder = QWidget *(AppContainer &, QWidget *);
        seams->soundNotificationPage = standIn<Builder>("SettingsHubSeams.soundNotificationPage", [](AppContainer &, QWidget *) {
            return notYetPage(QStringLiteral("Sonidos y Notificaciones"));
        });
        seams->contactBookScreen = standIn<Builder>("SettingsHubSeams.contactBookScreen", [](AppContainer &, QWidget *) {
            return notYetPage(QStringLiteral("Libreta social"));
        });
        seams->seasonScreen = standIn<Builder>("SettingsHubSeams.seasonScreen", [](AppContainer &, QWidget *) {
            return notYetPage(QStringLiteral("Temporada y logros"));
        });
        seams->robotManagementScreen = [](AppContainer &c, QWidget *from) -> QWidget * {
            return new RobotManagementScreen(customRobotsProvider(c), usersHost(from),
                                             configProvider(c).robotHostLabel);
        };
        seams->showShareAppDialog = standIn<void(AppContainer &, QWidget *)>(
            "SettingsHubSeams.showShareAppDialog",
            [](AppContainer &, QWidget *from) { showNotYetAvailable(from, QStringLiteral("Compartir app")); });
        return seams;
    });
}

AdvancedSettingsActions &advancedSettingsActionsProvider(AppContainer &container)
{
    return container.provide<AdvancedSettingsActions>("advancedSettingsActions", [] {
        auto actions = std::make_unique<AdvancedSettingsActions>();
        // Builds one placeholder action from a seam name and a label. `what` is captured by value
        // because the action runs long after this helper has returned; a reference would dangle.
        auto notYet = [](const char *seam, const QString &what) {
            return standIn<void(AppContainer &, QWidget *)>(
                seam, [what](AppContainer &, QWidget *from) { showNotYetAvailable(from, what); });
        };
        actions->showNickRegistrationDialog =
            notYet("AdvancedSettingsActions.showNickRegistrationDialog", QStringLiteral("Registrar Nick"));
        actions->openChannelRegistration =
            notYet("AdvancedSettingsActions.openChannelRegistration", QStringLiteral("Registrar Canal"));
        actions->requestVirtualIp = notYet("AdvancedSettingsActions.requestVirtualIp", QStringLiteral("IP Virtual"));
        actions->checkForUpdatesManually = notYet("AdvancedSettingsActions.checkForUpdatesManually",
                                                  QStringLiteral("Caché (comprobar actualizaciones)"));
        actions->openConnectionDebugWindow =
            notYet("AdvancedSettingsActions.openConnectionDebugWindow", QStringLiteral("Debug (Conexión)"));
        return actions;
    });
}

// Returns a screen without a parent; the caller takes ownership by placing it.
QWidget *privacyScreen(AppContainer &container)
{
    return new PrivacySettingsScreen(privacySettingsProvider(container));
}

// `body` must not have a layout yet, since a QWidget accepts just one and the outer layout is
// installed here. `column` must point to a valid variable, as it is written without a check.
QScrollArea *settingsScrollBody(QWidget *body, QVBoxLayout **column)
{
    auto *outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new PageBackground(scroll);
    content->setObjectName(QStringLiteral("pageContent"));
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(16, 16, 16, 24);
    inner->setSpacing(8);
    // QScrollArea needs the content's layout to be set before setWidget, or the content stays
    // invisible. Widgets may still be added to `inner` afterwards, because the area is resizable
    // and follows the content's size.
    scroll->setWidget(content);
    outer->addWidget(scroll);
    *column = inner;
    return scroll;
}
