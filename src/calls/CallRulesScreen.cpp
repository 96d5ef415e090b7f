/*
 * Shows the call rules and the device pickers in a modal dialog that can be accepted only after
 * the list has been scrolled to its end. A scan waits for the device service, copies its list and
 * preselects the first device of each kind. showDevices() then builds the pickers from that list,
 * and each picker writes its selection straight into the matching field. After the dialog closes,
 * choice() hands those fields over if the user accepted.
 */
#include "calls/CallRulesScreen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Plain text format shows device labels and other strings as typed, without reading markup in
// them. With an empty style the label keeps the inherited look.
QLabel *text(const QString &t, QWidget *parent, const QString &style = QString())
{
    auto *l = new QLabel(t, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

// Adds a title and one row per item to the layout. An item with an empty body gets just its head
// line, an empty colour keeps the default one, and numbered rows start with "1. " in place of the
// bullet.
void section(QVBoxLayout *into, QWidget *parent, const QString &title, const QList<QPair<QString, QString>> &items,
             const QString &colour = QString(), bool numbered = false)
{
    into->addSpacing(10);
    into->addWidget(text(title, parent, QStringLiteral("font-weight: 700; font-size: 15px;") +
                                            (colour.isEmpty() ? QString() : QStringLiteral("color: %1;").arg(colour))));
    int n = 0;
    for (const auto &[head, body] : items) {
        ++n;
        const QString lead = numbered ? QString::number(n) + QStringLiteral(". ") : QStringLiteral("• ");
        auto *row = new QWidget(parent);
        auto *rl = new QVBoxLayout(row);
        rl->setContentsMargins(8, 2, 0, 2);
        rl->setSpacing(0);
        rl->addWidget(text(lead + head, row, QStringLiteral("font-weight: 600;")));
        if (!body.isEmpty())
            rl->addWidget(text(body, row, QStringLiteral("color: #5f6368;")));
        into->addWidget(row);
    }
}

} // namespace

CallRulesScreen::CallRulesScreen(MediaDevices &devices, bool voiceOnly, QWidget *parent)
    : QDialog(parent), m_devices(devices), m_voiceOnly(voiceOnly)
{
    setObjectName(QStringLiteral("callRulesScreen"));
    setModal(true);
    setMaximumSize(640, 680);
    resize(600, 640);
    auto *layout = new QVBoxLayout(this);

    auto *header = new QHBoxLayout;
    header->addWidget(text(QStringLiteral("🎥"), this, QStringLiteral("font-size: 26px;")));
    auto *titles = new QVBoxLayout;
    titles->addWidget(text(QStringLiteral("Antes de entrar"), this, QStringLiteral("font-size: 18px; font-weight: 700;")));
    titles->addWidget(text(QStringLiteral("Lee las normas y prepara tus dispositivos"), this));
    header->addLayout(titles, 1);
    layout->addLayout(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("rulesList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(m_scroll);
    auto *cl = new QVBoxLayout(content);
    cl->addWidget(text(QStringLiteral("ℹ️ Las videollamadas son espacios públicos. Entrar implica aceptar estas normas. "
                                      "Tómate un momento para leerlas."),
                       content));
    section(cl, content, QStringLiteral("Reglas esenciales"),
            {{QStringLiteral("Respeto ante todo"), QStringLiteral("Trata a los demás como quieres que te traten.")},
             {QStringLiteral("Vas a estar en pantalla"),
              QStringLiteral("Es un espacio público: compórtate como si estuvieras en la calle.")},
             {QStringLiteral("Modera tu sonido"), QStringLiteral("Silencia tu micrófono cuando no hables.")},
             {QStringLiteral("Revisa tus dispositivos"),
              QStringLiteral("Elige tu micrófono y cámara aquí abajo antes de entrar.")}});
    section(cl, content, QStringLiteral("No está permitido"),
            {{QStringLiteral("Contenido sexual o desnudos"), QStringLiteral("Nada de contenido inapropiado.")},
             {QStringLiteral("Acoso o abuso"), QStringLiteral("No toleramos intimidación ni amenazas.")},
             {QStringLiteral("Violencia o armas"), QStringLiteral("Nada de actos violentos.")},
             {QStringLiteral("Spam o publicidad"), QStringLiteral("Sin promociones no autorizadas.")},
             {QStringLiteral("Suplantación"), QStringLiteral("No te hagas pasar por otras personas.")}});
    section(cl, content, QStringLiteral("Si incumples las normas"),
            {{QStringLiteral("Expulsión inmediata de la videollamada"), QString()},
             {QStringLiteral("Suspensión temporal o permanente del servicio"), QString()},
             {QStringLiteral("Bloqueo permanente de tu cuenta"), QString()},
             {QStringLiteral("Reporte a las autoridades en casos graves"), QString()}},
            QStringLiteral("#FB8C00"), true);
    section(cl, content, QStringLiteral("Moderación"),
            {{QStringLiteral("Monitoreo"), QStringLiteral("Los moderadores pueden supervisar las llamadas.")},
             {QStringLiteral("Reportes"), QStringLiteral("Cualquier usuario puede reportar conductas inapropiadas.")},
             {QStringLiteral("3 reportes"), QStringLiteral("Tres reportes suponen expulsión inmediata.")},
             {QStringLiteral("Privacidad"), privacyText}});
    cl->addSpacing(10);
    cl->addWidget(text(m_voiceOnly ? QStringLiteral("🎤 Tu micrófono y altavoz") : QStringLiteral("📷 Tu cámara y tu micrófono"),
                       content, QStringLiteral("font-weight: 700; font-size: 15px;")));
    cl->addWidget(text(QStringLiteral("Configura tus dispositivos. Solo te lo preguntamos una vez: la próxima vez "
                                      "entrarás directamente."),
                       content));
    // The device rows have a box of their own, so showDevices() can replace them on each scan
    // while the rules around them stay in place.
    m_deviceBox = new QWidget(content);
    m_deviceBox->setObjectName(QStringLiteral("deviceBox"));
    m_deviceLayout = new QVBoxLayout(m_deviceBox);
    m_deviceLayout->setContentsMargins(0, 4, 0, 4);
    cl->addWidget(m_deviceBox);
    cl->addSpacing(10);
    cl->addWidget(text(QStringLiteral("Al pulsar «Aceptar y entrar» confirmas que has leído y entiendes estas normas, y "
                                      "que aceptas ser monitoreado y moderado por la comunidad."),
                       content, QStringLiteral("font-style: italic;")));
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll, 1);

    m_hint = text(QStringLiteral("⬇ Desplázate hasta el final para continuar"), this, QStringLiteral("color: #FB8C00;"));
    m_hint->setObjectName(QStringLiteral("scrollHint"));
    layout->addWidget(m_hint);
    auto *footer = new QHBoxLayout;
    footer->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    m_acceptButton = new QPushButton(QStringLiteral("➜ Aceptar y entrar"), this);
    m_acceptButton->setObjectName(QStringLiteral("acceptButton"));
    // onScrolled() is the one place that enables this button.
    m_acceptButton->setEnabled(false);
    footer->addWidget(cancel);
    footer->addWidget(m_acceptButton);
    layout->addLayout(footer);
    // Clearing the flag makes choice() return an empty result after a cancel.
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_accepted = false;
        reject();
    });
    // The flag is set before accept(), so a handler of the dialog's finishing signals can already
    // read the real choice().
    connect(m_acceptButton, &QPushButton::clicked, this, [this] {
        m_accepted = true;
        accept();
    });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &CallRulesScreen::onScrolled);
    // A list short enough to fit has nothing to scroll, so valueChanged may not come. Checking
    // again when the range changes lets such a list count as read.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { onScrolled(m_scroll->verticalScrollBar()->value()); });
    showDevices();
    // The zero timer starts the scan from the event loop, after the constructor has returned. With
    // the dialog as context, it does not fire if the dialog is destroyed first.
    QTimer::singleShot(0, this, &CallRulesScreen::scan);
}

// Works as a one-way latch: once the end has been reached, scrolling back up or a longer device
// list does not disable the button again. Calls made before the dialog is visible are ignored,
// because value and maximum can both be 0 then and would pass for the end.
void CallRulesScreen::onScrolled(int value)
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // A list not laid out yet reports no range; wait for a real one.
    if (m_scrolledToEnd || !isVisible())
        return;
    // The end counts as reached a little early: with a maximum of 900, any value from 900 -
    // endSlackPx upwards is enough.
    if (value >= bar->maximum() - endSlackPx) {
        m_scrolledToEnd = true;
        m_acceptButton->setEnabled(true);
        m_hint->hide();
    }
}

// m_scanning has to be set before showDevices(), which then shows the waiting line in place of the
// pickers. The listing runs on as a coroutine, so this returns without waiting for it.
void CallRulesScreen::scan()
{
    m_scanning = true;
    showDevices();
    listWhenReady();
}

QCoro::Task<> CallRulesScreen::listWhenReady()
{
    // The dialog can be closed and destroyed while the devices are being readied. The QPointer
    // turns null in that case, and the coroutine ends before it touches a member.
    QPointer<CallRulesScreen> self(this);
    co_await m_devices.ready();
    if (!self)
        co_return;
    m_list = m_devices.devices();
    // Gives the id of the first listed device of a kind, or none. As it runs after each scan, a
    // rescan puts earlier picks back to the first device.
    auto first = [this](MediaDeviceInfo::Kind kind) -> std::optional<QString> {
        for (const MediaDeviceInfo &d : std::as_const(m_list))
            if (d.kind == kind)
                return d.id;
        return std::nullopt;
    };
    m_audioIn = first(MediaDeviceInfo::Kind::audioInput);
    m_videoIn = first(MediaDeviceInfo::Kind::videoInput);
    m_audioOut = first(MediaDeviceInfo::Kind::audioOutput);
    // Must come before showDevices(), or the waiting line would be drawn again.
    m_scanning = false;
    showDevices();
}

// Gives an empty choice unless the dialog was accepted. The scan fills m_videoIn in voice-only
// mode too, so the camera is left out here.
DeviceChoice CallRulesScreen::choice() const
{
    if (!m_accepted)
        return {};
    return DeviceChoice{m_audioIn, m_voiceOnly ? std::nullopt : m_videoIn, m_audioOut};
}

// Adds a labelled picker for one kind of device and returns it, or null with a notice in its place
// when there is no such device. The chosen pointer is kept by the picker's handler, so it must
// point to something that outlives the box, as the dialog's own fields do.
QComboBox *CallRulesScreen::deviceRow(const QString &label, MediaDeviceInfo::Kind kind, std::optional<QString> *chosen)
{
    auto *row = new QWidget(m_deviceBox);
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    auto *name = text(label, row);
    name->setMinimumWidth(90);
    rl->addWidget(name);
    QList<MediaDeviceInfo> ofKind;
    for (const MediaDeviceInfo &d : std::as_const(m_list))
        if (d.kind == kind)
            ofKind << d;
    m_deviceLayout->addWidget(row);
    if (ofKind.isEmpty()) {
        auto *none = text(QStringLiteral("No se encontraron dispositivos"), row,
                          QStringLiteral("border: 1px solid palette(mid); border-radius: 4px; padding: 4px;"));
        rl->addWidget(none, 1);
        return nullptr;
    }
    auto *box = new QComboBox(row);
    // The id travels as item data, so the pick does not depend on the shown text; a device without
    // a name is listed by its id.
    for (const MediaDeviceInfo &d : ofKind)
        box->addItem(d.name.isEmpty() ? d.id : d.name, d.id);
    // findData() gives -1 for an id that is not listed, and qMax() turns that into the first
    // entry.
    box->setCurrentIndex(qMax(0, box->findData(chosen->value_or(QString()))));
    // Connected only after the box is filled and set. Adding the first item already changes the
    // index from -1 to 0, and an earlier connection would overwrite the stored pick with the first
    // device.
    connect(box, &QComboBox::currentIndexChanged, this, [box, chosen](int index) { *chosen = box->itemData(index).toString(); });
    rl->addWidget(box, 1);
    return box;
}

// Empties the device box and fills it again from the current state, either with the waiting line
// or with the pickers and the rescan button.
void CallRulesScreen::showDevices()
{
    while (QLayoutItem *item = m_deviceLayout->takeAt(0)) {
        // A click on the rescan button leads here through scan(), and that button is inside one of
        // these widgets. deleteLater() keeps it alive until its signal has been handled.
        if (item->widget())
            item->widget()->deleteLater();
        // takeAt() hands the layout item over to the caller, and deleting the item does not delete
        // its widget.
        delete item;
    }
    if (m_scanning) {
        m_deviceLayout->addWidget(text(QStringLiteral("⏳ Buscando tus dispositivos…"), m_deviceBox));
        return;
    }
    // The row is null when no device was found, so the object name is set only on a real picker.
    if (QComboBox *microphone = deviceRow(QStringLiteral("Micrófono"), MediaDeviceInfo::Kind::audioInput, &m_audioIn))
        microphone->setObjectName(QStringLiteral("microphoneBox"));
    if (!m_voiceOnly)
        if (QComboBox *camera = deviceRow(QStringLiteral("Cámara"), MediaDeviceInfo::Kind::videoInput, &m_videoIn))
            camera->setObjectName(QStringLiteral("cameraBox"));
    if (QComboBox *speaker = deviceRow(QStringLiteral("Altavoz"), MediaDeviceInfo::Kind::audioOutput, &m_audioOut))
        speaker->setObjectName(QStringLiteral("speakerBox"));
    auto *again = new QWidget(m_deviceBox);
    auto *al = new QHBoxLayout(again);
    al->setContentsMargins(0, 4, 0, 0);
    al->addWidget(text(QStringLiteral("Solo se pregunta una vez"), again), 1);
    auto *rescan = new QPushButton(QStringLiteral("Volver a escanear"), again);
    rescan->setObjectName(QStringLiteral("rescanButton"));
    connect(rescan, &QPushButton::clicked, this, &CallRulesScreen::scan);
    al->addWidget(rescan);
    m_deviceLayout->addWidget(again);
    // With no device of any kind the notice is added but accepting stays possible; choice() then
    // carries no ids.
    if (!m_audioIn && !m_videoIn && !m_audioOut)
        m_deviceLayout->addWidget(text(QStringLiteral("No se encontraron dispositivos. Puedes seguir y usar los "
                                                      "predeterminados del navegador."),
                                       m_deviceBox));
}
