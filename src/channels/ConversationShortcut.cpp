#include "channels/ConversationShortcut.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "settings/pages/SettingsScreen.h"
#include "users/AvatarService.h"
#include "users/UsersServices.h"

#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

SettingsOpener defaultSettingsOpener()
{
    return [](ChatScreen &screen, std::function<void()> closed) {
        if (!openSettingsScreen(screen.container(), &screen, closed) && closed)
            closed();
    };
}

void openSettingsRefreshingAvatar(ChatScreen &screen, const SettingsOpener &opener)
{
    AppContainer &container = screen.container();
    QPointer<ChatScreen> where(&screen);
    auto refresh = [&container, where] {
        const QString nick = sessionNickProvider(container).state().value_or(QString()).trimmed();
        if (nick.isEmpty())
            return;
        AvatarVersions &versions = avatarVersionsProvider(container);
        versions.touch(nick);
        // The second fetch catches an upload the server took a moment to publish.
        clockProvider(container).singleShot(kAvatarRefreshAgainMs, &versions, [&versions, nick] { versions.touch(nick); });
    };
    if (opener)
        opener(screen, refresh);
}

QPalette pickerColourScheme(const AppTheme &theme)
{
    QPalette palette;
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        palette = fusion->standardPalette();
        delete fusion;
    }
    const QColor primary = toQColor(theme.primary);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, primary);
        palette.setColor(group, QPalette::HighlightedText, toQColor(contrastingTextColor(theme.primary)));
        palette.setColor(group, QPalette::Link, primary);
    }
    return palette;
}

void applyPickerColourScheme(QWidget *picker, const AppTheme &theme)
{
    if (picker)
        picker->setPalette(pickerColourScheme(theme));
}
