/*
 * Shows the advanced settings as a modal list of clickable rows, each bound to an action from
 * advancedSettingsActionsProvider(). The constructor joins titles, icons and actions by position,
 * so the three lists must keep the same order and length. A click takes the menu off the screen
 * first and then runs the action with the container and the widget the menu was opened from.
 */
#include "settings/pages/AdvancedSettingsMenu.h"

#include "core/AppContainer.h"
#include "settings/pages/PageStyle.h"
#include "settings/pages/SettingsRows.h"
#include "settings/pages/SettingsSeams.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace PageStyle;

ClickableFrame *servicesMenuRow(const QString &icon, const QString &title, QWidget *parent)
{
    auto *row = new ClickableFrame(parent);
    row->setObjectName(QStringLiteral("servicesMenuRow"));
    row->setAccessibleName(title);
    // Tab can reach the row, but a mouse click does not move the focus to it.
    row->setFocusPolicy(Qt::TabFocus);
    row->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->setSpacing(16);
    auto *iconLabel = new ThemedLabel(icon, ThemedLabel::Tone::Accent, 20, 400, false, row);
    // One fixed width for all icons, so the titles line up whatever the width of the glyph.
    iconLabel->setFixedWidth(28);
    iconLabel->setWordWrap(false);
    layout->addWidget(iconLabel);
    auto *text = new ThemedLabel(title, ThemedLabel::Tone::Primary, 15, 400, false, row);
    text->setWordWrap(false);
    layout->addWidget(text, 1);
    return row;
}

// Built on the first call and shared afterwards, so the returned reference stays valid.
const QStringList &AdvancedSettingsMenu::rowTitles()
{
    static const QStringList titles = {QStringLiteral("Registrar Nick"), QStringLiteral("Registrar Canal"),
                                       QStringLiteral("IP Virtual"), QStringLiteral("Caché (comprobar actualizaciones)"),
                                       QStringLiteral("Debug (Conexión)")};
    return titles;
}

AdvancedSettingsMenu::AdvancedSettingsMenu(AppContainer &container, QWidget *from) : QDialog(from)
{
    setObjectName(QStringLiteral("advancedSettingsMenu"));
    setWindowTitle(QStringLiteral("Ajustes Avanzados"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 12);
    column->setSpacing(0);
    auto *title = new ThemedLabel(QStringLiteral("Ajustes Avanzados"), ThemedLabel::Tone::Primary, 20, 600, false, this);
    title->setContentsMargins(24, 0, 24, 10);
    column->addWidget(title);
    const AdvancedSettingsActions &a = advancedSettingsActionsProvider(container);
    // Position ties these to rowTitles() and icons: index 2 is "IP Virtual", 🔐 and
    // requestVirtualIp. The loop below runs over this list and indexes the other two without a
    // check, so a new row needs an entry in all three.
    const QList<AdvancedSettingsActions::Action> actions = {a.showNickRegistrationDialog, a.openChannelRegistration,
                                                            a.requestVirtualIp, a.checkForUpdatesManually,
                                                            a.openConnectionDebugWindow};
    const QStringList icons = {QStringLiteral("🪪"), QStringLiteral("📣"), QStringLiteral("🔐"), QStringLiteral("🔄"),
                               QStringLiteral("🪲")};
    // Turns null if the opening widget is destroyed while the menu is still up.
    QPointer<QWidget> target(from);
    for (int i = 0; i < actions.size(); ++i) {
        ClickableFrame *row = servicesMenuRow(icons[i], rowTitles()[i], this);
        const AdvancedSettingsActions::Action action = actions[i];
        connect(row, &ClickableFrame::clicked, this, [this, &container, action, target] {
            // The row's own dialog must be the only one on screen.
            hide();
            close();
            // The menu's deletion on close is deferred to the event loop, so the captured values
            // still exist here. An unset action just closes the menu.
            if (action)
                action(container, target);
        });
        column->addWidget(row);
        m_rows.append(row);
    }
    setMinimumWidth(340);
}

// open() does not block, and the menu deletes itself when it closes, so the returned pointer must
// not be kept beyond that.
AdvancedSettingsMenu *showAdvancedSettingsMenu(AppContainer &container, QWidget *from)
{
    auto *menu = new AdvancedSettingsMenu(container, from);
    menu->open();
    return menu;
}
