/*
 * Opens the settings from the chat screen and refreshes the user's own avatar once they close, and
 * gives picker dialogs a light look in the theme's primary colour. The opener is passed in as a
 * function, and the refresh travels with it as its `closed` callback. The picker part derives a
 * palette from the theme, then a style sheet from that palette.
 */
#include "channels/ConversationShortcut.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ScreenHost.h"
#include "settings/pages/SettingsScreen.h"
#include "users/AvatarService.h"
#include "users/UsersServices.h"

#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

// When openSettingsScreen reports that nothing opened, `closed` is called here, so the caller's
// follow-up still runs. An empty `closed` is skipped.
SettingsOpener defaultSettingsOpener()
{
    return [](ScreenHost &screen, std::function<void()> closed) {
        if (!openSettingsScreen(screen.container(), &screen, closed) && closed)
            closed();
    };
}

void openSettingsRefreshingAvatar(ScreenHost &screen, const SettingsOpener &opener)
{
    AppContainer &container = screen.container();
    QPointer<ScreenHost> where(&screen);
    // The nick is read when the settings close, not when they open, so a change made meanwhile
    // counts. The container is held by reference and must outlive the callback.
    auto refresh = [&container, where] {
        const QString nick = sessionNickProvider(container).state().value_or(QString()).trimmed();
        if (nick.isEmpty())
            return;
        AvatarVersions &versions = avatarVersionsProvider(container);
        versions.touch(nick);
        // The second fetch catches an upload the server took a moment to publish.
        clockProvider(container).singleShot(kAvatarRefreshAgainMs, &versions, [&versions, nick] { versions.touch(nick); });
    };
    // With an empty opener nothing opens and no refresh takes place.
    if (opener)
        opener(screen, refresh);
}

QPalette pickerColourScheme(const AppTheme &theme)
{
    QPalette palette;
    // The caller owns a created style, so it is deleted once its palette has been copied. If
    // Fusion isn't available, the default palette is the base instead.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        palette = fusion->standardPalette();
        delete fusion;
    }
    const QColor primary = toQColor(theme.primary);
    // The Disabled group is left out, so disabled parts keep the base palette's colours.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, primary);
        palette.setColor(group, QPalette::HighlightedText, toQColor(contrastingTextColor(theme.primary)));
        palette.setColor(group, QPalette::Link, primary);
    }
    return palette;
}

namespace {

// The app's own style sheet paints dialogs, fields and lists in the theme's
// colours, and under a style sheet palettes don't reach child widgets: the
// picker restates the light scheme for what that sheet paints.
QString pickerStyleSheet(const QPalette &p)
{
    const auto c = [&p](QPalette::ColorRole role) { return p.color(QPalette::Active, role).name(); };
    // The placeholders follow the argument order below: %6 is Highlight and %7 is HighlightedText,
    // both used in several rules.
    return QStringLiteral("QDialog { background-color: %1; color: %2; }\n"
                          "QAbstractSpinBox { background-color: %3; color: %4; border: 2px solid %5; border-radius: 8px;"
                          " padding: 4px 6px; selection-background-color: %6; selection-color: %7; }\n"
                          "QAbstractSpinBox:focus { border: 2px solid %6; }\n"
                          "QAbstractItemView { selection-background-color: %6; selection-color: %7; }\n"
                          "QCalendarWidget QToolButton { color: %7; }\n"
                          "QMenu { background-color: %3; color: %4; }\n"
                          "QMenu::item:selected { background-color: %6; color: %7; }\n")
        .arg(c(QPalette::Window), c(QPalette::WindowText), c(QPalette::Base), c(QPalette::Text), c(QPalette::Mid),
             c(QPalette::Highlight), c(QPalette::HighlightedText));
}

} // namespace

void applyPickerColourScheme(QWidget *picker, const AppTheme &theme)
{
    if (!picker)
        return;
    const QPalette palette = pickerColourScheme(theme);
    picker->setPalette(palette);
    // Reaches only children that already exist, so the picker must be fully built before this
    // call.
    for (QWidget *child : picker->findChildren<QWidget *>())
        child->setPalette(palette);
    picker->setStyleSheet(pickerStyleSheet(palette));
}
