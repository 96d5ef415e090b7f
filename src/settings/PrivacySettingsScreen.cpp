/*
 * Builds the privacy page and its add-nick dialog, and carries each user action to
 * PrivacySettings. The page starts on a spinner, loads the settings, copies them into its own
 * value fields and draws switches and nick rows from those copies. A click starts a coroutine that
 * awaits the setter, updates the copy, redraws and emits settled(). The page can be closed during
 * such an await, so each coroutine checks a QPointer to it before touching a member again.
 */
#include "settings/PrivacySettingsScreen.h"

#include "settings/PrivacySettings.h"
#include "settings/SettingsWidgetPalette.h"

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QPixmap>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using Kind = PrivacyAddUserDialog::Kind;

namespace {

enum class Glyph { Add, RemoveCircle };

// Small drawn icons, so the screen looks the same whatever icon theme the
// desktop has.
QIcon glyphIcon(Glyph glyph, const QColor &colour)
{
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2 it holds
    // 40 x 40 pixels, while the shapes below still use 20 x 20 coordinates. The ratio must be set
    // before the painter opens, or the drawing would fill only a quarter of it.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pix(QSize(20, 20) * dpr);
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    if (glyph == Glyph::RemoveCircle) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(1, 1, 18, 18));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(5, 9, 10, 2.2), 1, 1);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(4, 9, 12, 2.2), 1, 1);
        p.drawRoundedRect(QRectF(9, 4, 2.2, 12), 1, 1);
    }
    return QIcon(pix);
}

} // namespace

// One dialog serves both lists; kind only changes the title and the confirm text. It never saves
// or closes itself on confirm: it emits confirmed() and stays open until the screen has saved the
// nick and calls accept().
PrivacyAddUserDialog::PrivacyAddUserDialog(Kind kind, QWidget *parent)
    : QDialog(parent), m_field(new QLineEdit(this)), m_confirm(new QPushButton(this)),
      m_cancel(new QPushButton(QStringLiteral("Cancelar"), this))
{
    const bool blocked = kind == Kind::Blocked;
    setWindowTitle(blocked ? QStringLiteral("Bloquear Usuario") : QStringLiteral("Agregar Usuario Permitido"));
    m_confirm->setText(blocked ? QStringLiteral("Bloquear") : QStringLiteral("Agregar"));
    m_field->setPlaceholderText(QStringLiteral("ejemplo: usuario123"));
    m_field->setAccessibleName(QStringLiteral("Nick del usuario"));

    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(windowTitle(), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("Nick del usuario"), this));
    column->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    // As the default button it also answers Enter typed in the nick field.
    m_confirm->setDefault(true);
    m_cancel->setFlat(true);
    setMinimumWidth(320);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // Blank input leaves the dialog open with no signal. The text goes out as typed, since
        // PrivacySettings normalizes it.
        if (m_field->text().trimmed().isEmpty())
            return;
        Q_EMIT confirmed(m_field->text());
    });
}

PrivacySettingsScreen::PrivacySettingsScreen(PrivacySettings &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_appBar(new QLabel(QStringLiteral("Privacidad"), this)),
      m_stack(new QStackedWidget(this)), m_incognito(new QCheckBox(this)), m_hidePresence(new QCheckBox(this)),
      m_hideTyping(new QCheckBox(this)), m_allowWhois(new QCheckBox(this)), m_saveHistory(new QCheckBox(this))
{
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appBar->setObjectName(QStringLiteral("privacyAppBar"));
    m_appBar->setProperty("pageTitle", true);   // hidden under a page bar that names it
    m_appBar->setContentsMargins(16, 14, 16, 14);
    column->addWidget(m_appBar);

    // Added first, so this is page 0 and shows until the load ends; the scroll area becomes page
    // 1, the index loadPrivacySettingsThenRefresh() switches to.
    auto *loadingPage = new QWidget(m_stack);
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    auto *spinner = new QProgressBar(loadingPage);
    // An equal minimum and maximum turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(120);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(loadingPage);

    auto *scroll = new QScrollArea(m_stack);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(buildBody());
    m_stack->addWidget(scroll);
    column->addWidget(m_stack, 1);

    // One handler serves the five switches and tells them apart by pointer. It listens to
    // toggled(), which setChecked() also emits, so refresh() has to block signals while it sets a
    // box.
    for (QCheckBox *box : {m_incognito, m_hidePresence, m_hideTyping, m_allowWhois, m_saveHistory})
        connect(box, &QCheckBox::toggled, this, [this, box](bool on) { onSwitch(box, on); });

    restyle();
    // Must stay last. A QCoro task starts running at once, so if nothing suspends it, refresh()
    // runs inside this constructor and needs the stack, switches and list rows to exist.
    loadPrivacySettingsThenRefresh();
}

// Moves a checkbox made by the constructor into a new card. The card becomes the box's direct
// parent, and refresh() relies on that to enable or dim the whole card through parentWidget().
QWidget *PrivacySettingsScreen::switchCard(QCheckBox *box, const QString &title, const QString &line)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("privacyCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    auto *texts = new QVBoxLayout;
    auto *titleLabel = new QLabel(title, card);
    titleLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto *lineLabel = new QLabel(line, card);
    lineLabel->setObjectName(QStringLiteral("secondaryLine"));
    lineLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    texts->addWidget(lineLabel);
    row->addLayout(texts, 1);
    box->setParent(card);
    box->setAccessibleName(title);
    row->addWidget(box, 0, Qt::AlignVCenter);
    return card;
}

QWidget *PrivacySettingsScreen::buildBody()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("privacyBody"));
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(16);
    list->addWidget(switchCard(m_incognito, QStringLiteral("Modo Incógnito"),
                               QStringLiteral("No guarda historial ni datos de sesión")));
    list->addWidget(switchCard(m_hidePresence, QStringLiteral("Ocultar Estado de Presencia"),
                               QStringLiteral("Otros usuarios no verán tu estado")));
    list->addWidget(switchCard(m_hideTyping, QStringLiteral("Ocultar Indicador de Escritura"),
                               QStringLiteral("No mostrar cuando estás escribiendo")));
    list->addWidget(switchCard(m_allowWhois, QStringLiteral("Permitir WHOIS"),
                               QStringLiteral("Permitir que otros usuarios vean tu información")));
    list->addWidget(switchCard(m_saveHistory, QStringLiteral("Guardar Historial"),
                               QStringLiteral("Guardar mensajes en el historial local")));

    // Builds one expandable nick list. The reference parameters are outputs: each call fills the
    // member pointers of its own kind, which rebuildList() and removeButtonFor() use later, so
    // both calls must come before the first refresh().
    const auto listCard = [this, list](Kind kind, QToolButton *&header, QLabel *&subtitle, QWidget *&inner,
                                       QVBoxLayout *&rows, QPushButton *&add, const QString &title,
                                       const QString &addText) {
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("privacyCard"));
        card->setAttribute(Qt::WA_StyledBackground);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(16, 12, 16, 12);
        // The header: title and count on the left, the expand arrow on the
        // right; a click anywhere on it opens or closes the card.
        auto *headerRow = new QWidget(card);
        headerRow->setCursor(Qt::PointingHandCursor);
        auto *headerLine = new QHBoxLayout(headerRow);
        headerLine->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        auto *titleLabel = new QLabel(title, headerRow);
        titleLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
        subtitle = new QLabel(headerRow);
        subtitle->setObjectName(QStringLiteral("secondaryLine"));
        texts->addWidget(titleLabel);
        texts->addWidget(subtitle);
        headerLine->addLayout(texts, 1);
        header = new QToolButton(headerRow);
        header->setCheckable(true);
        header->setAutoRaise(true);
        header->setArrowType(Qt::RightArrow);
        header->setStyleSheet(QStringLiteral("QToolButton, QToolButton:checked { background: transparent; border: none; }"));
        header->setAccessibleName(title);
        headerLine->addWidget(header, 0, Qt::AlignVCenter);
        // A plain QWidget has no clicked signal, so the screen filters the row's events and uses
        // this map to find the arrow to toggle. Clicks on the labels reach the row too, because a
        // plain label leaves mouse events to its parent.
        headerRow->installEventFilter(this);
        m_headerRows.insert(headerRow, header);
        column->addWidget(headerRow);
        inner = new QWidget(card);
        auto *innerColumn = new QVBoxLayout(inner);
        innerColumn->setContentsMargins(0, 8, 0, 0);
        rows = new QVBoxLayout;
        innerColumn->addLayout(rows);
        add = new QPushButton(glyphIcon(Glyph::Add, SettingsPalette::primary(this)), addText, inner);
        add->setFlat(true);
        add->setStyleSheet(QStringLiteral("text-align: left;"));
        innerColumn->addWidget(add);
        // Starts closed, in step with the unchecked button and its right-pointing arrow.
        inner->setVisible(false);
        column->addWidget(inner);
        QWidget *innerPtr = inner;
        QToolButton *arrow = header;
        // Bound to toggled() rather than clicked(), because the toggle() call in eventFilter()
        // emits only the former. Clicks on the arrow and on the rest of the header thus take the
        // same path.
        connect(header, &QToolButton::toggled, innerPtr, [innerPtr, arrow](bool open) {
            innerPtr->setVisible(open);
            arrow->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        });
        connect(add, &QPushButton::clicked, this, [this, kind] { openAddDialog(kind); });
        list->addWidget(card);
    };
    listCard(Kind::Blocked, m_blockedHeader, m_blockedSubtitle, m_blockedBody, m_blockedRows, m_blockButton,
             QStringLiteral("Usuarios Bloqueados"), QStringLiteral("Bloquear Usuario"));
    listCard(Kind::Allowed, m_allowedHeader, m_allowedSubtitle, m_allowedBody, m_allowedRows, m_allowButton,
             QStringLiteral("Usuarios Permitidos"), QStringLiteral("Agregar Usuario"));
    list->addStretch(1);
    return body;
}

bool PrivacySettingsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // value() gives a null pointer for an object that is not a header row, so other widgets'
        // events fall through. The arrow consumes its own clicks, which keeps one click from
        // toggling the card twice.
        if (QToolButton *arrow = m_headerRows.value(watched))
            arrow->toggle();
    }
    return QWidget::eventFilter(watched, event);
}

void PrivacySettingsScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Colours are baked into the style sheets as text, so a new palette shows there only after
    // they are built again.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void PrivacySettingsScreen::restyle()
{
    using namespace SettingsPalette;
    m_appBar->setStyleSheet(QStringLiteral("#privacyAppBar { background: %1; color: %2; font-size: 20px; "
                                           "font-weight: 600; }")
                                .arg(css(primary(this)), css(onPrimary(this))));
    // Set on the screen itself, so the rules reach cards and labels by object name. The disabled
    // variant draws the secondary line at half opacity, which is how a card switched off by
    // refresh() shows it.
    setStyleSheet(QStringLiteral("#privacyBody { background: %1; } #privacyCard { background: %2; border-radius: 12px; }"
                                 " #secondaryLine { color: %3; } #secondaryLine:disabled { color: %4; }")
                      .arg(css(background(this)), css(surface(this)), css(textSecondary(this)),
                           css(withOpacity(textSecondary(this), 0.5))));
}

QCoro::Task<> PrivacySettingsScreen::loadPrivacySettingsThenRefresh()
{
    QPointer<PrivacySettingsScreen> self(this);
    // The result is not checked: if the store cannot be opened, the settings keep the values they
    // had, and the page shows those instead of staying on the spinner.
    co_await m_settings.load();
    if (!self)
        co_return;
    m_incognitoValue = m_settings.incognito();
    m_hidePresenceValue = m_settings.hidePresence();
    m_hideTypingValue = m_settings.hideTyping();
    m_allowWhoisValue = m_settings.allowWhois();
    m_saveHistoryValue = m_settings.saveHistory();
    m_blocked = m_settings.blockedUsers();
    m_allowed = m_settings.allowedUsers();
    m_loading = false;
    // Fills the widgets before the page is switched, so the user does not see unset switches or
    // empty counts first.
    refresh();
    m_stack->setCurrentIndex(1);
    Q_EMIT loaded();
}

void PrivacySettingsScreen::refresh()
{
    const auto set = [](QCheckBox *box, bool on, bool enabled) {
        // Without the blocker, setChecked() would emit toggled() and onSwitch() would save a value
        // that was only being displayed.
        const QSignalBlocker block(box);
        box->setChecked(on);
        // The whole card dims with its switch.
        box->parentWidget()->setEnabled(enabled);
    };
    set(m_incognito, m_incognitoValue, true);
    set(m_hidePresence, m_hidePresenceValue, !m_incognitoValue);
    set(m_hideTyping, m_hideTypingValue, true);
    set(m_allowWhois, m_allowWhoisValue, true);
    set(m_saveHistory, m_saveHistoryValue, !m_incognitoValue);
    rebuildList(Kind::Blocked);
    rebuildList(Kind::Allowed);
}

// Throws away the rows of one list and builds them anew from the screen's copy, then updates the
// count in the header. The add button sits outside this layout and is left alone.
void PrivacySettingsScreen::rebuildList(Kind kind)
{
    const bool blocked = kind == Kind::Blocked;
    const QStringList &nicks = blocked ? m_blocked : m_allowed;
    QVBoxLayout *rows = blocked ? m_blockedRows : m_allowedRows;
    QWidget *inner = blocked ? m_blockedBody : m_allowedBody;
    // Rows go later: this may run inside a click of one of their buttons.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            // Old rows live on until the event loop deletes them. Clearing their names keeps
            // removeButtonFor() from finding a dying button instead of the new one with the same
            // nick.
            for (QObject *child : old->findChildren<QObject *>())
                child->setObjectName(QString());
            old->deleteLater();
        }
        // takeAt() hands over ownership of the layout item, and deleting the item does not delete
        // its widget.
        delete item;
    }
    for (const QString &nick : nicks) {
        auto *row = new QWidget(inner);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new QLabel(nick, row), 1);
        auto *remove = new QToolButton(row);
        // The name carries the nick as listed, for example "remove:ana", and is the key
        // removeButtonFor() searches by.
        remove->setObjectName(QStringLiteral("remove:") + nick);
        remove->setIcon(glyphIcon(Glyph::RemoveCircle, SettingsPalette::error(this)));
        remove->setIconSize(QSize(20, 20));
        remove->setToolTip(QStringLiteral("Quitar"));
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this, [this, kind, nick] { onRemove(kind, nick); });
        line->addWidget(remove);
        rows->addWidget(row);
    }
    // Three nicks give "3 usuarios". An empty blocked list shows "0 usuarios", while an empty
    // allowed list shows a sentence in place of the count.
    const QString count = QString::number(nicks.size()) + QStringLiteral(" usuarios");
    if (blocked)
        m_blockedSubtitle->setText(count);
    else
        m_allowedSubtitle->setText(nicks.isEmpty() ? QStringLiteral("Todos pueden ver tu estado") : count);
}

// Searches only the body of the given list, so a nick present in both lists gives the right
// button. The nick must be in normalized form; the result is null when no row has it.
QToolButton *PrivacySettingsScreen::removeButtonFor(Kind kind, const QString &nick) const
{
    QWidget *inner = kind == Kind::Blocked ? m_blockedBody : m_allowedBody;
    return inner->findChild<QToolButton *>(QStringLiteral("remove:") + nick);
}

// Runs from a signal, so nobody awaits the task; QCoro keeps it going after the handler returns.
// The value copies change only after the await, and the closing refresh() brings the boxes and the
// dimmed cards in line with them.
QCoro::Task<> PrivacySettingsScreen::onSwitch(QCheckBox *box, bool on)
{
    QPointer<PrivacySettingsScreen> self(this);
    if (box == m_incognito) {
        co_await m_settings.setIncognito(on);
        if (!self)
            co_return;
        // Mirrors what setIncognito() did to the settings: on also clears history saving, and off
        // leaves it as it was.
        m_incognitoValue = on;
        if (on)
            m_saveHistoryValue = false;
    } else if (box == m_hidePresence) {
        co_await m_settings.setHidePresence(on);
        if (!self)
            co_return;
        m_hidePresenceValue = on;
    } else if (box == m_hideTyping) {
        co_await m_settings.setHideTyping(on);
        if (!self)
            co_return;
        m_hideTypingValue = on;
    } else if (box == m_allowWhois) {
        co_await m_settings.setAllowWhois(on);
        if (!self)
            co_return;
        m_allowWhoisValue = on;
    } else if (box == m_saveHistory) {
        co_await m_settings.setSaveHistory(on);
        if (!self)
            co_return;
        // Read back instead of taken from the argument, because setSaveHistory() ignores the call
        // while incognito is on. In that case refresh() returns the box to the value really in
        // force.
        m_saveHistoryValue = m_settings.saveHistory();
    }
    refresh();
    Q_EMIT settled();
}

// Takes the nick by value because the caller's copy belongs to the clicked button's connection,
// which may go away with its row during the await. Rows show normalized nicks, so the exact
// removal from the screen's copy matches.
QCoro::Task<> PrivacySettingsScreen::onRemove(Kind kind, QString nick)
{
    QPointer<PrivacySettingsScreen> self(this);
    if (kind == Kind::Blocked)
        co_await m_settings.removeBlocked(nick);
    else
        co_await m_settings.removeAllowed(nick);
    if (!self)
        co_return;
    (kind == Kind::Blocked ? m_blocked : m_allowed).removeAll(nick);
    rebuildList(kind);
    Q_EMIT settled();
}

void PrivacySettingsScreen::openAddDialog(Kind kind)
{
    // Closes an earlier dialog first, so at most one is open and m_dialog refers to the newest.
    if (m_dialog)
        m_dialog->reject();
    auto *dialog = new PrivacyAddUserDialog(kind, this);
    // The dialog deletes itself once accepted or rejected; later code must not assume that it
    // still exists.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    connect(dialog, &PrivacyAddUserDialog::confirmed, this, [this, kind](const QString &nick) { onConfirm(kind, nick); });
    m_dialog = dialog;
    dialog->show();
}

// Saves the nick while the dialog stays visible, then updates the list and closes the dialog. The
// nick is held by value, as the signal's argument is a reference that need not outlive the first
// suspension.
QCoro::Task<> PrivacySettingsScreen::onConfirm(Kind kind, QString nick)
{
    QPointer<PrivacySettingsScreen> self(this);
    // Remembers the dialog that asked, since m_dialog may point to another by the time the save
    // ends. The pointer turns null if that dialog is deleted meanwhile.
    QPointer<PrivacyAddUserDialog> dialog(m_dialog);
    if (kind == Kind::Blocked)
        co_await m_settings.addBlocked(nick);
    else
        co_await m_settings.addAllowed(nick);
    if (!self || !dialog || !dialog->isVisible())
        co_return;
    // Repeats the rule of PrivacySettings for the screen's own copy: with "ana" listed, entering "
    // Ana " adds no second row but still closes the dialog.
    const QString n = PrivacySettings::normalizeNick(nick);
    QStringList &shown = kind == Kind::Blocked ? m_blocked : m_allowed;
    if (!n.isEmpty() && !shown.contains(n))
        shown.append(n);
    rebuildList(kind);
    dialog->accept();
    Q_EMIT settled();
}
