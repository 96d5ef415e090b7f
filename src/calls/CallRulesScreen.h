#pragma once

#include "calls/MediaDevices.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// Shown before the first call: the network's call rules, read to the end
// before "Aceptar y entrar" works, and the microphone, camera and speaker.
class CallRulesScreen : public QDialog
{
    Q_OBJECT
public:
    static constexpr int endSlackPx = 50;
    // The calls are protected between the client and the media server; the
    // media path carries no frame encryption, so nothing more is promised.
    static inline const QString privacyText = QStringLiteral("Las llamadas están cifradas en tránsito.");

    CallRulesScreen(MediaDevices &devices, bool voiceOnly, QWidget *parent = nullptr);

    bool accepted() const { return m_accepted; }
    DeviceChoice choice() const;
    bool scrolledToEnd() const { return m_scrolledToEnd; }
    bool isScanning() const { return m_scanning; }
    QScrollArea *rulesArea() const { return m_scroll; }
    void scan();

private:
    QCoro::Task<> listWhenReady();
    void onScrolled(int value);
    void showDevices();
    QComboBox *deviceRow(const QString &label, MediaDeviceInfo::Kind kind, std::optional<QString> *chosen);

    MediaDevices &m_devices;
    bool m_voiceOnly;
    bool m_scrolledToEnd = false;
    bool m_scanning = true;
    bool m_accepted = false;
    QList<MediaDeviceInfo> m_list;
    std::optional<QString> m_audioIn, m_videoIn, m_audioOut;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_deviceBox = nullptr;
    QVBoxLayout *m_deviceLayout = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_acceptButton = nullptr;
};
