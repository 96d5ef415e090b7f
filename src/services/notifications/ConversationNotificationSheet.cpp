/*
 * Builds the bottom sheet with the notification options of one conversation and keeps it in step
 * with the settings. User input goes from the controls to the settings notifier, whose change
 * signal runs refresh, which writes the state back into the controls with their signals blocked.
 * The switches and the sound list act on the whole application's settings, the level only on this
 * conversation. Below them, action rows open other tools and then close the sheet. The function at
 * the end finds the overlay host and shows it.
 */
#include "services/notifications/ConversationNotificationSheet.h"

#include "core/ui/OverlayHost.h"
#include "screens/chat/ScreenHost.h"
#include "services/notifications/NotificationRows.h"
#include "services/notifications/NotificationSeams.h"
#include "settings/NotificationSettingsNotifier.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
const NotificationRows::Sizes kSheet{13, 11, 0};
// The position in this list is also the radio button's id, so both directions of the mapping
// depend on it: id 1 is mentionsOnly.
const QList<NotificationLevel> kLevels{NotificationLevel::allMessages, NotificationLevel::mentionsOnly,
                                       NotificationLevel::muted};
// The same order fills the combo box, and its index is turned back into a sound through this list.
const QList<MentionSound> kSounds{MentionSound::cuack, MentionSound::systemAlert, MentionSound::systemClick};

QString levelLabel(NotificationLevel level)
{
    switch (level) {
    case NotificationLevel::allMessages: return QStringLiteral("Todos los mensajes");
    case NotificationLevel::mentionsOnly: return QStringLiteral("Solo menciones");
    // Leaves the switch for the final return, so a value outside the listed ones also gets a
    // label.
    case NotificationLevel::muted: break;
    }
    return QStringLiteral("Silenciado");
}
} // namespace

// The settings and tools are held by reference, also by the row callbacks, and must outlive the
// sheet. The close callback may be empty.
ConversationNotificationSheet::ConversationNotificationSheet(NotificationSettingsNotifier &settings,
                                                             ConversationTools &tools, const QString &conversation,
                                                             bool isPrivate, std::function<void()> close, QWidget *parent)
    : QFrame(parent), m_settings(settings), m_conversation(conversation), m_close(std::move(close)),
      m_dnd(new NotificationRows::SwitchBox(this)), m_privates(new NotificationRows::SwitchBox(this)), m_mentions(new NotificationRows::SwitchBox(this)),
      m_sound(new QComboBox(this)), m_levels(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("conversationNotificationSheet"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 14, 20, 18);
    column->setSpacing(2);

    auto *title = new QLabel(QStringLiteral("Notificaciones para ") + conversation, this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    QFont tf = title->font();
    tf.setPixelSize(13);
    tf.setBold(true);
    title->setFont(tf);
    column->addWidget(title);

    column->addWidget(NotificationRows::switchRow(m_dnd, {}, QStringLiteral("No molestar"),
                                                  QStringLiteral("Desactiva sonidos y notificaciones"), kSheet, this));
    column->addWidget(NotificationRows::divider(this));
    for (int i = 0; i < kLevels.size(); ++i) {
        auto *button = new QRadioButton(levelLabel(kLevels.at(i)), this);
        QFont f = button->font();
        f.setPixelSize(13);
        button->setFont(f);
        // Giving the list position as id lets idClicked and refresh translate between button and
        // level without a separate table.
        m_levels->addButton(button, i);
        column->addWidget(button);
    }
    column->addWidget(NotificationRows::divider(this));
    column->addWidget(NotificationRows::switchRow(m_privates, {}, QStringLiteral("Sonido para privados"), {}, kSheet, this));
    column->addWidget(NotificationRows::switchRow(m_mentions, {}, QStringLiteral("Sonido para menciones"), {}, kSheet, this));

    auto *soundRow = new QWidget(this);
    auto *soundLayout = new QHBoxLayout(soundRow);
    soundLayout->setContentsMargins(0, 6, 0, 6);
    auto *soundTexts = new QVBoxLayout;
    auto *soundTitle = new QLabel(QStringLiteral("Sonido de mención"), soundRow);
    QFont sf = soundTitle->font();
    sf.setPixelSize(13);
    soundTitle->setFont(sf);
    soundTexts->addWidget(soundTitle);
    auto *soundLine = textLabel(QString(), soundRow, NotificationRows::secondaryLook(11, soundRow));
    // refresh finds the label by this name; if the two differ, the line stays empty without any
    // error.
    soundLine->setObjectName(QStringLiteral("mentionSoundLine"));
    soundTexts->addWidget(soundLine);
    soundLayout->addLayout(soundTexts, 1);
    for (MentionSound sound : kSounds)
        m_sound->addItem(mentionSoundLabel(sound));
    m_sound->setAccessibleName(QStringLiteral("Sonido de mención"));
    soundLayout->addWidget(m_sound);
    column->addWidget(soundRow);

    // The outer lambda captures by reference and is used only inside the constructor. What
    // outlives it, the click handler, copies run and keeps just the sheet's pointer.
    auto addAction = [&](const char *name, const QString &text, const QString &line, std::function<void()> run) {
        auto *row = NotificationRows::actionRow(QString::fromLatin1(name), text, line, kSheet, this);
        connect(static_cast<QPushButton *>(row), &QPushButton::clicked, this, [this, run] {
            // Copied before run, which may open something that replaces and destroys this sheet,
            // and m_close with it. The copy can still be called afterwards.
            std::function<void()> close = m_close;
            // Runs while the sheet is still open, because the actions ask it for window() to use
            // as the parent.
            run();
            if (close)
                close();
        });
        column->addWidget(row);
    };
    const QString name = conversation;
    if (!isPrivate) {
        addAction("insightsRow", QStringLiteral("Ver insights del canal"), QStringLiteral("Actividad local, usuarios más activos"),
                  [this, &tools, name] { tools.openChannelInsights(window(), name); });
        column->addWidget(NotificationRows::divider(this));
        addAction("templatesRow", QStringLiteral("Plantillas de moderación"), QStringLiteral("Insertar mensajes rápidos de aviso"),
                  [this, &tools, name] { tools.openModerationTemplates(window(), name); });
    } else {
        column->addWidget(NotificationRows::divider(this));
        // An unset isArchived counts as not archived. The row's text is settled here once and
        // refresh does not change it.
        const bool archived = tools.isArchived && tools.isArchived(name);
        addAction("archiveRow",
                  archived ? QStringLiteral("Desarchivar conversación privada") : QStringLiteral("Archivar conversación privada"),
                  {}, [this, &tools, name] { tools.archivePrivateConversation(window(), name); });
        // Only the private conversation named "nick", in any case, gets the recovery row.
        if (conversation.toLower() == QLatin1String("nick")) {
            column->addWidget(NotificationRows::divider(this));
            addAction("recoverNickRow", QStringLiteral("Recover nick"), QStringLiteral("Recuperar tu nick bloqueado con contraseña"),
                      [this, &tools] { tools.showRecoverNickDialog(window()); });
        }
    }

    connect(m_dnd, &QCheckBox::toggled, this, [this](bool on) { m_settings.setDoNotDisturb(on); });
    // This flips the stored value and ignores the box's own, as does the one for mentions. It
    // works only while the box mirrors the state, which refresh ensures.
    connect(m_privates, &QCheckBox::toggled, this, [this] { m_settings.toggleSoundPrivates(); });
    connect(m_mentions, &QCheckBox::toggled, this, [this] { m_settings.toggleSoundMentions(); });
    // activated comes only from a user's choice, not from setCurrentIndex, so refreshing never
    // stores a sound.
    connect(m_sound, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < kSounds.size())
            m_settings.setMentionSound(kSounds.at(index));
    });
    // A click stores the level, even the one already chosen, and closes the sheet.
    connect(m_levels, &QButtonGroup::idClicked, this, [this](int id) {
        m_settings.setConversationLevel(m_conversation, kLevels.at(id));
        if (m_close)
            m_close();
    });
    // With the sheet as receiver, the connection ends when the sheet is destroyed, though the
    // settings live on.
    connect(&m_settings, &NotifierBase::changed, this, &ConversationNotificationSheet::refresh);
    // Fills the controls for the first time, since the signal reports only later changes.
    refresh();
}

// Gives null for an index without a button, that is, outside 0 to 2.
QRadioButton *ConversationNotificationSheet::levelButton(int index) const
{
    return qobject_cast<QRadioButton *>(m_levels->button(index));
}

void ConversationNotificationSheet::refresh()
{
    const NotificationSettings &s = m_settings.state();
    // Without the blockers, setChecked would emit toggled and the handlers would flip the very
    // setting being shown. The level buttons need none: setChecked doesn't emit idClicked.
    const QSignalBlocker b1(m_dnd), b2(m_privates), b3(m_mentions), b4(m_sound);
    m_dnd->setChecked(s.doNotDisturb);
    m_privates->setChecked(s.soundPrivates);
    m_mentions->setChecked(s.soundMentions);
    // A sound missing from the list gives -1, which leaves the combo box without a selection.
    m_sound->setCurrentIndex(int(kSounds.indexOf(s.mentionSound)));
    if (auto *line = findChild<QLabel *>(QStringLiteral("mentionSoundLine")))
        line->setText(mentionSoundLabel(s.mentionSound));
    // A level missing from the list finds no button, and the current choice stays as it is.
    if (QAbstractButton *level = m_levels->button(int(kLevels.indexOf(s.levelFor(m_conversation.toLower())))))
        level->setChecked(true);
}

void showConversationNotificationDialog(ScreenHost &screen, const QString &conversation, bool isPrivate)
{
    OverlayHost *host = OverlayHost::of(&screen);
    // Without an overlay host there is nowhere to show the sheet, so none is built.
    if (!host)
        return;
    AppContainer &container = screen.container();
    // The close callback may run after the host has gone; the guarded pointer is null by then and
    // the call is skipped.
    QPointer<OverlayHost> guard(host);
    auto *sheet = new ConversationNotificationSheet(notificationSettingsProvider(container),
                                                    conversationToolsProvider(container), conversation, isPrivate,
                                                    [guard] {
                                                        if (guard)
                                                            guard->closeBottomSheet();
                                                    });
    host->showBottomSheet(sheet);
}
