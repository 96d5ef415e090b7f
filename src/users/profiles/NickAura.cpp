/*
 * Lets the user pick or clear a nick aura inside the emoji picker, and plays the current aura as
 * particles over the chat screen. The picker and the overlay never call each other: the buttons go
 * through setNickAura, while watchOwnAura listens to the notification settings and wakes the
 * overlay of each visible chat screen once the aura revision has grown. The overlay then reads the
 * aura from those same settings and removes its particles by timer. The IRC format sheet is opened
 * here too, through the same overlay host.
 */
#include "users/profiles/NickAura.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/ui/OverlayHost.h"
#include "effects/ParticlePainters.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/ThemeToolkit.h"
#include "users/NickColor.h"
#include "users/NickStyleEditor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// Extends a layout that the base constructor has already filled, so it depends on the base leaving
// a QVBoxLayout whose last item is a stretch. The button handlers keep a reference to the
// container, which must outlive the picker.
OwnNickAuraPicker::OwnNickAuraPicker(AppContainer &container, const EmojiPickerColours &colours, QWidget *parent)
    : NickAuraPicker(colours, parent)
{
    // The base's header (back, title, close) stays; the body is ours.
    auto *layout = qobject_cast<QVBoxLayout *>(this->layout());
    if (auto *back = findChild<QPushButton *>(QStringLiteral("auraBack"))) {
        back->setText(QStringLiteral("←"));
        back->setToolTip(QStringLiteral("Volver a emoticonos"));
    }
    // Left in place, the stretch would sit between the header and the subtitle. The scroll area
    // added below with factor 1 takes the spare height instead.
    if (layout && layout->count() > 1)
        delete layout->takeAt(layout->count() - 1);   // the base's stretch
    auto *subtitle = new QLabel(QStringLiteral("Selecciona un efecto para tu nick"), this);
    subtitle->setStyleSheet(QStringLiteral("color:%1;").arg(colours.textSecondary.name()));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(new NickAuraTiles(container, 72, 24));
    auto *buttons = new QHBoxLayout;
    auto *none = new QPushButton(QStringLiteral("Quitar aura"), this);
    auto *byDefault = new QPushButton(QStringLiteral("Color por defecto"), this);
    connect(none, &QPushButton::clicked, this, [&container] { setNickAura(container, QStringLiteral("none")); });
    // "Color por defecto" clears the colour and the aura.
    connect(byDefault, &QPushButton::clicked, this, [&container] {
        setNickColor(container, std::nullopt);
        setNickAura(container, QStringLiteral("none"));
    });
    buttons->addWidget(none);
    buttons->addWidget(byDefault);
    buttons->addStretch(1);
    if (layout) {
        layout->addWidget(subtitle);
        layout->addWidget(scroll, 1);
        layout->addLayout(buttons);
    }
}

NickAuraPickerFactory ownNickAuraPickerFactory(AppContainer &container)
{
    return [&container](QWidget *parent) -> NickAuraPicker * {
        return new OwnNickAuraPicker(container, emojiPickerColours(container), parent);
    };
}

OwnAuraOverlay::OwnAuraOverlay(ScreenHost &screen) : QObject(&screen), m_screen(screen)
{
    setObjectName(QStringLiteral("ownAuraOverlay"));
}

OwnAuraOverlay &OwnAuraOverlay::of(ScreenHost &screen)
{
    // The object name set in the constructor is the lookup key. Searching direct children only
    // keeps an overlay nested deeper in the widget tree from being taken for this screen's own.
    if (auto *existing = screen.findChild<OwnAuraOverlay *>(QStringLiteral("ownAuraOverlay"), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new OwnAuraOverlay(screen);
}

void watchOwnAura(AppContainer &container)
{
    NotificationSettingsNotifier &settings = notificationSettingsProvider(container);
    // Starts at the present revision, so nothing plays at start-up. With 3 stored, another
    // settings change still reports 3 and is ignored, while 4 plays. A drop to 0 plays nothing but
    // is stored, so the next 1 counts as growth.
    auto last = std::make_shared<int>(settings.state().nickAuraRevision);
    QObject::connect(&settings, &NotifierBase::changed, &settings, [&settings, last] {
        const int revision = settings.state().nickAuraRevision;
        const int previous = std::exchange(*last, revision);
        if (revision <= previous)
            return;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            ScreenHost *screen = qobject_cast<ScreenHost *>(top);
            if (!screen)
                screen = top->findChild<ScreenHost *>();
            if (screen && screen->isVisible())
                OwnAuraOverlay::of(*screen).showOwnAuraOverlay();
        }
    });
}

void OwnAuraOverlay::showOwnAuraOverlay()
{
    AppContainer &c = m_screen.container();
    if (!m_screen.state().isMounted())
        return;
    if (!m_screen.state().currentConversation().value_or(QString()).startsWith(u'#'))
        return;
    if (toolkitThemeProvider(c).reduceMotion())
        return;
    const auto aura = nickAuraNamed(notificationSettingsProvider(c).state().nickAura);
    if (!aura || aura->emoji.isEmpty())
        return;
    OverlayHost *host = OverlayHost::of(&m_screen);
    if (m_overlay) {
        host->removeEntry(m_overlay);
        m_overlay->deleteLater();
    }
    auto *particles = new FloatingParticles(clockProvider(c), aura->emoji, host->window());
    particles->setAttribute(Qt::WA_TransparentForMouseEvents);
    particles->setGeometry(host->window()->rect());
    host->addEntry(particles);
    particles->show();
    m_overlay = particles;
    // Ties the timer to this run. If a second aura starts 3 s after the first, the first timer
    // fires at 4.5 s, finds generation 1 against 2 and leaves the newer particles alone; they end
    // at 7.5 s.
    const quint64 generation = ++m_generation;
    QPointer<QWidget> shown(particles);
    clockProvider(c).singleShot(showMs, this, [this, shown, generation, host] {
        if (!shown || generation != m_generation)
            return;
        host->removeEntry(shown);
        shown->hide();
        shown->deleteLater();
        m_overlay = nullptr;
    });
}

void showFormatIrcSheet(ScreenHost &screen)
{
    auto *sheet = new FormatIrcSheet(screen.container());
    QPointer<FormatIrcSheet> guard(sheet);
    QObject::connect(sheet, &FormatIrcSheet::closeRequested, sheet, [guard] {
        if (guard)
            if (OverlayHost *host = OverlayHost::find(guard))
                host->closeBottomSheet();
    });
    OverlayHost::of(&screen)->showBottomSheet(sheet);
}
