/*
 * Filters messages by text, nick and dates and shows the matches in a dialog that can also pull in
 * stored history. Each change of a criterion ends in runSearch, which filters the in-memory
 * entries at once, shows them through rebuild, and then starts a stored run that advances one
 * event-loop turn at a time. The run's results reach the list through finishStored and
 * applyStored, provided that the generation counter hasn't moved on. The row number ties things
 * together: m_results, the model's rows, m_selected and the delegate's caches all use it, so they
 * have to be refreshed together, which is rebuild's job.
 */
#include "screens/chat/actions/MessageSearch.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractListModel>
#include <QCache>
#include <QAbstractTextDocumentLayout>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The results as rows: their HTML is made only for the rows painted.
class SearchResultModel final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;
    // The three values change inside one reset, so the view never paints new rows with the old
    // query or colour. The reset also clears the view's current index; rebuild sets it again.
    void setResults(const QList<ChatMessage> &results, const QString &query, const QString &colour)
    {
        beginResetModel();
        m_results = results;
        m_query = query;
        m_colour = colour;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat list: rows exist under the invalid root index, and no row has children.
        return parent.isValid() ? 0 : int(m_results.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_results.size())
            return {};
        const ChatMessage &m = m_results.at(index.row());
        // Plain text for assistive tools and other readers of the model; the delegate paints from
        // the HTML under Qt::UserRole instead.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m.channel + u' ' + m.nick + u' ' + m.timestamp.toLocalTime().toString(QStringLiteral("HH:mm")) + u' '
                 + m.message;
        // All five values go into one arg() call, which substitutes them in a single pass. With
        // chained calls, a message containing "%1" could have its own text replaced. Channel and
        // nick are escaped here, the message inside highlightSearchText.
        if (role == Qt::UserRole)
            return QStringLiteral("<table width=\"100%\"><tr><td><b style=\"color:%1\">%2</b>&nbsp;&nbsp;%3</td>"
                                  "<td align=\"right\">%4</td></tr></table><div style=\"margin-top:4px\">%5</div>")
                .arg(m_colour, m.channel.toHtmlEscaped(), m.nick.toHtmlEscaped(),
                     m.timestamp.toLocalTime().toString(QStringLiteral("HH:mm")), highlightSearchText(m.message, m_query));
        return {};
    }

private:
    QList<ChatMessage> m_results;
    QString m_query;
    QString m_colour;
};

namespace {

// Each row's HTML wrapped to the list's width; heights are kept per row
// until the results or the width change.
class SearchResultDelegate final : public QStyledItemDelegate
{
public:
    explicit SearchResultDelegate(QListView *view) : QStyledItemDelegate(view), m_view(view) {}
    // Both caches are keyed by row number alone, so they must be dropped before the rows get other
    // contents; otherwise row 0 would show the previous search's first message at its old height.
    void forget()
    {
        m_heights.clear();
        m_documents.clear();
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (option.state & QStyle::State_Selected) {
            QColor tint = option.palette.color(QPalette::Highlight);
            tint.setAlphaF(0.2f);
            p->fillRect(option.rect, tint);
        }
        // The reference points into the cache and holds until a later insert or clear there, so it
        // is used at once and not kept.
        const QTextDocument &doc = documentFor(index, option, option.rect.width());
        p->save();
        p->translate(option.rect.topLeft() + QPointF(kMarginX, kMarginY));
        QAbstractTextDocumentLayout::PaintContext context;
        // Hands the view's colours to the document, so text without a colour of its own follows
        // the current palette.
        context.palette = option.palette;
        doc.documentLayout()->draw(p, context);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view's options carry no width: rows wrap to the viewport.
        const int width = std::max(1, m_view->viewport()->width());
        // Wrapping depends on the width, so one resize makes every stored height wrong.
        if (width != m_width) {
            m_heights.clear();
            m_width = width;
        }
        if (auto it = m_heights.constFind(index.row()); it != m_heights.constEnd())
            return QSize(width, *it);
        // Room for the margin above and below plus 8 pixels: a document 33.2 high gives 34 + 8 + 8
        // = 50.
        const int h = int(std::ceil(documentFor(index, option, width).size().height())) + 2 * kMarginY + 8;
        m_heights.insert(index.row(), h);
        return QSize(width, h);
    }

private:
    static constexpr int kMarginX = 6, kMarginY = 4;
    // The row's document at that width; the last rows measured or painted
    // keep theirs, so a row coming into view is laid out once.
    const QTextDocument &documentFor(const QModelIndex &index, const QStyleOptionViewItem &option, int width) const
    {
        // The side margins come off first: a 300 pixel row wraps its text at 288. The floor of 40
        // keeps a very narrow view from passing a tiny or negative width, since a negative one
        // would turn wrapping off.
        const int textWidth = std::max(40, width - 2 * kMarginX);
        QTextDocument *doc = m_documents.object(index.row());
        // A cached document is reused only if both width and font still fit; otherwise a new one
        // replaces it.
        if (!doc || doc->textWidth() != textWidth || doc->defaultFont() != option.font) {
            doc = new QTextDocument;
            doc->setDefaultFont(option.font);
            doc->setDocumentMargin(0);
            doc->setHtml(index.data(Qt::UserRole).toString());
            doc->setTextWidth(textWidth);
            // The cache takes ownership and deletes the document it replaces under this row. Each
            // entry costs 1, so up to 64 documents stay alive and the least recently used goes
            // first.
            m_documents.insert(index.row(), doc);
        }
        return *doc;
    }
    QListView *m_view;
    mutable QCache<int, QTextDocument> m_documents{64};
    mutable QHash<int, int> m_heights;
    mutable int m_width = 0;
};

// Midnight in local time, so the date limits follow the user's calendar day and not the UTC one.
QDateTime dayStart(const QDate &d)
{
    return QDateTime(d, QTime(0, 0));
}

// Expects `query` and `nick` already lower-cased, like the entry's texts, because contains() is
// case-sensitive here. The query may hit text, nick or channel; the nick filter and the dates must
// then hold as well. An empty query or nick restricts nothing.
bool matches(const SearchEntry &e, const QString &query, const QString &nick, const SearchCriteria &c)
{
    if (!query.isEmpty() && !e.text.contains(query) && !e.nick.contains(query) && !e.channel.contains(query))
        return false;
    if (!nick.isEmpty() && !e.nick.contains(nick))
        return false;
    // The first day counts from its very first instant, as only earlier timestamps are refused.
    if (c.since && e.message.timestamp < dayStart(*c.since))
        return false;
    // "Hasta" covers the whole day: before the next day's 00:00.
    if (c.until && !(e.message.timestamp < dayStart(c.until->addDays(1))))
        return false;
    return true;
}

} // namespace

// Entry i belongs to message i. filterSearchMessages relies on this when it uses the returned
// indexes on the original list.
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
    // Without any criterion each candidate is taken and the per-entry tests are skipped. The query
    // isn't trimmed here, so a single space is a real search for a space.
    const bool all = c.query.isEmpty() && nick.isEmpty() && !c.since && !c.until;
    auto consider = [&](int i) {
        if (all || matches(entries.at(i), query, nick, c))
            out.append(i);
    };
    // The output keeps the order of `within`, which is list order when it comes from an earlier
    // result of this function.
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
    // The separators keep neighbouring fields apart. The time is scaled from milliseconds, so 5 ms
    // reads 5000. Two messages without an id count as the same when channel, time, nick and text
    // all agree.
    return m.channel + u'|' + QString::number(m.timestamp.toMSecsSinceEpoch() * 1000) + u'|' + m.nick + u'|' + m.message;
}

QString highlightSearchText(const QString &text, const QString &query)
{
    // An empty query would be found at every position without moving `from` forward, and the loop
    // below would never end.
    if (query.isEmpty())
        return text.toHtmlEscaped();
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(query, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        // The search runs on the raw text and each piece is escaped afterwards. Escaping first
        // would let a query like "amp" match inside the "&amp;" made from a plain "&".
        out += text.mid(from, at - from).toHtmlEscaped();
        out += QStringLiteral("<b style=\"background-color:#ffeb3b;color:#000\">") + text.mid(at, query.size()).toHtmlEscaped()
               + QStringLiteral("</b>");
        // Going on after the match means that hits don't overlap: "aa" in "aaa" marks the first
        // two letters and leaves the last one plain.
        from = at + query.size();
    }
    out += text.mid(from).toHtmlEscaped();
    return out;
}

QString searchCountText(int results, int stored)
{
    // One result gives "1 resultado"; 12 results with 3 stored give "12 resultados (3 guardados)".
    // The stored ones are already part of the first number.
    QString t = QString::number(results) + QStringLiteral(" resultado") + (results == 1 ? QString() : QStringLiteral("s"));
    if (stored >= 1)
        t += QStringLiteral(" (") + QString::number(stored) + QStringLiteral(" guardados)");
    return t;
}

// Starts with all given messages listed but none selected, so Enter does nothing until a search
// has run. Widgets made without a parent get the dialog as theirs through the layouts, which also
// gives them their owner.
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
    m_list = new QListView;
    m_model = new SearchResultModel(this);
    // The selected entry is tinted with the main colour at 20 % (the delegate).
    m_list->setItemDelegate(new SearchResultDelegate(m_list));
    m_list->setModel(m_model);
    m_list->setWordWrap(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Thousands of results are measured a batch per turn, the first ones first.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(8);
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
        // An emptied field goes back to "no filter", so the criteria have one form for it and
        // runSearch's comparison with the last nick stays simple.
        m_criteria.nick = t.isEmpty() ? std::nullopt : std::optional<QString>(t);
        runSearch();
    });
    connect(m_query, &QLineEdit::returnPressed, this, &MessageSearchDialog::choose);
    connect(m_since, &QPushButton::clicked, this, [this] { pickDate(true); });
    connect(m_until, &QPushButton::clicked, this, [this] { pickDate(false); });
    connect(m_clear, &QPushButton::clicked, this, &MessageSearchDialog::clearDates);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        const int row = index.row();
        if (row >= 0 && row < m_results.size()) {
            // A copy, because m_results may change or go away while the dialog closes and the
            // callback runs. The callback comes after accept(), so it acts with the dialog already
            // closed. choose does the same for the keyboard.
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
    // Fills the list directly, without runSearch: nothing is filtered yet and no stored search
    // starts.
    rebuild();
}

void MessageSearchDialog::setSince(std::optional<QDate> day)
{
    m_criteria.since = day;
    // The newly set date wins over a contradicting one: with "until" on 3 May, setting "since" to
    // 10 May clears "until". The same day for both is allowed and covers that single day. setUntil
    // mirrors this.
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
    // Selectable days run from 1 January 2015 to tomorrow; without a date set so far, the calendar
    // opens on today.
    calendar->setMinimumDate(QDate(2015, 1, 1));
    calendar->setMaximumDate(QDate::currentDate().addDays(1));
    const std::optional<QDate> current = since ? m_criteria.since : m_criteria.until;
    calendar->setSelectedDate(current.value_or(QDate::currentDate()));
    v->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &picker, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &picker, &QDialog::reject);
    // Activating a day, by double click or Enter, confirms without the OK button.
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
    // Raising the counter makes each earlier stored run stale, also when this search starts no run
    // of its own.
    const int generation = ++m_generation;
    // A longer query with the same other filters only narrows the last matches.
    const bool narrows = m_haveLast && m_criteria.query.startsWith(m_lastCriteria.query)
                         && m_criteria.nick == m_lastCriteria.nick && m_criteria.since == m_lastCriteria.since
                         && m_criteria.until == m_lastCriteria.until && !m_lastCriteria.query.isEmpty();
    // Any text containing "hola" also contains "ho", so going from "ho" to "hola" needs to test
    // just the earlier matches. Deleting a letter or changing nick or dates tests all entries
    // again. The result is a separate list, so m_lastMatches can be read during the filtering and
    // replaced afterwards.
    const QList<int> matches = filterSearchEntries(m_entries, m_criteria, narrows ? &m_lastMatches : nullptr);
    m_lastMatches = matches;
    m_lastCriteria = m_criteria;
    m_haveLast = true;
    m_memoryMatches.clear();
    m_memoryMatches.reserve(matches.size());
    for (const int i : matches)
        m_memoryMatches.append(m_entries.at(i).message);
    // In-memory matches are shown right away, in the order the caller gave the messages.
    // m_memoryMatches stays untouched by the later merge, which builds on it.
    m_results = m_memoryMatches;
    m_storedCount = 0;
    m_selected = m_results.isEmpty() ? -1 : 0;
    rebuild();
    // The stored part needs a network, a usable search and at least one real criterion; a query of
    // blanks alone doesn't count as one.
    if (!m_server || !m_criteria.active() || !m_stored)
        return;
    HistoryQuery q;
    q.text = m_criteria.query.trimmed();
    q.nick = m_criteria.nick.value_or(QString());
    if (m_criteria.since)
        q.since = dayStart(*m_criteria.since);
    // The last millisecond of the chosen day: 5 May gives 5 May 23:59:59.999 local time.
    if (m_criteria.until)
        q.until = dayStart(m_criteria.until->addDays(1)).addMSecs(-1);
    // After this turn and in steps: typing goes on, and a newer keystroke
    // drops this run.
    auto run = std::make_shared<StoredRun>();
    // The run carries its own generation and query, so criteria changed later can't mix into its
    // remaining steps.
    run->generation = generation;
    run->query = q;
    m_run = run;
    scheduleStoredStep(run);
}

void MessageSearchDialog::scheduleStoredStep(const std::shared_ptr<StoredRun> &run)
{
    QPointer<MessageSearchDialog> self(this);
    // The zero timer fires once control is back in the event loop, so input and painting get their
    // turn between steps. The captured pointer keeps the run alive until then, even if m_run has
    // moved to a newer one.
    QTimer::singleShot(0, this, [self, run] {
        if (self)
            self->storedStep(run);
    });
}

void MessageSearchDialog::storedStep(const std::shared_ptr<StoredRun> &run)
{
    // Drops a step that was queued before a newer search; it schedules nothing more, so the old
    // run ends here.
    if (run != m_run || run->generation != m_generation)
        return;
    // Listing the conversations waits for the first step, which keeps that cost out of the
    // keystroke that started the search.
    if (!run->listed) {
        run->conversations = m_stored.conversations();
        run->listed = true;
    }
    // Reached one turn after the last read. With no conversations at all, the first step reads
    // nothing and the second one ends up here with an empty list.
    if (run->readAll) {
        finishStored(run);
        return;
    }
    QElapsedTimer spent;
    spent.start();
    qint64 slowest = 0;   // the costliest file so far: the next may cost as much
    while (run->next < run->conversations.size()) {
        const qint64 before = spent.elapsed();
        // `next` advances before the call, so each conversation is asked once per run.
        const QList<ChatMessage> part = m_stored.search(run->conversations.at(run->next++), run->query, kStoredLimit);
        if (run != m_run)
            return;   // a newer search started meanwhile
        run->found += part;
        slowest = std::max(slowest, spent.elapsed() - before);
        // With files of 5 ms each and a 12 ms slice, the first leaves 5 + 5 = 10 and a second is
        // read; then 10 + 5 = 15 ends the step. Checking after the read is what guarantees
        // progress when one file alone exceeds the slice.
        if (spent.elapsed() + slowest >= kStoredSliceMs)
            break;
    }
    // Once every file is read, the merge and the list's update take a turn of their own.
    run->readAll = run->next >= run->conversations.size();
    scheduleStoredStep(run);
}

void MessageSearchDialog::finishStored(const std::shared_ptr<StoredRun> &run)
{
    // Clears the member first, so storedSearchRunning() is false by the time results are applied.
    // `run` stays valid because the timer's callback holds its own reference.
    m_run.reset();
    // Each file's newest matches, merged: the newest of them all.
    std::stable_sort(run->found.begin(), run->found.end(), compareByTimestampDescending);
    // The cut must follow the sort; before it, whole conversations at the end of the list could be
    // lost in favour of older messages from the first ones.
    if (run->found.size() > kStoredLimit)
        run->found.resize(kStoredLimit);
    applyStored(run->generation, run->found);
}

void MessageSearchDialog::applyStored(int generation, const QList<ChatMessage> &stored)
{
    // Results for an older search or a dialog that is no longer shown are discarded.
    if (generation != m_generation || !isVisible())
        return;
    // The set starts with the in-memory matches, so their copy of a message wins over the stored
    // one. Adding each accepted key also removes repeats among the stored messages themselves.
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
    // With nothing new, the list and the user's current selection stay as they are.
    if (taken.isEmpty())
        return;
    m_results = m_memoryMatches + taken;
    // The sort is stable and memory matches come first in the input, so they stay ahead of stored
    // ones with the same timestamp.
    std::stable_sort(m_results.begin(), m_results.end(), compareByTimestampDescending);
    m_storedCount = int(taken.size());
    // Rows have shifted, so the old position may point to another message; selection restarts at
    // the newest.
    m_selected = 0;
    rebuild();
}

// Brings all widgets in line with the criteria, m_results, m_storedCount and m_selected, so
// callers set those first. It searches nothing itself.
void MessageSearchDialog::rebuild()
{
    m_since->setText(m_criteria.since ? QStringLiteral("Desde ") + QLocale().toString(*m_criteria.since, QLocale::ShortFormat)
                                      : QStringLiteral("Desde"));
    m_until->setText(m_criteria.until ? QStringLiteral("Hasta ") + QLocale().toString(*m_criteria.until, QLocale::ShortFormat)
                                      : QStringLiteral("Hasta"));
    m_clear->setVisible(m_criteria.since || m_criteria.until);
    m_count->setText(searchCountText(int(m_results.size()), m_storedCount));
    const bool none = m_results.isEmpty();
    // List and message label share the same place; exactly one of them is visible.
    m_list->setVisible(!none);
    m_empty->setVisible(none);
    m_empty->setText(m_criteria.active() ? QStringLiteral("No se encontraron resultados")
                                         : QStringLiteral("Busca en todos los canales y privados"));
    // Must come before setResults: the reset makes the view measure rows again, and it would find
    // the old heights. The cast holds because the constructor installs this delegate.
    static_cast<SearchResultDelegate *>(m_list->itemDelegate())->forget();
    m_model->setResults(m_results, m_criteria.query, palette().color(QPalette::Highlight).name());
    // The reset has cleared the current index, so the selection is put back, unless there is none
    // (-1).
    if (m_selected >= 0 && m_selected < m_model->rowCount())
        m_list->setCurrentIndex(m_model->index(m_selected));
}

void MessageSearchDialog::selectNext()
{
    if (m_results.isEmpty())
        return;
    // Wraps at the end: with 3 results, 2 goes to (2 + 1) % 3 = 0, and -1 goes to the first row.
    // The check for an empty list above also prevents a modulo by zero.
    m_selected = (m_selected + 1) % int(m_results.size());
    m_list->setCurrentIndex(m_model->index(m_selected));
    m_list->scrollTo(m_model->index(m_selected));
}

void MessageSearchDialog::selectPrevious()
{
    if (m_results.isEmpty())
        return;
    // From the first row or from no selection, stepping back lands on the last one: with 3
    // results, 0 becomes 3 and then 2.
    if (m_selected <= 0)
        m_selected = int(m_results.size());
    m_selected -= 1;
    m_list->setCurrentIndex(m_model->index(m_selected));
    m_list->scrollTo(m_model->index(m_selected));
}

void MessageSearchDialog::choose()
{
    // Covers both "nothing selected" and an empty list; the dialog then stays open.
    if (m_selected < 0 || m_selected >= m_results.size())
        return;
    const ChatMessage chosen = m_results.at(m_selected);
    accept();
    if (m_onSelect)
        m_onSelect(chosen);
}
