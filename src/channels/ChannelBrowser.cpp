/*
 * The server's channel list is fetched, filtered, sorted and shown, and a chosen or typed channel
 * is joined. ChannelBrowserState holds the rows in m_all and describes what is visible as indices
 * in m_shown, so searching and sorting need not copy rows. User actions go to the state, which
 * emits changed(); ChannelBrowser::rebuild() then reads the state back and feeds the model.
 * Lower-cased texts are filled in gradually from the front of m_all, and anything that compares
 * names or topics must complete them first.
 */
#include "channels/ChannelBrowser.h"

#include "channels/ChannelRowViews.h"
#include "core/AppContainer.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenProviders.h"
#include "settings/ThemeNotifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

ChannelBrowserState::ChannelBrowserState(IRCService &irc, QObject *parent) : QObject(parent), m_irc(irc) {}

ChannelBrowserState::~ChannelBrowserState() = default;

// The loading flag is set before changed() so that the dialog shows its waiting text and disables
// the reload button. The listener is in place before the request goes out, so the reply cannot
// slip past it.
void ChannelBrowserState::requestList()
{
    m_loading = true;
    Q_EMIT changed();
    // One-shot; it stays until its reply even when the browser is gone
    // (the context is the session), and then only removes itself.
    auto connection = std::make_shared<QMetaObject::Connection>();
    QPointer<ChannelBrowserState> self(this);
    *connection = m_irc.addListener(&IRCService::channelListReceived, &m_irc, [connection, self](const IrcRowList &rows) {
        QObject::disconnect(*connection);
        if (self)
            self->onChannelList(rows);
    });
    m_irc.requestChannelList();
}

// From the clear() until applySearch() m_shown still indexes the previous list, so nothing in
// between may emit changed() or read shown rows. Entries that listable() turns down are skipped,
// which makes the reserved size an upper limit. The search text and order survive a reload and
// apply to the new rows.
void ChannelBrowserState::onChannelList(const IrcRowList &rows)
{
    m_all.clear();
    m_all.reserve(rows.size());
    // The rows show first; their lower-cased copies follow in slices on the
    // next turns, or at once when a search or a name/topic order needs them.
    for (const QVariantMap &row : rows)
        if (std::optional<ChannelRow> r = ChannelRow::listable(row, false))
            m_all.append(std::move(*r));
    m_lowered = 0;
    m_loading = false;
    applySearch();
    scheduleLowering();
}

// Extends the lowered prefix by up to count rows and stops at the end of the list: with 4500 rows,
// slices of 2000 end at 2000, 4000 and 4500. Passing m_all.size() therefore finishes whatever is
// left, and costs nothing when all is done. Writing to m_all detaches it from the list the model
// shares, so the model keeps its older rows until the next rebuild().
void ChannelBrowserState::lowerRows(qsizetype count)
{
    const qsizetype end = std::min(m_all.size(), m_lowered + count);
    for (; m_lowered < end; ++m_lowered)
        m_all[m_lowered].fillLowered();
}

// At most one slice is queued at a time. If a new list arrives meanwhile, m_lowered is back at 0
// and the slice already queued simply starts on the new rows.
void ChannelBrowserState::scheduleLowering()
{
    if (m_lowered >= m_all.size() || m_loweringScheduled)
        return;
    m_loweringScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        // The flag must drop before scheduleLowering() is called again, or that call would return
        // at once and the chain would stop after one slice. With `this` as context, a queued slice
        // is discarded when the state is destroyed.
        m_loweringScheduled = false;
        lowerRows(kLoweringSlice);
        scheduleLowering();
    }, Qt::QueuedConnection);
}

void ChannelBrowserState::setSearchText(const QString &text)
{
    m_search = text;
    applySearch();
}

void ChannelBrowserState::applySearch()
{
    // A search of blanks only counts as no search here, so it does not force the remaining rows to
    // be lowered.
    if (!m_search.trimmed().isEmpty())
        lowerRows(m_all.size());
    m_shown = searchChannelRows(m_all, m_search);
    sortRows();
}

// Choosing the current order flips its direction; another order starts descending. From the
// initial users order, a click on users gives ascending, then one on name gives name descending.
void ChannelBrowserState::selectSort(ChannelSortType type)
{
    if (type == m_sort) {
        m_ascending = !m_ascending;
    } else {
        m_sort = type;
        m_ascending = false;
    }
    sortRows();
}

// Searches, order changes and new lists all end here, so this is where their changed() is emitted,
// once m_shown is complete. Only the order by users can do without the lower-cased texts.
void ChannelBrowserState::sortRows()
{
    if (m_sort != ChannelSortType::users)
        lowerRows(m_all.size());
    sortChannelRows(m_all, m_shown, m_sort, m_ascending);
    Q_EMIT changed();
}

QList<ChannelRow> ChannelBrowserState::shownRows() const
{
    QList<ChannelRow> out;
    out.reserve(m_shown.size());
    for (int i : m_shown)
        out.append(m_all[i]);
    return out;
}

// ---- the list's model ----------------------------------------------------------------------

void ChannelBrowserModel::setRows(const QList<ChannelRow> &rows, const QList<int> &order)
{
    // Rows and order have to change together inside the reset, since data() looks up one through
    // the other: with order {4, 0} the first line shows m_rows[4]. Views drop their selection and
    // current item on a reset.
    beginResetModel();
    m_rows = rows;
    m_order = order;
    endResetModel();
}

int ChannelBrowserModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_order.size()); }

QVariant ChannelBrowserModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_order.size())
        return {};
    const ChannelRow &r = m_rows[m_order[index.row()]];
    switch (role) {
    case Qt::DisplayRole: return r.name;
    case Qt::ToolTipRole: return r.topic.isEmpty() ? QVariant() : QVariant(r.topic);
    case ChannelTextRowModel::SubtitleRole: return r.topic;
    case ChannelTextRowModel::BadgeRole: return QStringLiteral("👥 ") + QString::number(r.users);
    case ChannelTextRowModel::PillRole: return true;
    case ChannelTextRowModel::OfficialRole: return r.official;
    case ChannelTextRowModel::JoinButtonRole:
    case ChannelTextRowModel::ChannelIconRole: return true;
    default: return {};
    }
}

// ---- the dialog ---------------------------------------------------------------------------

namespace {
// The position in this table is also the position in m_sortButtons. Another order needs an entry
// here, a larger array in the header and a higher bound in the three loops that count to 3.
struct SortButton {
    ChannelSortType type;
    const char16_t *icon;
    const char16_t *label;
};
constexpr SortButton kSortButtons[] = {
    {ChannelSortType::users, u"👥", u"Usuarios"},
    {ChannelSortType::name, u"🔤", u"Nombre"},
    {ChannelSortType::topic, u"💬", u"Temática"},
};
} // namespace

// m_irc is declared before m_state in the class and so is initialized first, which the state's
// construction relies on. The theme is copied once, so an open browser keeps its colours.
ChannelBrowser::ChannelBrowser(AppContainer &container, QWidget *parent)
    : QDialog(parent), m_container(container), m_irc(ircServiceProvider(container)),
      m_state(new ChannelBrowserState(m_irc, this)), m_theme(themeProvider(container).state())
{
    setObjectName(QStringLiteral("channelBrowser"));
    setWindowTitle(QStringLiteral("Lista de Canales"));
    setModal(true);
    styleChannelDialog(this, m_theme);
    auto *layout = new QVBoxLayout(this);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(QStringLiteral("☰"), this);
    QFont big = icon->font();
    big.setPointSize(18);
    icon->setFont(big);
    header->addWidget(icon);
    auto *titles = new QVBoxLayout;
    auto *title = channelDialogTitle(QStringLiteral("Lista de Canales"), this, 14);
    titles->addWidget(title);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("secondary"));
    titles->addWidget(m_count);
    header->addLayout(titles, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeBrowser"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);

    auto *sortBar = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto *b = new QToolButton(this);
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        const ChannelSortType type = kSortButtons[i].type;
        b->setObjectName(channelSortTypeName(type));
        // A click toggles a checkable button by itself, which would uncheck the current order; the
        // rebuild() that follows selectSort() sets the check mark again from the state.
        connect(b, &QToolButton::clicked, this, [this, type] { m_state->selectSort(type); });
        m_sortButtons[i] = b;
        sortBar->addWidget(b);
    }
    sortBar->addStretch(1);
    m_reload = new QToolButton(this);
    m_reload->setObjectName(QStringLiteral("reloadList"));
    m_reload->setText(QStringLiteral("⟳"));
    m_reload->setToolTip(QStringLiteral("Recargar lista"));
    connect(m_reload, &QToolButton::clicked, m_state, &ChannelBrowserState::requestList);
    sortBar->addWidget(m_reload);
    layout->addLayout(sortBar);

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("🔍"), this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("browserSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar por nombre o temática..."));
    searchRow->addWidget(m_search, 1);
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_clear->setText(QStringLiteral("✕"));
    m_clear->setToolTip(QStringLiteral("Borrar"));
    // Clearing the field emits textChanged, which resets the search in the state and, through
    // rebuild(), hides this button.
    connect(m_clear, &QToolButton::clicked, m_search, &QLineEdit::clear);
    searchRow->addWidget(m_clear);
    layout->addLayout(searchRow);
    connect(m_search, &QLineEdit::textChanged, m_state, &ChannelBrowserState::setSearchText);

    auto *manual = new QPushButton(QStringLiteral("⊕ Unirse a canal manualmente"), this);
    manual->setObjectName(QStringLiteral("manualJoin"));
    // A dialog presses an auto-default button on Enter, so without this, Enter in the search field
    // could open the manual join dialog.
    manual->setAutoDefault(false);
    connect(manual, &QPushButton::clicked, this, [this] { showManualJoinDialog(); });
    layout->addWidget(manual);

    m_body = new QStackedWidget(this);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("secondary"));
    m_message->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_message);
    m_model = new ChannelBrowserModel(this);
    m_view = makeChannelRowList(m_model, m_theme, true, this);
    m_view->setObjectName(QStringLiteral("browserList"));
    // A view row is a position in m_shown, because the model received that same order. The bounds
    // check covers a state that has fewer rows by the time of the click.
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.row() >= 0 && index.row() < m_state->shownCount())
            joinFromBrowser(m_state->shownRow(index.row()).name);
    });
    m_body->addWidget(m_view);
    layout->addWidget(m_body, 1);

    connect(m_state, &ChannelBrowserState::changed, this, &ChannelBrowser::rebuild);
    // rebuild() touches nearly every widget, so it runs only now that they exist; it also gives
    // the sort buttons their first texts. The request comes after the connection, so its changed()
    // brings up the loading message.
    rebuild();
    m_state->requestList();
}

QToolButton *ChannelBrowser::sortButton(ChannelSortType type) const
{
    for (int i = 0; i < 3; ++i)
        if (kSortButtons[i].type == type)
            return m_sortButtons[i];
    return nullptr;
}

QString ChannelBrowser::bodyMessage() const { return m_body->currentWidget() == m_message ? m_message->text() : QString(); }

void ChannelBrowser::rebuild()
{
    const ChannelBrowserState &s = *m_state;
    // During a reload the previous count stays.
    m_count->setText(QString::number(s.shownCount()) + QStringLiteral(" canales disponibles"));
    for (int i = 0; i < 3; ++i) {
        QToolButton *b = m_sortButtons[i];
        const bool current = kSortButtons[i].type == s.sortType();
        QString text = QString::fromUtf16(kSortButtons[i].icon) + u' ' + QString::fromUtf16(kSortButtons[i].label);
        if (current)
            text += s.ascending() ? QStringLiteral(" ↑") : QStringLiteral(" ↓");
        b->setText(text);
        b->setChecked(current);
        QFont f = b->font();
        f.setBold(current);
        b->setFont(f);
    }
    m_reload->setEnabled(!s.loading());
    m_clear->setVisible(!m_search->text().isEmpty());
    // Loading is tested before the empty case, otherwise the first load, with no rows yet, would
    // claim that there are no channels. The model keeps its old rows behind the message.
    if (s.loading()) {
        m_message->setText(QStringLiteral("⏳ Cargando canales..."));
        m_body->setCurrentWidget(m_message);
        return;
    }
    // The wording depends on the search field: empty means the server listed nothing to show,
    // otherwise nothing matched. The model is emptied too, so it does not hold on to rows that no
    // longer pass.
    if (s.shownCount() == 0) {
        m_message->setText(m_search->text().isEmpty() ? QStringLiteral("📥 No hay canales disponibles")
                                                      : QStringLiteral("📥 No se encontraron canales"));
        m_body->setCurrentWidget(m_message);
        m_model->setRows({}, {});
        return;
    }
    m_model->setRows(s.allRows(), s.shownOrder());
    m_body->setCurrentWidget(m_view);
}

// A leading colon is removed before the name is converted, so " :#x" passes "#x" on; other names
// go on as given. List clicks and the manual dialog both come through here, which keeps their
// names in the same form.
void ChannelBrowser::joinFromBrowser(const QString &name)
{
    // The session's own form of the name is what gets selected, so "##x" or
    // ":#x" never leaves an empty conversation on screen.
    const QString channel = normalizeChannelName(browserChannelName(name.trimmed().startsWith(u':') ? name.trimmed().mid(1) : name));
    if (!m_irc.isJoined(channel)) {
        // A channel that the session still lists without being joined is removed locally before
        // the new join.
        if (m_irc.channels().contains(channel))
            m_irc.removeChannelLocally(channel);
        m_irc.joinChannel(channel);
    }
    // The conversation is selected straight away, without waiting for the server to answer the
    // join.
    currentConversationProvider(m_container).setState(channel);
    openConversationsProvider(m_container).touch(channel);
    accept();
}

QDialog *ChannelBrowser::showManualJoinDialog()
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("manualJoinDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Unirse a Canal"));
    styleChannelDialog(dialog, m_theme);
    auto *layout = new QVBoxLayout(dialog);
    auto *title = channelDialogTitle(QStringLiteral("Unirse a Canal"), dialog, 13);
    layout->addWidget(title);
    auto *field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("manualChannel"));
    field->setPlaceholderText(QStringLiteral("#canal"));
    field->setMinimumWidth(280);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(new QLabel(QStringLiteral("#"), dialog));
    fieldRow->addWidget(field, 1);
    layout->addLayout(fieldRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *join = new QPushButton(QStringLiteral("Unirse"), dialog);
    join->setObjectName(QStringLiteral("join"));
    // Enter in the field has no action of its own.
    cancel->setAutoDefault(false);
    join->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(join);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<ChannelBrowser> self(this);
    // The text is copied out first because accepting closes this dialog, which deletes itself. It
    // closes before joinFromBrowser() does the same to the browser, its parent. Blank input leaves
    // the dialog open.
    connect(join, &QPushButton::clicked, dialog, [self, dialog, field] {
        const QString text = field->text().trimmed();
        if (text.isEmpty() || !self)
            return;
        dialog->accept();
        self->joinFromBrowser(text);
    });
    dialog->open();
    field->setFocus();
    return dialog;
}

// The factors apply to the top-level window, not to the parent widget itself: a 1000 by 800 window
// gives 900 by 640. Without a parent a fixed size is used.
ChannelBrowser *showChannelBrowser(AppContainer &container, QWidget *parent)
{
    auto *browser = new ChannelBrowser(container, parent);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    if (QWidget *window = parent ? parent->window() : nullptr)
        browser->resize(int(window->width() * 0.9), int(window->height() * 0.8));
    else
        browser->resize(900, 620);
    browser->open();
    return browser;
}
