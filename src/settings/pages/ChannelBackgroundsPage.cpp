/*
 * Shows one row per channel background and lets the user add, edit or delete entries through
 * dialogs. The rows mirror the notifier's map: a dialog's result goes to setBackground(), and the
 * notifier's change signal makes the page throw its rows away and build them anew. The thumbnails
 * fetch their own pictures through the shared image loader and repaint when the callback arrives.
 * Dialogs are children of the page and not of a row, so they survive a rebuild that happens while
 * they are open.
 */
#include "settings/pages/ChannelBackgroundsPage.h"

#include "core/AppContainer.h"
#include "core/ui/OverlayHost.h"
#include "settings/pages/ChannelBackgrounds.h"
#include "settings/pages/PageStyle.h"
#include "settings/pages/SettingsPages.h"
#include "settings/pages/SettingsRows.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PageStyle;

namespace {
// Red 46, green 125, blue 50; this QColor constructor ignores the alpha byte and gives a solid
// colour.
const QColor kGreen(0xFF2E7D32);
// Kept as text because it is only put into style sheets.
const QString kRed = QStringLiteral("#e53935");

// Accepts a null page, so callers can pass a guarded pointer whose page has gone. A hidden page or
// one without an overlay host shows nothing.
void greenSnack(QWidget *page, const QString &text)
{
    if (!page || !page->isVisible())
        return;
    if (OverlayHost *host = OverlayHost::of(page)) {
        host->hideCurrentSnackBar();
        host->showSnackBar(text, SnackBar::Kind::Success, 4000, kGreen);
    }
}

// A row that opens the edit dialog on a click.
class EntryRow : public ClickableFrame
{
public:
    using ClickableFrame::ClickableFrame;
};
} // namespace

// ---- thumbnail ------------------------------------------------------------------------------

BackgroundThumbnail::BackgroundThumbnail(AppContainer &container, const QString &address, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("backgroundThumbnail"));
    setFixedSize(kSize, kSize);
    // A blank address leaves the thumbnail neither pending nor with an image, and settled() is not
    // sent for it.
    if (address.trimmed().isEmpty())
        return;
    // Must come before load(): for an address that is neither data nor web the callback runs
    // inside that call, and setting the flag afterwards would leave the thumbnail pending for
    // good.
    m_pending = true;
    QPointer<BackgroundThumbnail> self(this);
    // Twice the box: sharp on a high-density screen.
    backgroundImagesProvider(container).load(address, kSize * 2, this, [self](const QImage &image) {
        if (!self)
            return;
        // Image and flag are both in place before settled() goes out, so a listener reads the
        // final state. A failed load arrives here too, with a null image.
        self->m_image = image;
        self->m_pending = false;
        self->update();
        Q_EMIT self->settled();
    });
}

// The placeholder icon stands for a blank address, a load still running and a failed one alike.
void BackgroundThumbnail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect(), 8, 8);
    p.setClipPath(clip);
    if (!m_image.isNull()) {
        // Covers the box.
        const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        // Centres the enlarged picture and lets the clip cut the overhang. A 200 x 100 image
        // scales to 100 x 50 in the 50 x 50 box, so it starts at x = (50 - 100) / 2 = -25 and
        // loses 25 pixels on each side.
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        p.drawImage(target, m_image);
        return;
    }
    p.fillRect(rect(), withOpacity(primary(), 0.1));
    p.setPen(primary());
    QFont f = font();
    f.setPixelSize(22);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("🖼"));
}

// ---- dialogs --------------------------------------------------------------------------------

BackgroundEditDialog::BackgroundEditDialog(const QString &channel, const QString &address, QWidget *parent)
    : QDialog(parent)
    , m_editing(channel)
    , m_address(new QLineEdit(address, this))
    , m_save(new QPushButton(QStringLiteral("Guardar"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancelar"), this))
{
    setObjectName(QStringLiteral("backgroundEditDialog"));
    const QString title = channel.isEmpty() ? QStringLiteral("Agregar Imagen de Fondo")
                                            : QStringLiteral("Editar Imagen de Fondo - ") + channel;
    setWindowTitle(title);
    // The dialog is deleted after it closes, whether accepted or rejected, so a pointer from
    // openAddDialog() or openEditDialog() must not be used past that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    auto *heading = new ThemedLabel(title, ThemedLabel::Tone::Primary, 18, 600, false, this);
    // The title carries the channel name, which is shown literally even if it contains markup
    // characters.
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);
    // The channel field exists only in the add dialog. In the edit dialog m_channel stays null,
    // and the save handler uses that to tell the two apart.
    if (channel.isEmpty()) {
        m_channel = new QLineEdit(this);
        m_channel->setObjectName(QStringLiteral("channelField"));
        m_channel->setPlaceholderText(QStringLiteral("Canal (ej: #marejada)"));
        column->addWidget(m_channel);
    }
    m_address->setObjectName(QStringLiteral("addressField"));
    m_address->setPlaceholderText(QStringLiteral("URL de la Imagen"));
    m_address->setToolTip(QStringLiteral("https://ejemplo.com/fondo.jpg"));
    m_address->setMinimumWidth(380);
    column->addWidget(new ThemedLabel(QStringLiteral("URL de la Imagen"), ThemedLabel::Tone::Secondary, 12, 400, false, this));
    column->addWidget(m_address);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    // Buttons in a QDialog are auto-default otherwise, and Enter in a text field would press one
    // of them. With both switched off, saving takes a deliberate press of the button.
    m_save->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        const QString address = m_address->text().trimmed();
        // When adding, a blank field makes the button do nothing and the dialog stays open. When
        // editing, an empty address is passed on, since it stands for removal.
        if (m_channel) {
            const QString channel = m_channel->text().trimmed();
            // Both fields are needed to add.
            if (channel.isEmpty() || address.isEmpty())
                return;
            Q_EMIT saved(channel, address);
        } else {
            // The name given at construction is sent back unchanged, so an edit cannot move an
            // entry to another channel.
            Q_EMIT saved(m_editing, address);
        }
        // Comes after the signal, so the handlers connected to saved() have run before the dialog
        // starts to close.
        accept();
    });
}

// ---- page -----------------------------------------------------------------------------------

ChannelBackgroundsPage::ChannelBackgroundsPage(AppContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("channelBackgroundsPage"));
    QVBoxLayout *column = nullptr;
    settingsScrollBody(this, &column);
    column->setContentsMargins(16, 12, 16, 24);
    // The widget inside the scroll area; the notes, the button and the rows take it as their
    // parent.
    QWidget *content = column->parentWidget();
    column->addWidget(settingsNote(QStringLiteral("Configura imágenes de fondo personalizadas para cada canal"), content, 14));
    // The rows have a layout of their own above the add button, so rebuild() can append to it
    // without disturbing what follows.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    column->addLayout(m_rows);
    m_add = new QPushButton(QStringLiteral("＋ Agregar Imagen de Fondo"), content);
    m_add->setObjectName(QStringLiteral("addBackgroundButton"));
    connect(m_add, &QPushButton::clicked, this, [this] { openAddDialog(); });
    column->addWidget(m_add, 0, Qt::AlignLeft);
    column->addStretch(1);
    // Connected before the first rebuild, which may still see an empty map if the preferences are
    // loading; the later change then fills the page. Both need m_rows and m_add to exist already.
    connect(&channelBackgroundsProvider(container), &NotifierBase::changed, this, &ChannelBackgroundsPage::rebuild);
    rebuild();
}

QString ChannelBackgroundsPage::shortAddress(const QString &address)
{
    // A text of exactly 50 characters stays whole; one of 51 becomes 53 characters with the dots.
    return address.size() > 50 ? address.left(50) + QStringLiteral("...") : address;
}

// Builds one row whose parts are found again by object name. The handlers copy the channel name,
// because the map entry it came from can change or vanish before a click.
QWidget *ChannelBackgroundsPage::entryRow(const QString &channel, const QString &address, QWidget *parent)
{
    auto *row = new EntryRow(parent);
    row->setObjectName(QStringLiteral("backgroundEntry"));
    // The lookups by channel compare against this property, so it has to hold the name exactly as
    // the map has it.
    row->setProperty("channel", channel);
    row->setAttribute(Qt::WA_StyledBackground);
    // The selector names the row itself, which keeps the background and the rounded corners off
    // its child widgets.
    row->setStyleSheet(QStringLiteral("#backgroundEntry { background: %1; border-radius: 10px; }").arg(css(surface())));
    row->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 8, 10);
    layout->setSpacing(12);
    // Gets the full address, while the label below shows the shortened one. Each rebuild creates a
    // new thumbnail, which asks the image loader again.
    layout->addWidget(new BackgroundThumbnail(m_container, address, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new ThemedLabel(channel, ThemedLabel::Tone::Primary, 15, 700, false, row);
    name->setObjectName(QStringLiteral("entryChannel"));
    auto *addressLabel = new ThemedLabel(shortAddress(address), ThemedLabel::Tone::Secondary, 12, 400, false, row);
    addressLabel->setObjectName(QStringLiteral("entryAddress"));
    // Leaves room for two wrapped lines and 6 pixels more: with a line spacing of 15 the limit is
    // 36.
    addressLabel->setMaximumHeight(QFontMetrics(addressLabel->font()).lineSpacing() * 2 + 6);
    addressLabel->setWordWrap(true);
    texts->addWidget(name);
    texts->addWidget(addressLabel);
    layout->addLayout(texts, 1);
    auto *remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("deleteBackground"));
    remove->setText(QStringLiteral("🗑"));
    remove->setToolTip(QStringLiteral("Eliminar"));
    remove->setAutoRaise(true);
    remove->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; }").arg(kRed));
    // The tool button accepts its own mouse presses, so a click on it does not also open the edit
    // dialog.
    connect(remove, &QToolButton::clicked, this, [this, channel] { askDelete(channel); });
    layout->addWidget(remove);
    connect(row, &ClickableFrame::clicked, this, [this, channel] { openEditDialog(channel); });
    return row;
}

void ChannelBackgroundsPage::rebuild()
{
    // The rows are deleted on the spot, so a row's click handler must not change the map directly:
    // the row would vanish while still sending its signal. Clicks here only open a dialog, and the
    // change comes from that dialog later. Deleting a widget also takes it out of the layout.
    for (QWidget *w : std::as_const(m_entries))
        delete w;
    m_entries.clear();
    QWidget *content = m_add->parentWidget();
    const ChannelBackgroundMap &map = channelBackgroundsProvider(m_container).state();
    if (map.isEmpty()) {
        auto *empty = settingsNote(QStringLiteral("No hay imágenes configuradas"), content, 14, true);
        // The note is listed in m_entries like a row, so the next rebuild removes it; its
        // different object name keeps it out of shownChannels().
        empty->setObjectName(QStringLiteral("emptyLine"));
        m_rows->addWidget(empty);
        m_entries.append(empty);
        return;
    }
    // QMap walks its keys in order, so the rows are sorted by channel name, not by when they were
    // added.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QWidget *row = entryRow(it.key(), it.value(), content);
        m_rows->addWidget(row);
        m_entries.append(row);
    }
}

QStringList ChannelBackgroundsPage::shownChannels() const
{
    QStringList out;
    for (QWidget *w : m_entries)
        if (w->objectName() == u"backgroundEntry")
            out.append(w->property("channel").toString());
    return out;
}

// Returns the label's text, so a long address comes back shortened. The channel is compared
// exactly and has to be given in lower case, as the map stores it.
QString ChannelBackgroundsPage::shownAddress(const QString &channel) const
{
    for (QWidget *w : m_entries)
        if (w->property("channel").toString() == channel)
            if (auto *l = w->findChild<QLabel *>(QStringLiteral("entryAddress")))
                return l->text();
    return {};
}

// The result belongs to its row and is gone after the next rebuild, so fetch it anew after any
// change. An unknown channel gives null.
BackgroundThumbnail *ChannelBackgroundsPage::thumbnail(const QString &channel) const
{
    for (QWidget *w : m_entries)
        if (w->property("channel").toString() == channel)
            return w->findChild<BackgroundThumbnail *>();
    return nullptr;
}

// Has the same lifetime as the thumbnail: valid only until the rows are rebuilt.
QToolButton *ChannelBackgroundsPage::deleteButton(const QString &channel) const
{
    for (QWidget *w : m_entries)
        if (w->property("channel").toString() == channel)
            return w->findChild<QToolButton *>(QStringLiteral("deleteBackground"));
    return nullptr;
}

BackgroundEditDialog *ChannelBackgroundsPage::openAddDialog()
{
    auto *dialog = new BackgroundEditDialog(QString(), QString(), this);
    ChannelBackgroundsNotifier &backgrounds = channelBackgroundsProvider(m_container);
    QPointer<ChannelBackgroundsPage> self(this);
    // The handler holds the notifier by reference, so the container has to keep it alive as long
    // as the page. The page is the connection's context, which ends the connection with it.
    connect(dialog, &BackgroundEditDialog::saved, this, [self, &backgrounds](const QString &channel, const QString &address) {
        backgrounds.setBackground(channel, address);
        // Shows the name as typed, while the map stores it lowered: "#Marejada" appears here and
        // "#marejada" in the row.
        greenSnack(self, QStringLiteral("Imagen de fondo agregada para ") + channel);
    });
    // open() returns at once and does not block, so the caller gets the dialog while it is
    // showing.
    dialog->open();
    return dialog;
}

BackgroundEditDialog *ChannelBackgroundsPage::openEditDialog(const QString &channel)
{
    ChannelBackgroundsNotifier &backgrounds = channelBackgroundsProvider(m_container);
    // The field starts with the full stored address, or empty if the entry has gone since the row
    // was drawn.
    auto *dialog = new BackgroundEditDialog(channel, backgrounds.backgroundFor(channel).value_or(QString()), this);
    QPointer<ChannelBackgroundsPage> self(this);
    connect(dialog, &BackgroundEditDialog::saved, this, [self, &backgrounds](const QString &name, const QString &address) {
        // An empty address removes the entry.
        backgrounds.setBackground(name, address);
        greenSnack(self, QStringLiteral("Imagen de fondo actualizada para ") + name);
    });
    dialog->open();
    return dialog;
}

// Asks first and removes only on acceptance; cancelling or closing the dialog leaves the map
// alone. The dialog deletes itself after closing.
QDialog *ChannelBackgroundsPage::askDelete(const QString &channel)
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("deleteBackgroundDialog"));
    dialog->setWindowTitle(QStringLiteral("Eliminar Imagen"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->addWidget(new ThemedLabel(QStringLiteral("Eliminar Imagen"), ThemedLabel::Tone::Primary, 18, 600, false, dialog));
    auto *text = new ThemedLabel(QStringLiteral("¿Eliminar la imagen de fondo del canal ") + channel + QStringLiteral("?"),
                                 ThemedLabel::Tone::Primary, 14, 400, false, dialog);
    text->setObjectName(QStringLiteral("dialogText"));
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *confirm = new QPushButton(QStringLiteral("Eliminar"), dialog);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(kRed));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    ChannelBackgroundsNotifier &backgrounds = channelBackgroundsProvider(m_container);
    // No address means removal in setBackground(), and the row disappears through the rebuild that
    // follows the state change.
    connect(dialog, &QDialog::accepted, this, [&backgrounds, channel] { backgrounds.setBackground(channel, std::nullopt); });
    dialog->open();
    return dialog;
}

// The given page becomes the Qt parent and so owns the new widget.
QWidget *channelBackgroundsPage(AppContainer &container, QWidget *page)
{
    return new ChannelBackgroundsPage(container, page);
}
