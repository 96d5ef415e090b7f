/*
 * Shows the general sound and notification settings as a scrolling list of switches with a field
 * for highlight words. The notifier holds the values: flipping a switch calls it, its changed
 * signal runs refresh(), and refresh() writes the stored values back into all six switches. That
 * write-back must not emit toggled, or showing a value would change it. The page keeps a reference
 * to the notifier, which therefore has to outlive it.
 */
#include "services/notifications/SoundNotificationPage.h"

#include "core/AppContainer.h"
#include "services/notifications/NotificationRows.h"
#include "settings/HighlightWordsField.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/SettingsWidgetPalette.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// Title, line and icon sizes in pixels, in the order of the fields of Sizes.
const NotificationRows::Sizes kPage{16, 12, 22};
}

SoundNotificationPage::SoundNotificationPage(NotificationSettingsNotifier &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_dnd(new NotificationRows::SwitchBox(this)), m_privates(new NotificationRows::SwitchBox(this)),
      m_mentions(new NotificationRows::SwitchBox(this)), m_joinPart(new NotificationRows::SwitchBox(this)), m_music(new NotificationRows::SwitchBox(this)),
      m_system(new NotificationRows::SwitchBox(this)), m_words(new HighlightWordsField(settings, this))
{
    setObjectName(QStringLiteral("soundNotificationPage"));
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget(scroll);
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(16, 12, 16, 24);
    list->setSpacing(4);
    // Rows appear in the order of these calls. Each switch starts as a child of the page and is
    // moved into its row here; the member pointers stay valid because the rows live inside the
    // page.
    auto add = [&](QCheckBox *box, const char *icon, const QString &title, const QString &line) {
        list->addWidget(NotificationRows::switchRow(box, QString::fromUtf8(icon), title, line, kPage, body));
    };
    add(m_dnd, "🔕", QStringLiteral("No molestar"), QStringLiteral("Desactiva sonidos y notificaciones"));
    add(m_privates, "👤", QStringLiteral("Sonido para privados"), QStringLiteral("Sonido al recibir mensaje privado"));
    add(m_mentions, "@", QStringLiteral("Sonido para menciones"), QStringLiteral("Sonido al ser mencionado"));

    auto *block = new QWidget(body);
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(0, 8, 0, 8);
    auto *heading = new QWidget(block);
    auto *headingLayout = new QHBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->setSpacing(12);
    auto *icon = new QLabel(QStringLiteral("🖍"), heading);
    QFont iconFont = icon->font();
    iconFont.setPixelSize(22);
    icon->setFont(iconFont);
    // Equals the icon column switchRow() makes for this page, 22 + 8, and the spacing of 12
    // matches too, so this heading lines up with the switch titles.
    icon->setFixedWidth(30);
    icon->setAlignment(Qt::AlignCenter);
    headingLayout->addWidget(icon);
    auto *headingText = new QLabel(QStringLiteral("Mis palabras de resaltado"), heading);
    QFont hf = headingText->font();
    hf.setPixelSize(16);
    headingText->setFont(hf);
    headingLayout->addWidget(headingText, 1);
    blockLayout->addWidget(heading);
    blockLayout->addWidget(textLabel(
        QStringLiteral("Separadas por comas. Se resalta el mensaje y suena como una mención. Acepta /regex/i (p.ej. /deploy\\s+ok/i)."),
        block, NotificationRows::secondaryLook(12, block)));
    m_words->setObjectName(QStringLiteral("highlightWordsField"));
    blockLayout->addWidget(m_words);
    list->addWidget(block);

    add(m_joinPart, "⇥", QStringLiteral("Sonido para entradas/salidas"), QStringLiteral("Sonido cuando alguien entra o sale del canal"));
    add(m_music, "♪", QStringLiteral("Música de conexión"), QStringLiteral("Reproduce música al conectarte al webchat"));
    add(m_system, "🔔", QStringLiteral("Notificaciones del sistema"),
        QStringLiteral("Avisos del navegador al recibir menciones o privados cuando la pestaña no está activa"));
    // Takes up the spare height when the page is taller than its rows, which keeps them together
    // at the top.
    list->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    // Do-not-disturb passes the switch's new value, while the other five only flip what is stored.
    // They are right only as long as each switch shows the stored value before the click, which is
    // what refresh() ensures.
    connect(m_dnd, &QCheckBox::toggled, this, [this](bool on) { m_settings.setDoNotDisturb(on); });
    connect(m_privates, &QCheckBox::toggled, this, [this] { m_settings.toggleSoundPrivates(); });
    connect(m_mentions, &QCheckBox::toggled, this, [this] { m_settings.toggleSoundMentions(); });
    connect(m_joinPart, &QCheckBox::toggled, this, [this] { m_settings.toggleJoinPartSound(); });
    connect(m_music, &QCheckBox::toggled, this, [this] { m_settings.toggleConnectionMusic(); });
    connect(m_system, &QCheckBox::toggled, this, [this] {
        // The flag is read after the flip, so permission is requested when the setting goes on and
        // not when it goes off.
        m_settings.toggleSystemNotifications();
        // Turning it on asks the platform too; its answer changes nothing here.
        if (m_settings.state().systemNotifications)
            requestNotificationPermission();
    });
    connect(&m_settings, &NotifierBase::changed, this, &SoundNotificationPage::refresh);
    // changed reports later changes only; without this call the switches would start unchecked
    // whatever is stored.
    refresh();
}

void SoundNotificationPage::refresh()
{
    const NotificationSettings &s = m_settings.state();
    // Without the blockers, a setting turned off elsewhere would uncheck its switch here, emit
    // toggled and be flipped straight back on. A new switch needs a blocker as well as its
    // setChecked() line. The highlight field is absent because it was given the notifier itself.
    const QSignalBlocker b1(m_dnd), b2(m_privates), b3(m_mentions), b4(m_joinPart), b5(m_music), b6(m_system);
    m_dnd->setChecked(s.doNotDisturb);
    m_privates->setChecked(s.soundPrivates);
    m_mentions->setChecked(s.soundMentions);
    m_joinPart->setChecked(s.soundJoinPart);
    m_music->setChecked(s.connectionMusic);
    m_system->setChecked(s.systemNotifications);
}

QWidget *buildSoundNotificationPage(AppContainer &container, QWidget *parent)
{
    return new SoundNotificationPage(notificationSettingsProvider(container), parent);
}
