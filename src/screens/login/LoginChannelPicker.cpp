/*
 * Lets the user choose a channel from a list of suggestions and puts its name in the login form's
 * channel field. Opening the picker takes a snapshot of the rows from a callback and gives it to a
 * new dialog, whose model filters it as the search text changes and whose delegate paints the
 * matches. A click on a row comes back as a signal that fills the field, and the retry button as
 * one that calls the reload callback. The open dialog gets no fresh rows, so reloaded suggestions
 * show at the next opening.
 */
#include "screens/login/LoginChannelPicker.h"

#include "screens/login/LoginWidgets.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

QIcon loginGlyphIcon(const QString &text, const QColor &colour)
{
    QPixmap pix(20, 20);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    QFont f;
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(pix.rect(), Qt::AlignCenter, text);
    return QIcon(pix);
}

// ---- model -----------------------------------------------------------------------------------

PopularChannelsModel::PopularChannelsModel(QList<PopularChannel> rows, QObject *parent)
    : QAbstractListModel(parent), m_rows(std::move(rows))
{
    setQuery(QString());
}

int PopularChannelsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_shown.size()); }

QVariant PopularChannelsModel::data(const QModelIndex &index, int role) const
{
    // `channelAt` looks up with `at()`, which needs an index in range, so a row past the filtered
    // list ends here with an empty QVariant.
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const PopularChannel &row = channelAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return row.name;
    case UsersRole: return row.users;
    case TopicRole: return row.topic;
    case Qt::AccessibleTextRole: return row.name + QStringLiteral(", ") + QString::number(row.users);
    default: return {};
    }
}

// `m_shown` may change only between the begin and end calls, which make attached views drop their
// old indexes and read the rows anew. `m_rows` stays as it is, so each query searches the full
// list and deleting a letter can bring rows back.
void PopularChannelsModel::setQuery(const QString &query)
{
    beginResetModel();
    m_shown = matchPopularChannels(m_rows, query);
    endResetModel();
}

// ---- delegate --------------------------------------------------------------------------------

PopularChannelDelegate::PopularChannelDelegate(const AppTheme &theme, QObject *parent)
    : QStyledItemDelegate(parent), m_theme(theme)
{
}

// Must agree with the lines `paint` lays out. The 16 is its margin of 8 above and below; a topic
// adds a second line and a gap of 4. With a font height of 16, a row is 32 high without a topic
// and 52 with one.
QSize PopularChannelDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFontMetrics fm(option.font);
    const bool topic = !index.data(PopularChannelsModel::TopicRole).toString().isEmpty();
    return QSize(200, 16 + fm.height() + (topic ? fm.height() + 4 : 0));
}

void PopularChannelDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QColor primary = toQColor(m_theme.primary);
    const QColor text = toQColor(m_theme.textPrimary);
    const QColor secondary = toQColor(m_theme.textSecondary);
    const QRect r = option.rect.adjusted(12, 8, -12, -8);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
        QColor hover = primary;
        hover.setAlpha(28);
        p->fillRect(option.rect, hover);
    }
    const QFontMetrics fm(option.font);
    const QString name = index.data(PopularChannelsModel::NameRole).toString();
    const QString users = QString::number(index.data(PopularChannelsModel::UsersRole).toInt());
    QFont bold = option.font;
    bold.setBold(true);
    const QFontMetrics bfm(bold);
    // Leaves 8 pixels on each side of the number. In a row 300 wide starting at 0, the content
    // runs from 12 to 287; a number 24 wide makes a badge 40 wide at 247, and the name box gets
    // 247 - 12 - 8 = 227.
    const int badgeW = bfm.horizontalAdvance(users) + 16;
    const QRect badge(r.right() - badgeW, r.top(), badgeW, fm.height());
    QColor badgeFill = primary;
    badgeFill.setAlpha(40);
    p->setPen(Qt::NoPen);
    p->setBrush(badgeFill);
    p->drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
    p->setFont(bold);
    p->setPen(primary);
    p->drawText(badge, Qt::AlignCenter, users);
    p->setPen(text);
    const QRect nameBox(r.left(), r.top(), badge.left() - r.left() - 8, fm.height());
    // The bold font set for the badge still applies, so the name is shortened with the bold
    // metrics; the plain ones would misjudge where it fits.
    p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, bfm.elidedText(name, Qt::ElideRight, nameBox.width()));
    const QString topic = index.data(PopularChannelsModel::TopicRole).toString();
    if (!topic.isEmpty()) {
        p->setFont(option.font);
        p->setPen(secondary);
        const QRect topicBox(r.left(), r.top() + fm.height() + 4, r.width(), fm.height());
        p->drawText(topicBox, Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(shortChannelTopic(topic), Qt::ElideRight, topicBox.width()));
    }
    p->restore();
}

// ---- dialog ----------------------------------------------------------------------------------

LoginChannelPickerDialog::LoginChannelPickerDialog(const QList<PopularChannel> &rows, const AppTheme &theme, QWidget *parent)
    : QDialog(parent), m_model(new PopularChannelsModel(rows, this))
{
    setObjectName(QStringLiteral("channelPickerDialog"));
    setWindowTitle(QStringLiteral("Canales disponibles"));
    const QColor primary = toQColor(theme.primary);
    const QColor background = toQColor(theme.background);
    const QColor textPrimary = toQColor(theme.textPrimary);
    const QColor textSecondary = toQColor(theme.textSecondary);
    setStyleSheet(QStringLiteral("#channelPickerDialog{background:%1;} QLabel{color:%2;}"
                                 "QLineEdit{background:%3;color:%2;border:1px solid %4;border-radius:10px;padding:6px;}")
                      .arg(background.name(), textPrimary.name(), toQColor(theme.surface).name(), textSecondary.name()));
    // The smaller of the window less 48 and 480 wide, of 0.6 of it and 420 high.
    const QWidget *window = parent ? parent->window() : nullptr;
    const QSize screen = window ? window->size() : QSize(1024, 768);
    // Neither side goes below 200. A 400 x 500 window gives 352 x 300, while a 220 x 300 one would
    // give 172 x 180 and gets 200 x 200. Without a parent, the assumed 1024 x 768 gives 480 x 420.
    resize(std::max(200, std::min(screen.width() - 48, 480)), std::max(200, std::min(int(screen.height() * 0.6), 420)));
    auto *layout = new QVBoxLayout(this);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Canales disponibles"), this);
    title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:bold;"));
    titleRow->addWidget(title, 1);
    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("channelPickerCount"));
    m_badge->setStyleSheet(QStringLiteral("QLabel{background:%1;color:white;border-radius:9px;padding:1px 8px;font-weight:bold;}")
                               .arg(primary.name()));
    titleRow->addWidget(m_badge);
    layout->addLayout(titleRow);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("channelPickerSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar canal..."));
    m_search->addAction(loginGlyphIcon(QStringLiteral("🔍"), textSecondary), QLineEdit::LeadingPosition)
        ->setText(QStringLiteral("Buscar"));
    layout->addWidget(m_search);
    // The order in which the pages are added fixes their indices: list 0, empty 1, no match 2.
    // Both `face` and `refresh` rely on those numbers.
    m_faces = new QStackedWidget(this);
    m_list = new QListView(m_faces);
    m_list->setObjectName(QStringLiteral("channelPickerList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PopularChannelDelegate(theme, m_list));
    m_list->setMouseTracking(true);
    // Rows with and without a topic differ in height, so the view may not reuse one row's size for
    // the others.
    m_list->setUniformItemSizes(false);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_faces->addWidget(m_list);
    auto *empty = new QWidget(m_faces);
    empty->setObjectName(QStringLiteral("channelPickerEmpty"));
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto *cloud = new QLabel(QStringLiteral("☁̸"), empty);
    cloud->setAlignment(Qt::AlignCenter);
    cloud->setStyleSheet(QStringLiteral("font-size:36px;color:%1;").arg(textSecondary.name()));
    emptyLayout->addWidget(cloud);
    auto *emptyText = new QLabel(QStringLiteral("No se pudieron cargar los canales"), empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyText);
    auto *retry = new QPushButton(QStringLiteral("⟳ Reintentar"), empty);
    retry->setObjectName(QStringLiteral("channelPickerRetry"));
    retry->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border-radius:8px;padding:6px 14px;}").arg(primary.name()));
    emptyLayout->addWidget(retry, 0, Qt::AlignCenter);
    emptyLayout->addStretch(1);
    m_faces->addWidget(empty);
    auto *noMatch = new QLabel(QStringLiteral("No se encontraron canales"), m_faces);
    noMatch->setObjectName(QStringLiteral("channelPickerNoMatch"));
    noMatch->setAlignment(Qt::AlignCenter);
    m_faces->addWidget(noMatch);
    layout->addWidget(m_faces, 1);

    // The filter runs first, because `refresh` reads the new row count for the badge and the page.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_model->setQuery(text);
        refresh();
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        // The view's row number counts within the filtered list, and `channelAt` maps it back to
        // the suggestion.
        const QString name = m_model->channelAt(index.row()).name;
        Q_EMIT chosen(name);
        accept();
    });
    connect(retry, &QPushButton::clicked, this, [this] {
        // Closing only schedules the deletion that the opener asked for with `WA_DeleteOnClose`,
        // so this object can still emit the signal afterwards.
        accept();
        Q_EMIT retryRequested();
    });
    refresh();
}

QString LoginChannelPickerDialog::face() const
{
    if (m_faces->currentIndex() == 1)
        return QStringLiteral("empty");
    if (m_faces->currentIndex() == 2)
        return QStringLiteral("nomatch");
    return QStringLiteral("list");
}

// The total is tested first, because having no suggestions also means having no matches: 0 of 0
// rows gives the empty page with its retry button, 0 of 30 the no-match text, and 3 of 30 the
// list.
void LoginChannelPickerDialog::refresh()
{
    m_badge->setText(QString::number(m_model->rowCount()));
    m_faces->setCurrentIndex(m_model->totalRows() == 0 ? 1 : m_model->rowCount() == 0 ? 2 : 0);
}

// ---- field -----------------------------------------------------------------------------------

LoginChannelPicker::LoginChannelPicker(std::function<QList<PopularChannel>()> rows, std::function<void()> reload,
                                       std::function<AppTheme()> theme, QWidget *parent)
    : QWidget(parent), m_rows(std::move(rows)), m_reload(std::move(reload)), m_theme(std::move(theme)),
      m_field(new LoginTextField(this))
{
    setObjectName(QStringLiteral("loginChannelPicker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field->setObjectName(QStringLiteral("loginChannel"));
    m_field->setPlaceholderText(QStringLiteral("Escribe o selecciona un canal"));
    m_field->addAction(loginGlyphIcon(QStringLiteral("#"), Qt::gray), QLineEdit::LeadingPosition)
        ->setText(QStringLiteral("Canal"));
    m_arrow = m_field->addAction(loginGlyphIcon(QStringLiteral("▾"), Qt::gray), QLineEdit::TrailingPosition);
    m_arrow->setObjectName(QStringLiteral("channelPickerArrow"));
    m_arrow->setToolTip(QStringLiteral("Desplegar"));
    connect(m_arrow, &QAction::triggered, this, [this] {
        m_field->setFocus();
        openPicker();
    });
    m_field->installEventFilter(this);
    layout->addWidget(m_field);
    refresh();
}

// Asks the callback afresh at each call. Nothing in this class watches the suggestions, so the
// owner has to call this when they change.
void LoginChannelPicker::refresh() { m_arrow->setVisible(m_rows && !m_rows().isEmpty()); }

// The opening is queued so that the field handles the release first; the event is passed on, not
// consumed. `openPicker` tests `m_dialog` again because several releases may be queued before the
// first opening runs.
bool LoginChannelPicker::eventFilter(QObject *watched, QEvent *event)
{
    // A tap on the field opens the picker too.
    if (watched == m_field && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && !m_dialog)
        QMetaObject::invokeMethod(this, [this] { openPicker(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void LoginChannelPicker::openPicker()
{
    // The QPointer turns null once the closed dialog is deleted, which makes room for the next
    // one.
    if (m_dialog)
        return;
    // The rows are read before the reload starts, so with none at hand the dialog opens on its
    // empty page even if the reload delivers at once.
    QList<PopularChannel> rows = m_rows ? m_rows() : QList<PopularChannel>{};
    if (rows.isEmpty() && m_reload)
        m_reload();
    // The palette is asked for at each opening and the delegate keeps a copy, so a theme change
    // shows from the next opening on.
    auto *dialog = new LoginChannelPickerDialog(rows, m_theme ? m_theme() : AppTheme{}, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    connect(dialog, &LoginChannelPickerDialog::chosen, this, [this](const QString &name) {
        m_field->setText(name);
        m_field->setCursorPosition(int(name.size()));
        m_field->clearFocus();
        Q_EMIT channelChosen(name);
    });
    connect(dialog, &LoginChannelPickerDialog::retryRequested, this, [this] {
        if (m_reload)
            m_reload();
    });
    // `open` returns without waiting for an answer; the choice or the retry arrives later through
    // the two connections above.
    dialog->open();
    dialog->searchField()->setFocus();
}
