#pragma once

// The message search over every conversation: the in-memory list first, then
// the stored history of the current network, merged by key, newest first.

#include "irc/ChatMessage.h"
#include "store/ChatHistoryStore.h"

#include <QDate>
#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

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

// The stored search: a query over every conversation of the network with a
// limit; answers are applied only when no newer search started.
using StoredSearch = std::function<QList<ChatMessage>(const HistoryQuery &query, int limit)>;

class MessageSearchDialog : public QDialog
{
    Q_OBJECT
public:
    MessageSearchDialog(const QList<ChatMessage> &messages, std::optional<QString> server, StoredSearch stored,
                        std::function<void(const ChatMessage &)> onSelect, QWidget *parent = nullptr);

    QLineEdit *queryField() const { return m_query; }
    QLineEdit *nickField() const { return m_nick; }
    QListWidget *resultList() const { return m_list; }
    QLabel *countLabel() const { return m_count; }
    const QList<ChatMessage> &results() const { return m_results; }
    int selectedIndex() const { return m_selected; }
    int storedCount() const { return m_storedCount; }
    int generation() const { return m_generation; }
    const SearchCriteria &criteria() const { return m_criteria; }

    void setSince(std::optional<QDate> day);
    void setUntil(std::optional<QDate> day);
    void clearDates();
    void selectNext();
    void selectPrevious();
    // Enter: the selected result, when any.
    void choose();
    void runSearch();

private:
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
    QLineEdit *m_query;
    QLineEdit *m_nick;
    QPushButton *m_since;
    QPushButton *m_until;
    QPushButton *m_clear;
    QLabel *m_count;
    QListWidget *m_list;
    QLabel *m_empty;
};
