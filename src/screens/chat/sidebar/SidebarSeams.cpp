/*
 * Builds plain Qt widgets that stand in for the sidebar's replaceable pieces, on top of the state
 * that notifiers from the container hold. The mute tile follows its notifiers for as long as it
 * exists, while the sheet and the archive item read theme and archive state once, when they are
 * built. For a private, the dialog function makes the sheet, fills its column with a title and the
 * archive item, and gives that item a callback that closes the sheet. The click handlers keep
 * references to the notifiers, so these must outlive the widgets.
 */
#include "screens/chat/sidebar/SidebarSeams.h"

#include "core/AppContainer.h"
#include "core/ui/OverlayHost.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ScreenHost.h"
#include "settings/SessionSettings.h"
#include "settings/ThemeNotifier.h"
#include "store/FavoriteChannels.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

SidebarSeams &sidebarSeamsProvider(AppContainer &container)
{
    // A fresh SidebarSeams has all its functions empty. The reference is mutable, so a subsystem
    // installs its piece by assigning to a field.
    return container.provide<SidebarSeams>("sidebarSeams", [] { return std::make_unique<SidebarSeams>(); });
}

QWidget *mutePrivatesTileStandIn(AppContainer &container, QWidget *parent)
{
    IgnoreAllPrivatesNotifier &ignore = ignoreAllPrivatesProvider(container);
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("mutePrivatesTile"));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // The colours are read on every sync: a theme switch restyles the tile too.
    ThemeNotifier &themes = themeProvider(container);
    // Copied into both connections below; it holds the button as a bare pointer, which stays valid
    // because the button is also their context object and its destruction ends them.
    auto sync = [button, &ignore, &themes] {
        const QColor accent = QColor::fromRgba(themes.state().accent);
        const QColor text = QColor::fromRgba(themes.state().textPrimary);
        const bool on = ignore.state();
        button->setChecked(on);
        button->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
        button->setStyleSheet(QStringLiteral("QToolButton { font-size: 10px; font-weight: bold; padding: 1px 6px;"
                                             " border-radius: 8px; color: %1; background: %2; }")
                                  .arg((on ? QColor::fromRgba(contrastingTextColor(accent.rgba())) : text).name(),
                                       on ? accent.name() : QStringLiteral("transparent")));
    };
    // The signals report later changes only, so the first state has to be applied by hand.
    sync();
    QObject::connect(&ignore, &NotifierBase::changed, button, sync);
    QObject::connect(&themes, &NotifierBase::changed, button, sync);
    // A checkable button flips its own check mark on a click. The notifier stays the source of
    // truth: sync sets mark, text and colours from it, and setChecked does not emit clicked, so no
    // loop arises.
    QObject::connect(button, &QToolButton::clicked, button, [&ignore] { ignore.toggle(); });
    return button;
}

QWidget *sidebarStandInSheet(AppContainer &container, const QString &objectName, QVBoxLayout *&column)
{
    const AppTheme theme = themeProvider(container).state();
    auto *sheet = new QWidget;
    sheet->setObjectName(objectName);
    // Lets a plain QWidget paint the style sheet's background. The "#name" selector ties the rule
    // to this object, so the children do not inherit the rounded surface.
    sheet->setAttribute(Qt::WA_StyledBackground);
    sheet->setStyleSheet(QStringLiteral("#%1 { background: %2; border-top-left-radius: 12px; border-top-right-radius: 12px; }")
                             .arg(objectName, QColor::fromRgba(theme.surface).name()));
    // Hands the layout back through the reference parameter. The sheet itself has no parent yet,
    // so the caller has to place it.
    column = new QVBoxLayout(sheet);
    column->setContentsMargins(12, 12, 12, 12);
    return sheet;
}

ArchiveItemTexts archivePrivateItemTexts(bool archived)
{
    return {archived ? QStringLiteral("unarchive") : QStringLiteral("archive"),
            archived ? QStringLiteral("Desarchivar conversación privada") : QStringLiteral("Archivar conversación privada"),
            QStringLiteral("Mueve este privado a la sección de “Privados archivados”")};
}

QWidget *archivePrivateItem(AppContainer &container, const QString &name, std::function<void()> done, QWidget *parent)
{
    ArchivedPrivatesNotifier &archive = archivedPrivatesProvider(container);
    // Read once: the label names the action for the state at build time and does not change after
    // a click.
    const ArchiveItemTexts texts = archivePrivateItemTexts(archive.contains(name));
    const AppTheme theme = themeProvider(container).state();
    auto *item = new QToolButton(parent);
    item->setObjectName(QStringLiteral("archivePrivateItem"));
    item->setToolButtonStyle(Qt::ToolButtonTextOnly);
    item->setText((texts.icon == QStringLiteral("archive") ? QStringLiteral("🗄  ") : QStringLiteral("📤  ")) + texts.title
                  + u'\n' + texts.subtitle);
    item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    item->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding: 10px; border: none; color: %1;"
                                       " background: transparent; font-size: 13px; }")
                            .arg(QColor::fromRgba(theme.textPrimary).name()));
    // The name is copied because the click comes long after this call returns. `done` runs last,
    // as it may close the sheet that holds this very button, and it may be empty.
    QObject::connect(item, &QToolButton::clicked, item, [&archive, name, done = std::move(done)] {
        archive.toggle(name);
        if (done)
            done();
    });
    return item;
}

void conversationNotificationDialogStandIn(ScreenHost &screen, const QString &name, bool isPrivate)
{
    if (!isPrivate) {
        ChatScreenServices::notAvailable(&screen, QStringLiteral("Notificaciones de la conversación"));
        return;
    }
    OverlayHost *host = OverlayHost::of(&screen);
    // Leaves before the sheet is created, since a parentless widget with no host to show it would
    // leak.
    if (!host)
        return;
    const AppTheme theme = themeProvider(screen.container()).state();
    QVBoxLayout *column = nullptr;
    QWidget *sheet = sidebarStandInSheet(screen.container(), QStringLiteral("conversationNotificationSheet"), column);
    auto *title = new QLabel(name, sheet);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px; color: %1;")
                             .arg(QColor::fromRgba(theme.textPrimary).name()));
    column->addWidget(title);
    // The pointer turns null if the host is destroyed first, and the click then closes nothing.
    QPointer<OverlayHost> guard(host);
    column->addWidget(archivePrivateItem(screen.container(), name, [guard] {
        if (guard)
            guard->closeBottomSheet();
    }, sheet));
    host->showBottomSheet(sheet);
}
