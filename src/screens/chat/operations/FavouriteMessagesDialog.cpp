#include "screens/chat/operations/FavouriteMessagesDialog.h"

#include "screens/chat/operations/ElidedText.h"
#include "store/FavoriteMessages.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kAmber = QStringLiteral("#ffb300");
constexpr int kMaxSide = 560;
constexpr int kTitleWidth = 400;

QWidget *favouriteTile(const ChatMessage &m, QWidget *parent, QToolButton *&star)
{
    auto *tile = new QWidget(parent);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(8, 6, 8, 6);
    auto *bubble = new QLabel(QStringLiteral("💬"), tile);
    row->addWidget(bubble, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    auto *title = new QLabel(tile);
    title->setTextFormat(Qt::PlainText);
    title->setText(elideToLines(m.nick + QStringLiteral(": ") + m.message, title->font(), kTitleWidth, 2));
    title->setFixedWidth(kTitleWidth);
    auto *subtitle = new QLabel(m.channel + QStringLiteral(" · ") + m.timestamp.toLocalTime().toString(QStringLiteral("dd/MM HH:mm")), tile);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setProperty("textStyle", QStringLiteral("bodySmall"));   // the theme's secondary text
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    star = new QToolButton(tile);
    star->setText(QStringLiteral("★"));
    star->setToolTip(QStringLiteral("Favorito"));
    star->setAutoRaise(true);
    star->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(kAmber));
    row->addWidget(star, 0, Qt::AlignVCenter);
    return tile;
}

} // namespace

FavouriteMessagesDialog::FavouriteMessagesDialog(QList<ChatMessage> listed, QWidget *parent)
    : QDialog(parent), m_listed(std::move(listed))
{
    setWindowTitle(QStringLiteral("Mis favoritos"));
    setMaximumSize(kMaxSide, kMaxSide);
    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    auto *star = new QLabel(QStringLiteral("★"), this);
    star->setStyleSheet(QStringLiteral("color: %1; font-size: 20px;").arg(kAmber));
    m_title = new QLabel(QStringLiteral("Mis favoritos (") + QString::number(m_listed.size()) + u')', this);
    m_title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    auto *close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    head->addWidget(star);
    head->addWidget(m_title, 1);
    head->addWidget(close);
    layout->addLayout(head);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    m_empty = new QLabel(QStringLiteral("Aún no tienes mensajes favoritos.\nPulsa la estrella de un mensaje para guardarlo aquí."), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(120);
    layout->addWidget(m_empty, 1);
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(m_list, 1);
    for (int i = 0; i < m_listed.size(); ++i) {
        auto *item = new QListWidgetItem(m_list);
        QToolButton *button = nullptr;
        QWidget *tile = favouriteTile(m_listed[i], m_list, button);
        item->setSizeHint(tile->sizeHint());
        m_list->setItemWidget(item, tile);
        connect(button, &QToolButton::clicked, this, [this, i] { toggleRow(i); });
    }
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { activateRow(m_list->row(item)); });
    m_empty->setVisible(m_listed.isEmpty());
    m_list->setVisible(!m_listed.isEmpty());
    resize(kMaxSide, m_listed.isEmpty() ? 220 : std::min(kMaxSide, 110 + 64 * int(m_listed.size())));
}

QString FavouriteMessagesDialog::titleText() const
{
    return m_title->text();
}

void FavouriteMessagesDialog::activateRow(int row)
{
    if (row < 0 || row >= m_listed.size())
        return;
    const ChatMessage message = m_listed[row];
    const auto jump = jumpToMessage;
    accept();
    if (jump)
        jump(message);
}

void FavouriteMessagesDialog::toggleRow(int row)
{
    // The row stays until the dialog is opened again.
    if (row >= 0 && row < m_listed.size() && toggleFavorite)
        toggleFavorite(m_listed[row]);
}

FavouriteMessagesDialog *showFavouriteMessagesDialog(QWidget *screen, FavoriteMessagesNotifier &favorites,
                                                     const QList<ChatMessage> &messages,
                                                     std::function<void(const ChatMessage &)> jumpToMessage)
{
    auto *dialog = new FavouriteMessagesDialog(favouriteMessagesIn(messages, favorites.state()), screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FavoriteMessagesNotifier> target(&favorites);
    dialog->toggleFavorite = [target](const ChatMessage &m) {
        if (target)
            target->toggle(m);
    };
    dialog->jumpToMessage = std::move(jumpToMessage);
    dialog->open();
    return dialog;
}
