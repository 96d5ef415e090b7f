#pragma once

// The message search over every conversation: the in-memory list first, then
// the stored history of the current network, merged by key, newest first.

#include "irc/ChatMessage.h"
#include "store/ChatHistoryStore.h"

#include <QDate>
#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class SearchResultModel;

struct SearchCriteria {
    QString query;                  // as typed
    std::optional<QString> nick;    // none when empty
    std::optional<QDate> since;     // from that day's 00:00
    std::optional<QDate> until;     // before the next day's 00:00

    bool active() const { return !query.trimmed().isEmpty() || (nick && !nick->isEmpty()) || since || until; }
};

// A message with its texts lower-cased once, for repeated filtering.
struct SearchEntry {
    ChatMessage message;
    QString text, nick, channel;
};
QList<SearchEntry> searchEntries(const QList<ChatMessage> &messages);

QList<ChatMessage> filterSearchMessages(const QList<ChatMessage> &messages, const SearchCriteria &criteria);
// Indexes into `entries` of the matches, in list order; `within` (when set)
// limits the test to those indexes (a longer query narrows earlier matches).
QList<int> filterSearchEntries(const QList<SearchEntry> &entries, const SearchCriteria &criteria,
                               const QList<int> *within = nullptr);

// The merge key: the message id, else channel|µs|nick|text.
QString searchKey(const ChatMessage &message);
// The text as HTML with each case-insensitive occurrence of `query` in bold
// on yellow; everything escaped first.
QString highlightSearchText(const QString &text, const QString &query);
// "N resultado(s)" and " (M guardados)".
QString searchCountText(int results, int stored);

// The stored search of the network, one conversation's file per step so no
// event-loop turn reads them all: `conversations` names the stored
// conversations, `search` looks through one with a limit. A plain query
// function is a single step over everything. Answers are applied only when
// no newer search started.
struct StoredSearch {
    using Whole = std::function<QList<ChatMessage>(const HistoryQuery &query, int limit)>;
    using One = std::function<QList<ChatMessage>(const QString &conversation, const HistoryQuery &query, int limit)>;

    std::function<QStringList()> conversations;
    One search;

    StoredSearch() = default;
    StoredSearch(std::function<QStringList()> names, One one) : conversations(std::move(names)), search(std::move(one)) {}
    template <typename F>
        requires std::is_invocable_r_v<QList<ChatMessage>, F, const HistoryQuery &, int>
    StoredSearch(F whole)
        : conversations([] { return QStringList{QString()}; })
        , search([whole = Whole(std::move(whole))](const QString &, const HistoryQuery &q, int limit) { return whole(q, limit); })
    {
    }
    explicit operator bool() const { return conversations && search; }
};

class MessageSearchDialog : public QDialog
{
    Q_OBJECT
public:
    MessageSearchDialog(const QList<ChatMessage> &messages, std::optional<QString> server, StoredSearch stored,
                        std::function<void(const ChatMessage &)> onSelect, QWidget *parent = nullptr);

    QLineEdit *queryField() const { return m_query; }
    QLineEdit *nickField() const { return m_nick; }
    // Rows are painted from the results as they come into view.
    QListView *resultList() const { return m_list; }
    QLabel *countLabel() const { return m_count; }
    const QList<ChatMessage> &results() const { return m_results; }
    int selectedIndex() const { return m_selected; }
    int storedCount() const { return m_storedCount; }
    int generation() const { return m_generation; }
    bool storedSearchRunning() const { return bool(m_run); }
    const SearchCriteria &criteria() const { return m_criteria; }

    void setSince(std::optional<QDate> day);
    void setUntil(std::optional<QDate> day);
    void clearDates();
    void selectNext();
    void selectPrevious();
    // Enter: the selected result, when any.
    void choose();
    void runSearch();

    // A step of the stored search reads files while the next one (as costly
    // as the costliest so far) still ends within this many milliseconds; the
    // next step waits for the next turn. Each step reads one file at least.
    static constexpr qint64 kStoredSliceMs = 12;
    static constexpr int kStoredLimit = 300;

private:
    struct StoredRun {
        int generation = 0;
        HistoryQuery query;
        bool listed = false;
        QStringList conversations;
        qsizetype next = 0;
        bool readAll = false;   // every file read; the next step only merges
        QList<ChatMessage> found;
    };
    void scheduleStoredStep(const std::shared_ptr<StoredRun> &run);
    void storedStep(const std::shared_ptr<StoredRun> &run);
    void finishStored(const std::shared_ptr<StoredRun> &run);
    void applyStored(int generation, const QList<ChatMessage> &stored);
    void rebuild();
    void pickDate(bool since);
    QList<SearchEntry> m_entries;
    std::optional<QString> m_server;
    StoredSearch m_stored;
    std::function<void(const ChatMessage &)> m_onSelect;
    SearchCriteria m_criteria;
    SearchCriteria m_lastCriteria;
    QList<int> m_lastMatches;
    bool m_haveLast = false;
    QList<ChatMessage> m_memoryMatches;
    QList<ChatMessage> m_results;
    int m_selected = -1;
    int m_storedCount = 0;
    int m_generation = 0;
    std::shared_ptr<StoredRun> m_run;
    QLineEdit *m_query;
    QLineEdit *m_nick;
    QPushButton *m_since;
    QPushButton *m_until;
    QPushButton *m_clear;
    QLabel *m_count;
    QListView *m_list;
    SearchResultModel *m_model;
    QLabel *m_empty;
};
