/*
 * Lets an administrator set a seasonal theme for the whole network by writing one metadata key on
 * one channel. The session's nick decides a shared allowed flag; the panel flow tests that flag,
 * opens a modal dialog and, once it is accepted, starts a coroutine that sends the choice. Success
 * is read from the network theme notifier, polled until its state equals the choice, and a toast
 * or a failure dialog tells the user. The chat screen is held through a QPointer because it can go
 * away while the dialog or the wait is open.
 */
#include "settings/pages/FestiveAdminPanel.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenProviders.h"
#include "settings/SeasonalTheme.h"
#include "settings/ThemeNotifier.h"
#include "settings/pages/SettingsRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Together with kCheckMs this bounds the wait for the echo: 16 * 250 ms = 4 s.
constexpr int kChecks = 16;
constexpr int kCheckMs = 250;
const QString kChannel = QStringLiteral("#parlavox");
const QString kKey = QStringLiteral("parlavox.theme");

// fromRgba keeps the alpha, which the QColor(QRgb) constructor would drop; the result is
// #AARRGGBB, a form style sheets accept.
QString css(Argb c) { return QColor::fromRgba(c).name(QColor::HexArgb); }
// Scales the colour's own alpha instead of replacing it: an opaque colour at 0.18 ends with alpha
// 46 of 255 (#2E......), and a half-transparent one with about half of that.
QString cssAlpha(Argb c, double opacity)
{
    QColor q = QColor::fromRgba(c);
    q.setAlphaF(q.alphaF() * opacity);
    return q.name(QColor::HexArgb);
}

// False once the widget has been destroyed, since the QPointer is then null, and also while it or
// an ancestor is hidden.
bool shown(const QPointer<QWidget> &w) { return w && w->isVisible(); }
} // namespace

FestiveAdminConfig &festiveAdminConfigProvider(AppContainer &container)
{
    return container.provide<FestiveAdminConfig>("festiveAdminConfig", [] { return std::make_unique<FestiveAdminConfig>(); });
}

// The nick is trimmed and lowered but the list is not, so its entries must be lower case: " ABC "
// matches an entry "abc", while an entry "Abc" could never match. A missing or blank nick is
// refused.
bool isFestiveAdmin(const FestiveAdminConfig &config, const std::optional<QString> &nick)
{
    if (!nick || nick->trimmed().isEmpty())
        return false;
    return config.festiveAdminNicks.contains(nick->trimmed().toLower());
}

void installFestiveAdminAllowed(AppContainer &container)
{
    IRCService &irc = ircServiceProvider(container);
    StateNotifier<bool> &allowed = festiveAdminAllowedProvider(container);
    // The configuration is looked up at each run, so a changed nick list counts from the next
    // refresh. The captured references mean that the container and the service must outlive these
    // connections.
    auto refresh = [&container, &irc, &allowed] {
        const QString nick = irc.currentNick();
        allowed.setState(isFestiveAdmin(festiveAdminConfigProvider(container),
                                        nick.isEmpty() ? std::nullopt : std::optional<QString>(nick)));
    };
    // The nick is set at the connection without a nick change.
    QObject::connect(&irc, &IRCService::nickChanged, &allowed, refresh);
    QObject::connect(&irc, &IRCService::connected, &allowed, refresh);
    // An empty nick becomes nullopt, which isFestiveAdmin answers with false.
    QObject::connect(&irc, &IRCService::disconnected, &allowed, refresh);
    // Covers a session that was already connected before the signals were hooked up.
    refresh();
}

// ---- dialog ---------------------------------------------------------------------------------

FestiveAdminDialog::FestiveAdminDialog(const AppTheme &palette, std::optional<QString> currentId, QWidget *parent)
    : QDialog(parent)
    , m_palette(palette)
    , m_current(std::move(currentId))
    , m_selected(m_current)
    , m_apply(new QPushButton(QStringLiteral("🌐 Aplicar a toda la red"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancelar"), this))
{
    // m_selected starts as a copy of m_current, not of the parameter, which has been moved from by
    // then; this relies on m_current being declared first in the class.
    setObjectName(QStringLiteral("festiveAdminDialog"));
    setWindowTitle(QStringLiteral("🎉 Panel de administración"));
    setStyleSheet(QStringLiteral("#festiveAdminDialog { background: %1; }").arg(css(palette.background)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("🎉 Panel de administración"), this);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 19px; font-weight: 600;").arg(css(palette.textPrimary)));
    column->addWidget(title);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("festiveContent"));
    content->setStyleSheet(QStringLiteral("#festiveContent { background: %1; }").arg(css(palette.background)));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    auto *intro = new QLabel(QStringLiteral("Tema festivo para TODA la red. Se aplica al momento a todos los conectados "
                                            "(salvo a quien lo haya desactivado en su selector de temas)."),
                             content);
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(palette.textSecondary)));
    list->addWidget(intro);
    list->addSpacing(8);

    // One row of the list. A null id stands for no network theme, and a null base means the row
    // gets no colour dots.
    struct Option {
        std::optional<QString> id;
        QString emoji, label, line;
        std::optional<AppTheme> base;
    };
    // The entry without a theme has to stay at index 0; the seasonal themes follow from index 1 in
    // the order of seasonalThemes().
    QList<Option> options = {{std::nullopt, QStringLiteral("🚫"), QStringLiteral("Ninguno"),
                              QStringLiteral("Cada usuario ve su propio tema"), std::nullopt}};
    for (const SeasonalTheme &t : seasonalThemes())
        options.append({t.id, t.emoji, t.label, t.dateText, t.baseTheme});
    for (int i = 0; i < options.size(); ++i) {
        const Option &o = options[i];
        auto *row = new ClickableFrame(content);
        // The shared name is what the selector in restyle() and its border apply to, so the labels
        // inside the row are not framed as well.
        row->setObjectName(QStringLiteral("festiveOption"));
        row->setAttribute(Qt::WA_StyledBackground);
        row->setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->setSpacing(12);
        auto *emoji = new QLabel(o.emoji, row);
        emoji->setStyleSheet(QStringLiteral("font-size: 26px; background: transparent; border: none;"));
        layout->addWidget(emoji);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        // Marks the theme in force when the dialog opened, and stays there when another row is
        // chosen. Two null ids compare equal, so the first row gets the mark when the network has
        // no theme.
        auto *label = new QLabel(o.label + (o.id == m_current ? QStringLiteral("  · activo") : QString()), row);
        label->setObjectName(QStringLiteral("optionLabel"));
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; background: transparent; border: none;")
                                 .arg(css(palette.textPrimary)));
        auto *line = new QLabel(o.line, row);
        line->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent; border: none;")
                                .arg(css(palette.textSecondary)));
        texts->addWidget(label);
        texts->addWidget(line);
        layout->addLayout(texts, 1);
        if (o.base) {
            for (Argb c : {o.base->primary, o.base->secondary, o.base->accent, o.base->background}) {
                auto *dot = new QLabel(row);
                dot->setObjectName(QStringLiteral("colourDot"));
                dot->setFixedSize(14, 14);
                dot->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #3DFFFFFF; border-radius: 7px;")
                                       .arg(css(c)));
                layout->addSpacing(3);
                layout->addWidget(dot);
            }
        }
        // The index is captured by value because the loop variable is gone when the click arrives.
        connect(row, &ClickableFrame::clicked, this, [this, i] { choose(i); });
        list->addWidget(row);
        // m_options and m_ids are parallel lists: both must grow together, as choose() and
        // restyle() use one index for the two.
        m_options.append(row);
        m_ids.append(o.id);
    }
    list->addStretch(1);
    // The content gets its layout before it is handed to the scroll area, as QScrollArea requires
    // for it to show.
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could trigger
    // one; here that might change the theme for everyone.
    m_apply->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &QDialog::accept);
    // The list gets 460 px and the column's side margins take 24 + 24. Only the height can be
    // resized.
    setFixedWidth(460 + 48);
    resize(width(), 620);
    // Needs both lists filled, so it comes last.
    restyle();
}

// Returns the text as displayed, including the mark of the active theme, and an empty string for
// an index out of range.
QString FestiveAdminDialog::labelText(int index) const
{
    auto *label = m_options.value(index) ? m_options[index]->findChild<QLabel *>(QStringLiteral("optionLabel")) : nullptr;
    return label ? label->text() : QString();
}

// Four for an option with a base palette; zero for one without it or for an index out of range.
int FestiveAdminDialog::dotCount(int index) const
{
    return m_options.value(index) ? int(m_options[index]->findChildren<QLabel *>(QStringLiteral("colourDot")).size()) : 0;
}

// Only moves the selection inside the dialog. Nothing is sent until the dialog is accepted and its
// owner reads selectedId().
void FestiveAdminDialog::choose(int index)
{
    if (index < 0 || index >= m_ids.size())
        return;
    m_selected = m_ids[index];
    restyle();
}

void FestiveAdminDialog::restyle()
{
    for (int i = 0; i < m_options.size(); ++i) {
        const bool selected = m_ids[i] == m_selected;
        // Both states have a 2 px border, transparent when not selected, so the row's content does
        // not shift as the selection moves.
        m_options[i]->setStyleSheet(
            selected ? QStringLiteral("#festiveOption { background: %1; border: 2px solid %2; border-radius: 10px; }")
                           .arg(cssAlpha(m_palette.accent, 0.18), css(m_palette.accent))
                     : QStringLiteral("#festiveOption { background: %1; border: 2px solid transparent; border-radius: 10px; }")
                           .arg(css(m_palette.surface)));
    }
}

// Opens the dialog without blocking. It deletes itself on closing, so the returned pointer must
// not be kept beyond that.
QDialog *festiveThemeSaveFailedDialog(QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("festiveThemeSaveFailedDialog"));
    dialog->setWindowTitle(QStringLiteral("El servidor no aceptó el cambio"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->addWidget(new ThemedLabel(QStringLiteral("El servidor no aceptó el cambio"), ThemedLabel::Tone::Primary, 18,
                                      600, false, dialog));
    column->addWidget(new ThemedLabel(QStringLiteral("Para guardar el tema de la red tienes que estar en #parlavox y ser "
                                                     "operador (@) del canal o IRCop."),
                                      ThemedLabel::Tone::Primary, 14, 400, false, dialog));
    auto *ok = new QPushButton(QStringLiteral("Entendido"), dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(ok, 0, Qt::AlignRight);
    dialog->open();
    return dialog;
}

// ---- flow -----------------------------------------------------------------------------------

namespace {
// Sends the choice and waits for the server's echo.
QCoro::Task<> applyFestiveChoice(AppContainer &container, QPointer<QWidget> screen, std::optional<QString> selected)
{
    // The first entry's choice goes out as nullopt, and the loop below then waits for the network
    // state to become null too.
    ircServiceProvider(container).setMetadata(kChannel, kKey, selected);
    NetworkFestiveThemeNotifier &network = networkFestiveThemeProvider(container);
    Clock &clock = clockProvider(container);
    for (int check = 0; check < kChecks; ++check) {
        // Sleeps before looking, so the checks fall at 250, 500 and so on up to 4000 ms.
        co_await clock.sleep(kCheckMs);
        // Has to be tested again after each suspension, because the screen may have been closed or
        // destroyed meanwhile.
        if (!shown(screen))
            co_return;
        if (network.state() == selected) {
            // With no theme found for the choice, the toast falls back to the "Ninguno" label.
            const std::optional<SeasonalTheme> theme = findSeasonalTheme(selected);
            if (OverlayHost *host = OverlayHost::of(screen))
                host->showTopToastText(QStringLiteral("Tema festivo de la red: ")
                                       + (theme ? theme->label : QStringLiteral("Ninguno")));
            co_return;
        }
    }
    // Reached only when the checks ran out without a match, since the other outcomes return inside
    // the loop.
    if (shown(screen))
        festiveThemeSaveFailedDialog(screen);
}
} // namespace

// The task completes as soon as the dialog is open: awaiting it does not wait for the user's
// choice, which is handled from the finished signal.
QCoro::Task<> festiveAdminPanel(AppContainer &container, QWidget *chatScreen)
{
    QPointer<QWidget> screen(chatScreen);
    if (!shown(screen) || !festiveAdminAllowedProvider(container).state())
        co_return;
    // A copy, so the dialog keeps these colours even if the theme changes while it is open.
    const AppTheme palette = themeProvider(container).state();
    auto *dialog = new FestiveAdminDialog(palette, networkFestiveThemeProvider(container).state(), screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [&container, screen, dialog](int result) {
        // The selection is read here and passed by value because the dialog is deleted after
        // closing. The returned task is dropped on purpose: a QCoro task starts at once and runs
        // on without its handle.
        if (result == QDialog::Accepted && shown(screen))
            applyFestiveChoice(container, screen, dialog->selectedId());
    });
    dialog->open();
}
