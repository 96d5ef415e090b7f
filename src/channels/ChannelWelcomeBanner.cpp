/*
 * Shows a channel's welcome text as a strip above nothing but its own state, and remembers which
 * texts the user has put away. WelcomeDismissals holds two sets of keys, one just in memory and
 * one that is also written to the preferences, and emits changed when either grows or the stored
 * list arrives. The banner listens to that signal and to the metadata, and rebuild decides afresh
 * each time whether to show. Its two buttons do not hide the strip directly: they change the
 * dismissals, and the signal brings the banner back to rebuild.
 */
#include "channels/ChannelWelcomeBanner.h"

#include "channels/ChannelRules.h"
#include "core/AppContainer.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "settings/ThemeNotifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

WelcomeDismissals::WelcomeDismissals(Preferences &preferences, QObject *parent) : QObject(parent), m_preferences(preferences) {}

void WelcomeDismissals::ensureLoaded()
{
    // An unset m_dismissed means that no list is there yet. Together with m_loading it lets each
    // new banner call this without starting a second load.
    if (m_dismissed || m_loading)
        return;
    m_loading = true;
    load();
}

QCoro::Task<> WelcomeDismissals::load()
{
    // The object can be destroyed while the coroutine waits, so members are not touched afterwards
    // until this pointer has been checked.
    QPointer<WelcomeDismissals> self(this);
    const bool ok = co_await m_preferences.ensureLoaded();
    if (!self)
        co_return;
    m_loading = false;
    // A failed load counts as an empty list, so banners can still appear.
    QStringList stored = ok ? m_preferences.getStringList(welcomeDismissedPreference) : QStringList();
    stored.removeDuplicates();
    // A dismissal made while loading stays.
    for (const QString &k : m_dismissed.value_or(QStringList()))
        if (!stored.contains(k))
            stored << k;
    m_dismissed = stored;
    Q_EMIT changed();
}

// False as long as no list is there, so rebuild asks isLoaded as well.
bool WelcomeDismissals::isDismissed(const QString &key) const { return m_dismissed && m_dismissed->contains(key); }

// Lasts as long as this object; nothing is written to the preferences.
void WelcomeDismissals::hide(const QString &key)
{
    m_hidden.insert(key);
    Q_EMIT changed();
}

// The key is taken by value because the coroutine outlives the call, and a reference could dangle
// after the wait.
QCoro::Task<> WelcomeDismissals::dismissForever(QString key)
{
    if (!m_dismissed)
        m_dismissed = QStringList();
    if (!m_dismissed->contains(key))
        m_dismissed->append(key);
    // Emitted before the wait, so the banner goes away at once, even if the preferences can't be
    // loaded and nothing is written.
    Q_EMIT changed();
    QPointer<WelcomeDismissals> self(this);
    const bool ok = co_await m_preferences.ensureLoaded();
    if (!self || !ok)
        co_return;
    // Read after the wait, so keys added in the meantime are saved too.
    QStringList list = *m_dismissed;
    if (list.size() > storedWelcomeDismissals)
        list = list.mid(list.size() - storedWelcomeDismissals);
    m_preferences.setStringList(welcomeDismissedPreference, list);
}

WelcomeDismissals &welcomeDismissalsProvider(AppContainer &container)
{
    return container.provide<WelcomeDismissals>("welcomeDismissals", [&] {
        return std::make_unique<WelcomeDismissals>(preferencesProvider(container));
    });
}

ChannelWelcomeBanner::ChannelWelcomeBanner(AppContainer &container, const QString &conversation, QWidget *parent)
    : QFrame(parent), m_container(container), m_name(conversation), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("welcome-") + conversation);
    // Selected by a property: the name holds "#", which a style selector can't.
    setProperty("welcomeStrip", true);
    const AppTheme theme = themeProvider(container).state();
    const QColor primary = toQColor(theme.primary);
    setStyleSheet(QStringLiteral("QFrame[welcomeStrip=\"true\"] { background: rgba(%1,%2,%3,0.14); border-radius: 8px; }"
                                 "QLabel { color: %4; background: transparent; }"
                                 "QPushButton, QToolButton { color: %5; background: transparent; border: none; font-weight: 600; padding: 2px 6px; }")
                      .arg(primary.red()).arg(primary.green()).arg(primary.blue())
                      .arg(toQColor(theme.textPrimary).name(), primary.name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 6, 4);
    row->addWidget(new QLabel(QStringLiteral("👋"), this));
    m_text->setObjectName(QStringLiteral("welcomeText"));
    m_text->setTextFormat(Qt::PlainText);   // the channel's text, never markup
    m_text->setWordWrap(true);
    // Room for two lines; a longer text is cut off here and can be read in full in the tooltip.
    m_text->setMaximumHeight(m_text->fontMetrics().lineSpacing() * 2 + 2);
    row->addWidget(m_text, 1);
    auto *never = new QPushButton(QStringLiteral("No volver a mostrar"), this);
    never->setObjectName(QStringLiteral("welcomeNever"));
    connect(never, &QPushButton::clicked, this, &ChannelWelcomeBanner::dismissForever);
    row->addWidget(never);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("welcomeClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    connect(close, &QToolButton::clicked, this, &ChannelWelcomeBanner::hideForRun);
    row->addWidget(close);

    WelcomeDismissals &dismissals = welcomeDismissalsProvider(container);
    connect(&dismissals, &WelcomeDismissals::changed, this, &ChannelWelcomeBanner::rebuild);
    connect(&metadataNotifierProvider(container), &NotifierBase::changed, this, &ChannelWelcomeBanner::rebuild);
    // The signals are connected first, so the end of the load reaches rebuild. The direct call
    // after it is for a list that was loaded earlier, when no signal would come.
    dismissals.ensureLoaded();
    rebuild();
}

// Looked up under the lower-cased name; a missing entry or a text of blanks gives an empty string,
// which rebuild treats as no welcome.
QString ChannelWelcomeBanner::welcomeText() const
{
    const MetadataMap &all = metadataNotifierProvider(m_container).state();
    return all.value(m_name.toLower()).value(welcomeMetadataKey).trimmed();
}

void ChannelWelcomeBanner::rebuild()
{
    const QString text = welcomeText();
    const WelcomeDismissals &d = welcomeDismissalsProvider(m_container);
    const QString key = welcomeDismissKey(m_name, text);
    // Waiting for the list keeps a text dismissed in an earlier run from flashing up at the start.
    m_shown = m_name.startsWith(u'#') && !text.isEmpty() && d.isLoaded() && !d.isDismissed(key) && !d.isHidden(key);
    if (m_shown) {
        m_text->setText(text);
        m_text->setToolTip(text);
    }
    setVisible(m_shown);
}

std::optional<QString> ChannelWelcomeBanner::shownText() const
{
    // Goes by m_shown, not isVisible(), which is also false while a parent is hidden. The label
    // can still hold an old text when the strip is not shown.
    return m_shown ? std::optional<QString>(m_text->text()) : std::nullopt;
}

void ChannelWelcomeBanner::hideForRun() { welcomeDismissalsProvider(m_container).hide(welcomeDismissKey(m_name, welcomeText())); }

void ChannelWelcomeBanner::dismissForever()
{
    // Starts the coroutine without waiting for it; the strip is hidden by the signal it emits
    // before its first wait.
    welcomeDismissalsProvider(m_container).dismissForever(welcomeDismissKey(m_name, welcomeText()));
}

QWidget *makeChannelWelcomeBanner(AppContainer &container, const QString &conversation, QWidget *parent)
{
    return new ChannelWelcomeBanner(container, conversation, parent);
}
