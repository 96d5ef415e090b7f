#pragma once

// The channel browser: the server's LIST in a searchable, sortable list,
// joined with one click or by typing a name.

#include "channels/ChannelRules.h"
#include "irc/IRCService.h"
#include "settings/ThemePalette.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QObject>
#include <QPointer>

class AppContainer;
class ChannelBrowserModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The shown rows as the list's model: it shares the state's list (no copy
// per keystroke) and makes a row's texts only when the view asks.
class ChannelBrowserModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(const QList<ChannelRow> &rows, const QList<int> &order);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<ChannelRow> m_rows;
    QList<int> m_order;
};

class ChannelBrowserState final : public QObject
{
    Q_OBJECT
public:
    ChannelBrowserState(IRCService &irc, QObject *parent = nullptr);
    ~ChannelBrowserState() override;

    const QList<ChannelRow> &allRows() const { return m_all; }
    // The rows that pass the search, sorted (built on each call).
    QList<ChannelRow> shownRows() const;
    const QList<int> &shownOrder() const { return m_shown; }
    int shownCount() const { return int(m_shown.size()); }
    const ChannelRow &shownRow(int i) const { return m_all[m_shown[i]]; }
    ChannelSortType sortType() const { return m_sort; }
    bool ascending() const { return m_ascending; }
    bool loading() const { return m_loading; }
    QString searchText() const { return m_search; }

    void requestList();
    void onChannelList(const IrcRowList &rows);
    void setSearchText(const QString &text);
    void applySearch();
    void selectSort(ChannelSortType type);
    void sortRows();

Q_SIGNALS:
    void changed();

private:
    static constexpr qsizetype kLoweringSlice = 2000;
    void lowerRows(qsizetype count);
    void scheduleLowering();

    IRCService &m_irc;
    QList<ChannelRow> m_all;
    qsizetype m_lowered = 0;   // rows [0, m_lowered) have their lower-cased copies
    bool m_loweringScheduled = false;
    QList<int> m_shown;   // indices into m_all
    ChannelSortType m_sort = ChannelSortType::users;
    bool m_ascending = false;
    bool m_loading = false;
    QString m_search;
    QMetaObject::Connection m_listener;
};

class ChannelBrowser final : public QDialog
{
    Q_OBJECT
public:
    ChannelBrowser(AppContainer &container, QWidget *parent = nullptr);

    ChannelBrowserState &state() { return *m_state; }
    QLineEdit *searchField() const { return m_search; }
    QLabel *countLabel() const { return m_count; }
    QListView *view() const { return m_view; }
    ChannelBrowserModel *model() const { return m_model; }
    QToolButton *sortButton(ChannelSortType type) const;
    QToolButton *reloadButton() const { return m_reload; }
    QString bodyMessage() const;   // the loading or empty text, "" when the list shows

    // Joins (or only selects, when joined) and closes the browser.
    void joinFromBrowser(const QString &name);
    // "Unirse a Canal"; returns the dialog (open, not modal to the caller).
    QDialog *showManualJoinDialog();

private:
    void rebuild();
    AppContainer &m_container;
    IRCService &m_irc;
    ChannelBrowserState *m_state;
    AppTheme m_theme;
    QLabel *m_count = nullptr;
    QToolButton *m_sortButtons[3] = {};
    QToolButton *m_reload = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_message = nullptr;
    QListView *m_view = nullptr;
    ChannelBrowserModel *m_model = nullptr;
};

// Opens the browser over `parent`: 90 % of the window's width, 80 % of its height.
ChannelBrowser *showChannelBrowser(AppContainer &container, QWidget *parent);
