/*
 * Builds two settings pages, one that creates and restores backups and one that shows and clears
 * the cache, and runs their work as coroutines. A click starts a coroutine, which waits on a store
 * fetched from the container, then reports through a snack bar and a signal. The page may be
 * destroyed during any such wait, so each coroutine holds a QPointer to it and stops when that has
 * become null. The cache view also numbers its size requests, so that a slow answer from before a
 * clearing can't overwrite a newer one.
 */
#include "settings/pages/BackupCachePages.h"

#include "core/AppContainer.h"
#include "core/ui/OverlayHost.h"
#include "settings/pages/BackupStore.h"
#include "settings/pages/PageStyle.h"
#include "settings/pages/SettingsPages.h"
#include "settings/pages/SettingsRows.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace PageStyle;

namespace {
// QColor's QRgb constructor ignores the alpha byte, so both colours are opaque whatever the
// leading FF says.
const QColor kGreen(0xFF2E7D32);
const QColor kRed(0xFFC62828);

// A snack bar over the window, only while `page` is still shown.
void snack(QWidget *page, const QString &text, SnackBar::Kind kind, int ms)
{
    // The work that led here may have taken a while; isVisible() is also false when a parent is
    // hidden, so leaving the page drops the message. The null check has to come first.
    if (!page || !page->isVisible())
        return;
    if (OverlayHost *host = OverlayHost::of(page)) {
        // The bar on screen is dismissed first, so the new result takes its place. Red is for
        // errors alone; every other kind gets green.
        host->hideCurrentSnackBar();
        host->showSnackBar(text, kind, ms, kind == SnackBar::Kind::Error ? kRed : kGreen);
    }
}

// A card: icon, title, subtitle, then the given buttons.
QFrame *card(const QString &icon, const QString &title, QLabel *subtitle, QWidget *parent)
{
    // The frame comes back with a QVBoxLayout, and both pages rely on that to append their buttons
    // below the heading. The subtitle is made by the caller, then taken over by the frame, which
    // deletes it with its other children.
    auto *frame = new QFrame(parent);
    // The style sheet selects by this name, so the background and rounded corners apply to the
    // frame and are not inherited by the labels inside it.
    frame->setObjectName(QStringLiteral("settingsCard"));
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QStringLiteral("#settingsCard { background: %1; border-radius: 12px; }").arg(css(surface())));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new ThemedLabel(icon, ThemedLabel::Tone::Accent, 28, 400, false, frame));
    auto *texts = new QVBoxLayout;
    texts->addWidget(new ThemedLabel(title, ThemedLabel::Tone::Primary, 17, 700, false, frame));
    subtitle->setParent(frame);
    texts->addWidget(subtitle);
    head->addLayout(texts, 1);
    column->addLayout(head);
    return frame;
}
} // namespace

BackupFilePicker &backupFilePickerProvider(AppContainer &container)
{
    // Returns a reference that can be assigned to, so another picker can stand in for the file
    // dialog. The default one opens the dialog without blocking and answers later through the
    // callback, from fileSelected; a dialog dismissed without a choice ends with no call.
    return container.provide<BackupFilePicker>("backupFilePicker", [] {
        return std::make_unique<BackupFilePicker>([](QWidget *parent, std::function<void(std::optional<QString>)> chosen) {
            auto *dialog = new QFileDialog(parent, QStringLiteral("Restaurar"), QString(),
                                           QStringLiteral("Backup (*.json)"));
            // No one keeps the pointer after open() returns, so the dialog has to delete itself
            // when it closes.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setFileMode(QFileDialog::ExistingFile);
            QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &path) {
                chosen(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
            });
            dialog->open();
        });
    });
}

// ---- backup ---------------------------------------------------------------------------------

BackupPage::BackupPage(AppContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_create(new QPushButton(QStringLiteral("💾 Crear Backup")))
    , m_restore(new QPushButton(QStringLiteral("↺ Restaurar")))
{
    setObjectName(QStringLiteral("backupPage"));
    QVBoxLayout *column = nullptr;
    settingsScrollBody(this, &column);
    // The card needs the scrolled widget as its parent, and the layout filled in by
    // settingsScrollBody is the way to reach it.
    QWidget *content = column->parentWidget();
    QFrame *frame = card(QStringLiteral("☁"), QStringLiteral("Backup y Restauración"),
                         settingsNote(QStringLiteral("Crear o restaurar backup de la aplicación"), nullptr, 13), content);
    auto *buttons = new QHBoxLayout;
    // The buttons were created without a parent in the initializer list; from here the frame owns
    // them.
    m_create->setParent(frame);
    m_restore->setParent(frame);
    buttons->addWidget(m_create, 1);
    buttons->addWidget(m_restore, 1);
    qobject_cast<QVBoxLayout *>(frame->layout())->addLayout(buttons);
    column->addWidget(frame);
    column->addStretch(1);
    connect(m_create, &QPushButton::clicked, this, [this] { createBackup(); });
    connect(m_restore, &QPushButton::clicked, this, [this] {
        // The picker answers after this handler has returned, perhaps when the page is already
        // gone, so the callback holds a guarded pointer instead of a bare this.
        QPointer<BackupPage> self(this);
        backupFilePickerProvider(m_container)(this, [self](std::optional<QString> path) {
            // Cancelling does nothing.
            if (self && path && !path->isEmpty())
                self->restoreBackup(*path);
        });
    });
}

// The click handler drops the returned Task; a QCoro task starts at once and runs on without it. A
// missing path is how the store reports failure. stepDone follows either result, but is not
// emitted when the page died during the wait.
QCoro::Task<> BackupPage::createBackup()
{
    QPointer<BackupPage> self(this);
    const std::optional<QString> path = co_await backupStoreProvider(m_container).create();
    if (!self)
        co_return;
    if (path)
        snack(this, QStringLiteral("Backup creado en: ") + *path, SnackBar::Kind::Success, 3000);
    else
        snack(this, QStringLiteral("Error al crear backup"), SnackBar::Kind::Error, 4000);
    Q_EMIT stepDone();
}

// The path is taken by value so that the coroutine keeps its own copy across the wait; a reference
// could dangle once the picker's callback returns.
QCoro::Task<> BackupPage::restoreBackup(QString path)
{
    QPointer<BackupPage> self(this);
    const bool ok = co_await backupStoreProvider(m_container).restore(path);
    if (!self)
        co_return;
    if (ok)
        snack(this, QStringLiteral("Backup restaurado exitosamente"), SnackBar::Kind::Success, 4000);
    else
        snack(this, QStringLiteral("Error al restaurar backup"), SnackBar::Kind::Error, 4000);
    Q_EMIT stepDone();
}

// ---- cache ----------------------------------------------------------------------------------

QString cacheSizeText(qint64 bytes)
{
    // Dividing as double keeps the fraction: 1572864 bytes / 1048576 gives "1.50 MB", where
    // integer division would give 1. QString::number ignores the locale, so the separator is a
    // point.
    return QStringLiteral("Tamaño actual: ") + QString::number(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

// The label starts at "0.00 MB" and holds that until the first reload, begun at the end of the
// constructor, has its answer.
CacheView::CacheView(AppContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container), m_size(settingsNote(cacheSizeText(0), nullptr, 13)),
      m_clear(new QPushButton(QStringLiteral("🗑 Limpiar Cache")))
{
    setObjectName(QStringLiteral("cacheView"));
    QVBoxLayout *column = nullptr;
    settingsScrollBody(this, &column);
    QWidget *content = column->parentWidget();
    m_size->setObjectName(QStringLiteral("cacheSize"));
    QFrame *frame = card(QStringLiteral("🗄"), QStringLiteral("Cache"), m_size, content);
    m_clear->setParent(frame);
    frame->layout()->addWidget(m_clear);
    column->addWidget(frame);
    column->addStretch(1);
    connect(m_clear, &QPushButton::clicked, this, [this] { askClear(); });
    reload(m_counter);
}

QString CacheView::sizeText() const { return m_size->text(); }

// init() comes first so that the folder exists before it is measured. Both waits are followed by a
// check of self, since either can outlast the view.
QCoro::Task<> CacheView::reload(int counter)
{
    QPointer<CacheView> self(this);
    CacheStore &store = cacheStoreProvider(m_container);
    co_await store.init();
    if (!self)
        co_return;
    const qint64 bytes = co_await store.sizeInBytes();
    // An answer for an older counter is not shown.
    if (!self || counter != m_counter)
        co_return;
    m_size->setText(cacheSizeText(bytes));
    Q_EMIT sizeShown();
}

// Returns at once with the dialog still open; the answer arrives through its signals. Accepting
// starts clearCache, rejecting leaves the cache alone. The dialog deletes itself on closing, so
// the returned pointer must not be kept past that.
QDialog *CacheView::askClear()
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("clearCacheDialog"));
    dialog->setWindowTitle(QStringLiteral("Limpiar Cache"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->addWidget(new ThemedLabel(QStringLiteral("Limpiar Cache"), ThemedLabel::Tone::Primary, 18, 600, false, dialog));
    column->addWidget(new ThemedLabel(QStringLiteral("¿Estás seguro de que quieres limpiar todo el cache?"),
                                      ThemedLabel::Tone::Primary, 14, 400, false, dialog));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *confirm = new QPushButton(QStringLiteral("Limpiar"), dialog);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(dialog, &QDialog::accepted, this, [this] { clearCache(); });
    dialog->open();
    return dialog;
}

QCoro::Task<> CacheView::clearCache()
{
    QPointer<CacheView> self(this);
    co_await cacheStoreProvider(m_container).clear();
    if (!self)
        co_return;
    snack(this, QStringLiteral("Cache limpiado exitosamente"), SnackBar::Kind::Success, 4000);
    // Raising the counter before the reload makes older requests stale. If the first measurement,
    // started with 0, is still running when the counter becomes 1, its answer is dropped and only
    // the one for 1 is shown.
    ++m_counter;
    reload(m_counter);
    Q_EMIT cleared();
}

// The new widget is a child of the given page, which deletes it.
QWidget *backupPage(AppContainer &container, QWidget *page) { return new BackupPage(container, page); }
QWidget *cacheView(AppContainer &container, QWidget *page) { return new CacheView(container, page); }
