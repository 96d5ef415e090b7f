/*
 * Builds the settings page that picks the message layout for channels and for privates and offers
 * a column of switches. Clicks go to the notifiers of the message display, the NOTICE option and
 * the blocking of privates, not to the widgets' own state. Each notifier's changed signal leads to
 * refresh(), which copies the stored values back into the tiles and switches, so the page also
 * follows changes made elsewhere. Tiles and switches are matched to their values by position, so
 * the order in which they are built matters.
 */
#include "settings/pages/MessageFormatPage.h"

#include "core/AppContainer.h"
#include "settings/SessionSettings.h"
#include "settings/pages/SettingsPages.h"
#include "settings/pages/SettingsRows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
struct TileChoice {
    QString label;
    QString icon;
};
// Paired by index with tileFormats(): "Texto plano" (0) sets compact, "Tablas" (1) sets plain and
// "Burbuja" (2) sets bubble. Reordering one list without the other would make the tiles store the
// wrong format.
const QList<TileChoice> &tileChoices()
{
    static const QList<TileChoice> choices = {
        {QStringLiteral("Texto plano"), QStringLiteral("☰")},
        {QStringLiteral("Tablas"), QStringLiteral("▤")},
        {QStringLiteral("Burbuja"), QStringLiteral("💬")},
    };
    return choices;
}
} // namespace

const QList<MessageFormat> &MessageFormatPage::tileFormats()
{
    static const QList<MessageFormat> formats = {MessageFormat::compact, MessageFormat::plain, MessageFormat::bubble};
    return formats;
}

MessageFormatPage::MessageFormatPage(AppContainer &container, QWidget *parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("messageFormatPage"));
    QVBoxLayout *column = nullptr;
    settingsScrollBody(this, &column);
    // The rows are parented to the widget that carries the column, so that they scroll with it.
    QWidget *content = column->parentWidget();
    MessageDisplayNotifier &display = messageDisplayProvider(container);

    // Builds one heading with its row of tiles and records them in `tiles`; `channel` selects
    // which of the two formats a click writes.
    auto tileRow = [&](const QString &heading, QList<FormatOptionTile *> &tiles, bool channel) {
        column->addWidget(settingsHeading(heading, content));
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        for (int i = 0; i < tileChoices().size(); ++i) {
            auto *tile = new FormatOptionTile(tileChoices()[i].icon, tileChoices()[i].label, content);
            const MessageFormat format = tileFormats()[i];
            // Does not mark the tile itself: the mark follows from refresh() once the notifier
            // reports the change. `format` is copied, as the loop's local ends before a click
            // comes.
            connect(tile, &ClickableFrame::clicked, this, [&display, format, channel] {
                if (channel)
                    display.setChannelFormat(format);
                else
                    display.setPrivateFormat(format);
            });
            row->addWidget(tile, 1);
            tiles.append(tile);
        }
        column->addLayout(row);
        column->addSpacing(12);
    };
    tileRow(QStringLiteral("Formato en Canales"), m_channelTiles, true);
    tileRow(QStringLiteral("Formato en Privados"), m_privateTiles, false);

    UseNoticeForPrivateNotifier &notice = useNoticeForPrivateProvider(container);
    IgnoreAllPrivatesNotifier &ignore = ignoreAllPrivatesProvider(container);
    const MessageDisplaySettings &s = display.state();
    // Appends to m_switches, so the order of these calls must be the order of `values` in
    // refresh().
    auto addSwitch = [&](const QString &icon, const QString &title, const QString &subtitle, bool value,
                         std::function<void(bool)> change) {
        auto *row = new SettingsSwitchRow(icon, title, subtitle, value, std::move(change), content);
        column->addWidget(row);
        m_switches.append(row);
    };
    addSwitch(QStringLiteral("📢"), QStringLiteral("Usar NOTICE en privados"),
              QStringLiteral("Si está activado, los mensajes privados se envían como NOTICE (el otro usuario no puede "
                             "responder automáticamente)."),
              notice.state(), [&notice](bool on) { notice.setUseNoticeForPrivate(on); });
    // The switch's value is not used: a stale switch still inverts the stored
    // value, and the toggle hands the new one to the session.
    addSwitch(QStringLiteral("🚫"), QStringLiteral("Ignorar todos los privados"),
              QStringLiteral("Si está activado, se bloquean todos los mensajes privados entrantes de usuarios que no "
                             "sean bots. Se responde automáticamente con un aviso de modo +P."),
              ignore.state(), [&ignore](bool) { ignore.toggle(); });
    addSwitch(QStringLiteral("🕒"), QStringLiteral("Mostrar hora en mensajes"),
              QStringLiteral("Muestra la hora junto a cada mensaje"), s.showTimestamp,
              [&display](bool on) { display.setShowTimestamp(on); });
    addSwitch(QStringLiteral("↩"), QStringLiteral("Hilos de conversación en canales"),
              QStringLiteral("Permite responder a mensajes y crear hilos de conversación"), s.threadsInChannels,
              [&display](bool on) { display.setThreadsInChannels(on); });
    addSwitch(QStringLiteral("☺"), QStringLiteral("Reacciones en mensajes"),
              QStringLiteral("Permite reaccionar a mensajes con emojis"), s.reactionsEnabled,
              [&display](bool on) { display.setReactionsEnabled(on); });
    addSwitch(QStringLiteral("👤"), QStringLiteral("Doble tap abre privado"),
              QStringLiteral("Al hacer doble clic en un usuario de la lista se abre su mensaje privado"),
              s.doubleTapOpensPrivate, [&display](bool on) { display.setDoubleTapOpensPrivate(on); });
    addSwitch(QStringLiteral("⇕"), QStringLiteral("Modo compacto"),
              QStringLiteral("Reduce los espacios entre mensajes del chat"), s.compactDensity,
              [&display](bool on) { display.setCompactDensity(on); });
    addSwitch(QStringLiteral("⌛"), QStringLiteral("Mostrar tiempo idle"),
              QStringLiteral("Muestra el tiempo de inactividad en perfiles y WHOIS"), s.showInactiveTime,
              [&display](bool on) { display.setShowInactiveTime(on); });
    column->addStretch(1);

    // Three notifiers feed this page, and a change in one of them rereads the state of all three.
    connect(&display, &NotifierBase::changed, this, &MessageFormatPage::refresh);
    connect(&notice, &NotifierBase::changed, this, &MessageFormatPage::refresh);
    connect(&ignore, &NotifierBase::changed, this, &MessageFormatPage::refresh);
    // The tiles were created without a selection, so the stored formats are first shown here.
    refresh();
}

// Compares with the displayed title exactly, so rewording a title also changes the key for
// callers. Returns null when no switch has it.
SettingsSwitchRow *MessageFormatPage::switchRow(const QString &title) const
{
    for (SettingsSwitchRow *row : m_switches) {
        if (row->title() == title)
            return row;
    }
    return nullptr;
}

// Runs on each change of the notifiers, including those caused by this page's own controls. That
// does not loop, because setSelected() and setValue() do not report back.
void MessageFormatPage::refresh()
{
    const MessageDisplaySettings &s = messageDisplayProvider(m_container).state();
    for (int i = 0; i < tileFormats().size(); ++i) {
        m_channelTiles[i]->setSelected(s.channelFormat == tileFormats()[i]);
        m_privateTiles[i]->setSelected(s.privateFormat == tileFormats()[i]);
    }
    // Same order as the addSwitch calls in the constructor. A new switch needs its value at the
    // matching place here, or the later rows would show their neighbour's state.
    const QList<bool> values = {useNoticeForPrivateProvider(m_container).state(),
                                ignoreAllPrivatesProvider(m_container).state(),
                                s.showTimestamp,
                                s.threadsInChannels,
                                s.reactionsEnabled,
                                s.doubleTapOpensPrivate,
                                s.compactDensity,
                                s.showInactiveTime};
    for (int i = 0; i < values.size(); ++i)
        m_switches[i]->setValue(values[i]);
}

// The page widget becomes the parent and so owns the result.
QWidget *messageFormatPage(AppContainer &container, QWidget *page) { return new MessageFormatPage(container, page); }
