#include "screens/chat/actions/MessageSearch.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QDateTime dayStart(const QDate &d)
{
    return QDateTime(d, QTime(0, 0));
}

bool matches(const SearchEntry &e, const QString &query, const QString &nick, const SearchCriteria &c)
{
    if (!query.isEmpty() && !e.text.contains(query) && !e.nick.contains(query) && !e.channel.contains(query))
        return false;
    if (!nick.isEmpty() && !e.nick.contains(nick))
        return false;
    if (c.since && e.message.timestamp < dayStart(*c.since))
        return false;
    // "Hasta" covers the whole day: before the next day's 00:00.
    if (c.until && !(e.message.timestamp < dayStart(c.until->addDays(1))))
        return false;
    return true;
}

} // namespace

QList<SearchEntry> searchEntries(const QList<ChatMessage> &messages)
{
    QList<SearchEntry> out;
    out.reserve(messages.size());
    for (const ChatMessage &m : messages)
        out.append({m, m.message.toLower(), m.nick.toLower(), m.channel.toLower()});
    return out;
}

QList<int> filterSearchEntries(const QList<SearchEntry> &entries, const SearchCriteria &c, const QList<int> *within)
{
    QList<int> out;
    const QString query = c.query.toLower();
    const QString nick = c.nick.value_or(QString()).toLower();
    const bool all = c.query.isEmpty() && nick.isEmpty() && !c.since && !c.until;
    auto consider = [&](int i) {
        if (all || matches(entries.at(i), query, nick, c))
            out.append(i);
    };
    if (within)
        for (const int i : *within)
            consider(i);
    else
        for (int i = 0; i < entries.size(); ++i)
            consider(i);
    return out;
}

QList<ChatMessage> filterSearchMessages(const QList<ChatMessage> &messages, const SearchCriteria &criteria)
{
    const QList<SearchEntry> entries = searchEntries(messages);
    QList<ChatMessage> out;
    for (const int i : filterSearchEntries(entries, criteria))
        out.append(messages.at(i));
    return out;
}

QString searchKey(const ChatMessage &m)
{
    if (m.messageId && !m.messageId->isEmpty())
        return *m.messageId;
    return m.channel + u'|' + QString::number(m.timestamp.toMSecsSinceEpoch() * 1000) + u'|' + m.nick + u'|' + m.message;
}

QString highlightSearchText(const QString &text, const QString &query)
{
    if (query.isEmpty())
        return text.toHtmlEscaped();
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(query, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        out += text.mid(from, at - from).toHtmlEscaped();
        out += QStringLiteral("<b style=\"background-color:#ffeb3b;color:#000\">") + text.mid(at, query.size()).toHtmlEscaped()
               + QStringLiteral("</b>");
        from = at + query.size();
    }
    out += text.mid(from).toHtmlEscaped();
    return out;
}

QString searchCountText(int results, int stored)
{
    QString t = QString::number(results) + QStringLiteral(" resultado") + (results == 1 ? QString() : QStringLiteral("s"));
    if (stored >= 1)
        t += QStringLiteral(" (") + QString::number(stored) + QStringLiteral(" guardados)");
    return t;
}

MessageSearchDialog::MessageSearchDialog(const QList<ChatMessage> &messages, std::optional<QString> server,
                                         StoredSearch stored, std::function<void(const ChatMessage &)> onSelect,
                                         QWidget *parent)
    : QDialog(parent), m_entries(searchEntries(messages)), m_server(std::move(server)), m_stored(std::move(stored)),
      m_onSelect(std::move(onSelect)), m_results(messages)
{
    setWindowTitle(QStringLiteral("Buscar mensajes"));
    resize(540, 600);
    auto *v = new QVBoxLayout(this);
    auto *fields = new QHBoxLayout;
    m_query = new QLineEdit;
    m_query->setPlaceholderText(QStringLiteral("Buscar en todos los canales..."));
    m_query->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    m_nick = new QLineEdit;
    m_nick->setPlaceholderText(QStringLiteral("Filtrar por usuario..."));
    m_nick->addAction(QIcon::fromTheme(QStringLiteral("user-identity")), QLineEdit::LeadingPosition);
    m_nick->setFixedWidth(150);
    fields->addWidget(m_query, 1);
    fields->addSpacing(8);
    fields->addWidget(m_nick);
    v->addLayout(fields);
    auto *dates = new QHBoxLayout;
    m_since = new QPushButton(QStringLiteral("Desde"));
    m_until = new QPushButton(QStringLiteral("Hasta"));
    m_since->setIcon(QIcon::fromTheme(QStringLiteral("view-calendar")));
    m_until->setIcon(QIcon::fromTheme(QStringLiteral("view-calendar")));
    m_clear = new QPushButton(QStringLiteral("Limpiar fechas"));
    m_clear->setFlat(true);
    m_count = new QLabel;
    // Enter belongs to the search field: no button may take it as default.
    for (QPushButton *b : {m_since, m_until, m_clear})
        b->setAutoDefault(false);
    dates->addWidget(m_since);
    dates->addWidget(m_until);
    dates->addWidget(m_clear);
    dates->addStretch();
    dates->addWidget(m_count);
    v->addLayout(dates);
    m_list = new QListWidget;
    m_list->setWordWrap(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selected entry is tinted with the main colour at 20 %.
    const QColor main = palette().color(QPalette::Highlight);
    m_list->setStyleSheet(QStringLiteral("QListWidget::item:selected{background:rgba(%1,%2,%3,0.2);}")
                              .arg(main.red()).arg(main.green()).arg(main.blue()));
    m_empty = new QLabel;
    m_empty->setAlignment(Qt::AlignCenter);
    v->addWidget(m_list, 1);
    v->addWidget(m_empty, 1);
    auto *hint = new QLabel(QStringLiteral("⌘G: Siguiente | ⇧⌘G: Anterior | Enter: Seleccionar"));
    hint->setAlignment(Qt::AlignCenter);
    v->addWidget(hint);

    connect(m_query, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_criteria.query = t;
        runSearch();
    });
    connect(m_nick, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_criteria.nick = t.isEmpty() ? std::nullopt : std::optional<QString>(t);
        runSearch();
    });
    connect(m_query, &QLineEdit::returnPressed, this, &MessageSearchDialog::choose);
    connect(m_since, &QPushButton::clicked, this, [this] { pickDate(true); });
    connect(m_until, &QPushButton::clicked, this, [this] { pickDate(false); });
    connect(m_clear, &QPushButton::clicked, this, &MessageSearchDialog::clearDates);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int row = m_list->row(item);
        if (row >= 0 && row < m_results.size()) {
            const ChatMessage chosen = m_results.at(row);
            accept();
            if (m_onSelect)
                m_onSelect(chosen);
        }
    });
    // Ctrl maps to Cmd on macOS; Meta is the Control key there.
    for (const char *seq : {"Ctrl+G", "Meta+G"})
        connect(new QShortcut(QKeySequence(QString::fromLatin1(seq)), this), &QShortcut::activated, this,
                &MessageSearchDialog::selectNext);
    for (const char *seq : {"Shift+Ctrl+G", "Shift+Meta+G"})
        connect(new QShortcut(QKeySequence(QString::fromLatin1(seq)), this), &QShortcut::activated, this,
                &MessageSearchDialog::selectPrevious);
    m_query->setFocus();
    rebuild();
}

void MessageSearchDialog::setSince(std::optional<QDate> day)
{
    m_criteria.since = day;
    if (day && m_criteria.until && *m_criteria.until < *day)
        m_criteria.until.reset();
    runSearch();
}

void MessageSearchDialog::setUntil(std::optional<QDate> day)
{
    m_criteria.until = day;
    if (day && m_criteria.since && *m_criteria.since > *day)
        m_criteria.since.reset();
    runSearch();
}

void MessageSearchDialog::clearDates()
{
    m_criteria.since.reset();
    m_criteria.until.reset();
    runSearch();
}

void MessageSearchDialog::pickDate(bool since)
{
    QDialog picker(this);
    picker.setWindowTitle(since ? QStringLiteral("Desde") : QStringLiteral("Hasta"));
    auto *v = new QVBoxLayout(&picker);
    auto *calendar = new QCalendarWidget;
    calendar->setMinimumDate(QDate(2015, 1, 1));
    calendar->setMaximumDate(QDate::currentDate().addDays(1));
    const std::optional<QDate> current = since ? m_criteria.since : m_criteria.until;
    calendar->setSelectedDate(current.value_or(QDate::currentDate()));
    v->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &picker, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &picker, &QDialog::reject);
    connect(calendar, &QCalendarWidget::activated, &picker, &QDialog::accept);
    v->addWidget(buttons);
    QPointer<MessageSearchDialog> self(this);
    if (picker.exec() != QDialog::Accepted || !self)
        return;
    if (since)
        setSince(calendar->selectedDate());
    else
        setUntil(calendar->selectedDate());
}

void MessageSearchDialog::runSearch()
{
    const int generation = ++m_generation;
    // A longer query with the same other filters only narrows the last matches.
    const bool narrows = m_haveLast && m_criteria.query.startsWith(m_lastCriteria.query)
                         && m_criteria.nick == m_lastCriteria.nick && m_criteria.since == m_lastCriteria.since
                         && m_criteria.until == m_lastCriteria.until && !m_lastCriteria.query.isEmpty();
    const QList<int> matches = filterSearchEntries(m_entries, m_criteria, narrows ? &m_lastMatches : nullptr);
    m_lastMatches = matches;
    m_lastCriteria = m_criteria;
    m_haveLast = true;
    m_memoryMatches.clear();
    m_memoryMatches.reserve(matches.size());
    for (const int i : matches)
        m_memoryMatches.append(m_entries.at(i).message);
    m_results = m_memoryMatches;
    m_storedCount = 0;
    m_selected = m_results.isEmpty() ? -1 : 0;
    rebuild();
    if (!m_server || !m_criteria.active() || !m_stored)
        return;
    HistoryQuery q;
    q.text = m_criteria.query.trimmed();
    q.nick = m_criteria.nick.value_or(QString());
    if (m_criteria.since)
        q.since = dayStart(*m_criteria.since);
    if (m_criteria.until)
        q.until = dayStart(m_criteria.until->addDays(1)).addMSecs(-1);
    // After this turn: typing goes on, and a newer keystroke drops this answer.
    QPointer<MessageSearchDialog> self(this);
    QTimer::singleShot(0, this, [self, generation, q] {
        if (!self || generation != self->m_generation)
            return;
        self->applyStored(generation, self->m_stored(q, 300));
    });
}

void MessageSearchDialog::applyStored(int generation, const QList<ChatMessage> &stored)
{
    if (generation != m_generation || !isVisible())
        return;
    QSet<QString> keys;
    for (const ChatMessage &m : std::as_const(m_memoryMatches))
        keys.insert(searchKey(m));
    QList<ChatMessage> taken;
    for (const ChatMessage &m : stored) {
        const QString key = searchKey(m);
        if (keys.contains(key))
            continue;
        keys.insert(key);
        taken.append(m);
    }
    if (taken.isEmpty())
        return;
    m_results = m_memoryMatches + taken;
    std::stable_sort(m_results.begin(), m_results.end(), compareByTimestampDescending);
    m_storedCount = int(taken.size());
    m_selected = 0;
    rebuild();
}

void MessageSearchDialog::rebuild()
{
    m_since->setText(m_criteria.since ? QStringLiteral("Desde ") + QLocale().toString(*m_criteria.since, QLocale::ShortFormat)
                                      : QStringLiteral("Desde"));
    m_until->setText(m_criteria.until ? QStringLiteral("Hasta ") + QLocale().toString(*m_criteria.until, QLocale::ShortFormat)
                                      : QStringLiteral("Hasta"));
    m_clear->setVisible(m_criteria.since || m_criteria.until);
    m_count->setText(searchCountText(int(m_results.size()), m_storedCount));
    m_list->clear();
    const bool none = m_results.isEmpty();
    m_list->setVisible(!none);
    m_empty->setVisible(none);
    m_empty->setText(m_criteria.active() ? QStringLiteral("No se encontraron resultados")
                                         : QStringLiteral("Busca en todos los canales y privados"));
    const QString main = palette().color(QPalette::Highlight).name();
    for (int i = 0; i < m_results.size(); ++i) {
        const ChatMessage &m = m_results.at(i);
        auto *item = new QListWidgetItem(m_list);
        auto *label = new QLabel;
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setText(QStringLiteral("<table width=\"100%\"><tr><td><b style=\"color:%1\">%2</b>&nbsp;&nbsp;%3</td>"
                                      "<td align=\"right\">%4</td></tr></table><div style=\"margin-top:4px\">%5</div>")
                           .arg(main, m.channel.toHtmlEscaped(), m.nick.toHtmlEscaped(),
                                m.timestamp.toLocalTime().toString(QStringLiteral("HH:mm")),
                                highlightSearchText(m.message, m_criteria.query)));
        label->setContentsMargins(6, 4, 6, 4);
        item->setSizeHint(QSize(0, label->sizeHint().height() + 8));
        m_list->setItemWidget(item, label);
    }
    if (m_selected >= 0 && m_selected < m_list->count())
        m_list->setCurrentRow(m_selected);
}

void MessageSearchDialog::selectNext()
{
    if (m_results.isEmpty())
        return;
    m_selected = (m_selected + 1) % int(m_results.size());
    m_list->setCurrentRow(m_selected);
    m_list->scrollToItem(m_list->item(m_selected));
}

void MessageSearchDialog::selectPrevious()
{
    if (m_results.isEmpty())
        return;
    if (m_selected <= 0)
        m_selected = int(m_results.size());
    m_selected -= 1;
    m_list->setCurrentRow(m_selected);
    m_list->scrollToItem(m_list->item(m_selected));
}

void MessageSearchDialog::choose()
{
    if (m_selected < 0 || m_selected >= m_results.size())
        return;
    const ChatMessage chosen = m_results.at(m_selected);
    accept();
    if (m_onSelect)
        m_onSelect(chosen);
}
