#pragma once

#include "screens/login/PopularChannels.h"
#include "settings/ThemePalette.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class LoginTextField;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

// A small icon drawn from a glyph (the fields' leading marks).
QIcon loginGlyphIcon(const QString &text, const QColor &colour = Qt::gray);

// The picker's rows for one search: indices into the suggestions.
class PopularChannelsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, UsersRole, TopicRole };
    explicit PopularChannelsModel(QList<PopularChannel> rows, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Shows the rows that match `query` (all for an empty one).
    void setQuery(const QString &query);
    int totalRows() const { return int(m_rows.size()); }
    const PopularChannel &channelAt(int row) const { return m_rows.at(m_shown.at(row)); }

private:
    QList<PopularChannel> m_rows;
    QList<int> m_shown;
};

// A row: the name in bold, the user count in a badge, the topic under them.
class PopularChannelDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    PopularChannelDelegate(const AppTheme &theme, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    AppTheme m_theme;
};

// "Canales disponibles": search, count badge, the list or its empty states.
class LoginChannelPickerDialog final : public QDialog
{
    Q_OBJECT
public:
    LoginChannelPickerDialog(const QList<PopularChannel> &rows, const AppTheme &theme, QWidget *parent);
    PopularChannelsModel &model() const { return *m_model; }
    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    // Which of the three faces shows: "list", "empty" or "nomatch".
    QString face() const;

Q_SIGNALS:
    void chosen(const QString &name);
    void retryRequested();

private:
    void refresh();
    PopularChannelsModel *m_model;
    QLineEdit *m_search;
    QLabel *m_badge;
    QStackedWidget *m_faces;
    QListView *m_list;
};

// The login form's channel field with its picker.
class LoginChannelPicker final : public QWidget
{
    Q_OBJECT
public:
    // `rows` reads the login screen's current suggestions; `reload` is
    // LoginScreenState::loadPopularChannels.
    LoginChannelPicker(std::function<QList<PopularChannel>()> rows, std::function<void()> reload,
                       std::function<AppTheme()> theme, QWidget *parent = nullptr);
    LoginTextField *field() const { return m_field; }
    // Shows or hides the drop-down arrow (rows exist).
    void refresh();
    void openPicker();
    LoginChannelPickerDialog *dialog() const { return m_dialog; }

Q_SIGNALS:
    // The user picked a row: the field holds the name now.
    void channelChosen(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<QList<PopularChannel>()> m_rows;
    std::function<void()> m_reload;
    std::function<AppTheme()> m_theme;
    LoginTextField *m_field;
    QAction *m_arrow;
    QPointer<LoginChannelPickerDialog> m_dialog;
};
