/*
 * Shows the users of a joined channel in a dialog and passes a tapped one on to the options sheet.
 * showChannelUsersDialog finds the channel record, gathers the prefixes and hands both to the
 * constructor, which builds one row per nick in the order given. The rows are a snapshot: joins
 * and parts after opening do not change them. A click goes through tapRow, which closes the dialog
 * before the sheet opens.
 */
#include "channels/ChannelUsersDialog.h"

#include "channels/UserListRules.h"
#include "channels/UserOptionsSheet.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/ThemeNotifier.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// Compares the whole prefix, not its first symbol, so a text of several symbols such as "@+" gets
// the last colour, as does a symbol not named here.
QColor channelUserBadgeColour(const QString &prefix)
{
    if (prefix == QLatin1String("@"))
        return QColor(0xF44336);
    if (prefix == QLatin1String("&"))
        return QColor(0x9C27B0);
    if (prefix == QLatin1String("%"))
        return QColor(0xFF9800);
    if (prefix == QLatin1String("+"))
        return QColor(0x4CAF50);
    return QColor(0x2196F3);
}

ChannelUsersDialog::ChannelUsersDialog(ScreenHost &screen, const QString &title, const QStringList &users,
                                       const QHash<QString, QString> &prefixes, QWidget *parent)
    : QDialog(parent), m_screen(screen), m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("channelUsersDialog"));
    const AppTheme theme = themeProvider(screen.container()).state();
    const QColor text = QColor::fromRgba(theme.textPrimary);
    setWindowTitle(QStringLiteral("Usuarios en ") + title);
    // The id selector keeps the background to the dialog itself. name() writes #rrggbb, so any
    // alpha in the theme colours is dropped.
    setStyleSheet(QStringLiteral("#channelUsersDialog { background: %1; } QLabel { color: %2; }")
                      .arg(QColor::fromRgba(theme.surface).name(), text.name()));
    auto *layout = new QVBoxLayout(this);
    auto *head = new QLabel(QStringLiteral("👥  Usuarios en ") + title, this);
    head->setObjectName(QStringLiteral("channelUsersTitle"));
    head->setTextFormat(Qt::PlainText);
    QFont hf = head->font();
    hf.setBold(true);
    hf.setPointSizeF(hf.pointSizeF() + 2);
    head->setFont(hf);
    layout->addWidget(head);
    if (users.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("No hay usuarios en este canal"), this);
        empty->setObjectName(QStringLiteral("channelUsersEmpty"));
        layout->addWidget(empty);
        // The list is hidden but still exists, so list() stays valid and the code below needs no
        // special case.
        m_list->hide();
    }
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    for (const QString &nick : users) {
        // Giving the list as parent appends the item, so row numbers follow the order of `users`.
        // The item has no text of its own; tapRow reads the nick back from UserRole.
        auto *item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, nick);
        const QString prefix = prefixes.value(nick);
        item->setData(Qt::UserRole + 1, prefix);
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(6, 2, 6, 2);
        // No badge for a nick that is missing from the map or has an empty prefix.
        if (!prefix.isEmpty()) {
            auto *badge = new QLabel(prefix, row);
            badge->setObjectName(QStringLiteral("prefixBadge"));
            badge->setTextFormat(Qt::PlainText);
            const QColor c = channelUserBadgeColour(prefix);
            QColor fill = c;
            // The badge is filled with its text colour at one fifth opacity: for "@" the text is
            // #f44336 and the fill, with alpha 0.2 * 255 = 51, is #33f44336. HexArgb is needed to
            // keep that alpha.
            fill.setAlphaF(0.2);
            badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; font-weight: bold; "
                                                "font-size: 12pt; padding: 0 4px; }")
                                     .arg(c.name(), fill.name(QColor::HexArgb)));
            h->addWidget(badge);
        }
        auto *name = new QLabel(nick, row);
        name->setTextFormat(Qt::PlainText);
        QFont nf = name->font();
        nf.setBold(true);
        name->setFont(nf);
        h->addWidget(name, 1);
        // The list does not size an item by the widget set on it, so the height is given here.
        item->setSizeHint(QSize(0, 32));
        // The list takes ownership of the row widget, which was made without a parent.
        m_list->setItemWidget(item, row);
    }
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { tapRow(m_list->row(item)); });
    layout->addWidget(m_list, 1);
    auto *buttons = new QDialogButtonBox(this);
    auto *close = buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(360, 480);
}

// Takes an index rather than an item, so it can also be called without a click; an index outside
// the list does nothing.
void ChannelUsersDialog::tapRow(int row)
{
    QListWidgetItem *item = m_list->item(row);
    if (!item)
        return;
    const QString nick = item->data(Qt::UserRole).toString();
    // Nick and screen are copied out before reject(), which closes the dialog and, with
    // WA_DeleteOnClose, schedules its deletion. Code reacting to the closing may also remove the
    // screen, hence the check after it.
    QPointer<ScreenHost> screen(&m_screen);
    reject();
    if (screen)
        showUserOptionsSheet(*screen, screen, nick);
}

ChannelUsersDialog *showChannelUsersDialog(ScreenHost &screen, const QString &channel)
{
    const auto &channels = channelStatesProvider(screen.container()).state();
    const QString lower = channel.toLower();
    const IrcChannel *found = nullptr;
    // The map is walked because the keys are compared in lower case on both sides, which a direct
    // lookup can't do.
    for (auto it = channels.constBegin(); it != channels.constEnd(); ++it)
        if (it.key().toLower() == lower) {
            found = &*it;
            break;
        }
    if (!found) {
        screen.state().showTopToastText(QStringLiteral("Canal no encontrado"), 2000);
        return nullptr;
    }
    QHash<QString, QString> prefixes;
    // Nicks without a prefix are left out, and the constructor then reads an empty one for them.
    for (const QString &nick : found->users)
        if (const auto p = found->prefixOf(nick))
            prefixes.insert(nick, *p);
    auto *dialog = new ChannelUsersDialog(screen, channel, found->users, prefixes, &screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}
