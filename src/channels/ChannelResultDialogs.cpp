/*
 * Turns finished LIST and WHO replies into dialogs. Each show function registers a listener that
 * holds its own connection, drops it when its reply arrives, and builds the dialog through
 * openIfMounted, which first checks that the asking screen still exists. The dialogs copy the
 * network rows into ChannelTextRow values for the shared model and delegate, or show one label
 * when there are none. A click in the channel list comes back as a row number, is looked up in the
 * dialog's own copy of the rows, and reaches the join callback after the dialog has closed.
 */
#include "channels/ChannelResultDialogs.h"

#include "channels/ChannelRowViews.h"
#include "channels/ChannelRules.h"
#include "core/ui/Labels.h"

#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include <memory>

namespace {

// The name matches the QLabel#secondary rule in styleChannelDialog, which gives the secondary text
// colour.
const TextLook kEmpty{.name = "secondary", .align = Qt::AlignCenter};

// A missing key gives an empty string, so callers test for empty rather than for presence.
QString text(const QVariantMap &row, const char *key) { return row.value(QLatin1String(key)).toString(); }

} // namespace

ChannelListDialog::ChannelListDialog(const IrcRowList &rows, const std::optional<QString> &pattern, const AppTheme &theme,
                                     std::function<void(const QString &)> join, QWidget *parent)
    : QDialog(parent), m_rows(rows), m_join(std::move(join))
{
    setObjectName(QStringLiteral("channelListDialog"));
    m_title = QStringLiteral("☰ Lista de Canales") + (pattern ? QStringLiteral(" (") + *pattern + QLatin1Char(')') : QString());
    setWindowTitle(m_title);
    styleChannelDialog(this, theme);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(channelDialogTitle(m_title, this));
    // With no rows, m_model and m_view stay null, and so do model() and view().
    if (rows.isEmpty()) {
        layout->addWidget(textLabel(QStringLiteral("No se encontraron canales"), this, kEmpty), 1);
    } else {
        QList<ChannelTextRow> shown;
        shown.reserve(rows.size());
        // One shown row per source row, in the same order and with none skipped: activateRow uses
        // the view's row number as an index into m_rows.
        for (const QVariantMap &row : rows) {
            ChannelTextRow r;
            r.title = text(row, "channel");
            const QString topic = text(row, "topic");
            r.subtitle = topic.isEmpty() ? QStringLiteral("Sin topic") : topic;
            // A missing or non-numeric count shows as "0".
            r.badge = QString::number(row.value(QStringLiteral("users")).toInt());
            shown << r;
        }
        m_model = new ChannelTextRowModel(this);
        m_model->setRows(std::move(shown));
        m_view = makeChannelRowList(m_model, theme, true, this);
        m_view->setObjectName(QStringLiteral("channelListView"));
        connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) { activateRow(index.row()); });
        layout->addWidget(m_view, 1);
    }
    addCloseButton(this, layout);
    resize(520, 560);
}

QString ChannelListDialog::titleText() const { return m_title; }

void ChannelListDialog::activateRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // The name is copied out first, then the dialog closes, so whatever the join opens does not
    // appear behind it. An empty m_join just closes.
    const QString channel = text(m_rows[row], "channel");
    accept();
    if (m_join)
        m_join(channel);
}

WhoResultsDialog::WhoResultsDialog(const WhoRowList &rows, const QString &mask, const AppTheme &theme, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("whoResultsDialog"));
    m_title = QStringLiteral("👥 Usuarios en ") + mask;
    setWindowTitle(m_title);
    styleChannelDialog(this, theme);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(channelDialogTitle(m_title, this));
    if (rows.isEmpty()) {
        layout->addWidget(textLabel(QStringLiteral("No se encontraron usuarios"), this, kEmpty), 1);
    } else {
        QList<ChannelTextRow> shown;
        for (const WhoRow &row : rows) {
            ChannelTextRow r;
            r.title = row.nick;
            r.subtitle = row.username + QChar(0x0040) + row.host;
            // A real name of blanks only counts as none, so no empty extra line is reserved for
            // it.
            r.extra = row.realName.trimmed().isEmpty() ? QString() : row.realName;
            r.badge = row.status;
            r.badgePill = false;
            shown << r;
        }
        m_model = new ChannelTextRowModel(this);
        m_model->setRows(std::move(shown));
        // Variable row heights, because only some rows have the extra line.
        QListView *view = makeChannelRowList(m_model, theme, false, this);
        view->setObjectName(QStringLiteral("whoResultsView"));
        layout->addWidget(view, 1);
    }
    addCloseButton(this, layout);
    resize(480, 520);
}

QString WhoResultsDialog::titleText() const { return m_title; }

namespace {

template <typename Open>
void openIfMounted(const ChannelDialogContext &context, Open open)
{
    // The reply can come long after the request. The QPointer is null once the parent widget is
    // destroyed; an unset isMounted counts as mounted.
    if (!context.parent || (context.isMounted && !context.isMounted()))
        return;
    QDialog *dialog = open(context.theme ? context.theme() : AppTheme());
    // No pointer to the dialog is kept, so it must delete itself on close. open() returns at once
    // instead of running a nested event loop.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace

QMetaObject::Connection showChannelListWhenReady(IRCService &irc, ChannelDialogContext context,
                                                 const std::optional<QString> &pattern)
{
    // The connection is known only after addListener returns, yet the lambda needs it to
    // disconnect itself; both share this heap slot.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = irc.addListener(&IRCService::channelListReceived, &irc, [connection, context, pattern](const IrcRowList &rows) {
        // Disconnected before the mounted check, so the request is used up even when no dialog
        // opens.
        QObject::disconnect(*connection);
        openIfMounted(context, [&](const AppTheme &theme) {
            // Copied into the dialog's callback, which runs long after this listener has finished.
            auto join = context.joinFromUi;
            return new ChannelListDialog(rows, pattern, theme, [join](const QString &channel) {
                if (join)
                    join(channel, std::nullopt);
            }, context.parent);
        });
    });
    return *connection;
}

QMetaObject::Connection showWhoResultsWhenReady(IRCService &irc, ChannelDialogContext context, const QString &mask)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = irc.addListener(&IRCService::whoResultsReceived, &irc,
                                  [connection, context, mask](const QString &replied, const WhoRowList &rows) {
        // Another WHO's reply (the session's own, a second /who) is not ours.
        if (!whoMaskMatches(mask, replied))
            return;
        // Reached only on a matching mask; other replies leave the listener waiting.
        QObject::disconnect(*connection);
        openIfMounted(context, [&](const AppTheme &theme) { return new WhoResultsDialog(rows, mask, theme, context.parent); });
    });
    return *connection;
}
