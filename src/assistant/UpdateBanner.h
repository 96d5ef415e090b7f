#pragma once

#include "settings/ThemePalette.h"

#include <QDateTime>
#include <QDialog>
#include <QWidget>

#include <functional>

class AppContainer;
class QLabel;
class QProgressBar;
class QPushButton;
class UpdateNotifier;
struct ReleaseInfo;

// The chat column's first item: nothing until a newer release is held, then
// "¡Nueva versión disponible!" with "Ver detalles", "Actualizar" and a close
// button.
class UpdateBanner final : public QWidget
{
    Q_OBJECT
public:
    UpdateBanner(UpdateNotifier &notifier, std::function<QDateTime()> now, std::function<AppTheme()> theme,
                 QWidget *parent = nullptr);
    QLabel *line() const { return m_line; }
    QPushButton *detailsButton() const { return m_details; }
    QPushButton *updateButton() const { return m_update; }
    QPushButton *closeButton() const { return m_close; }

private:
    void refresh();
    UpdateNotifier &m_notifier;
    std::function<QDateTime()> m_now;
    std::function<AppTheme()> m_theme;
    QLabel *m_line;
    QPushButton *m_details;
    QPushButton *m_update;
    QPushButton *m_close;
    QProgressBar *m_busy;
};

// "Nueva actualización": versions, age, notes as plain text.
class UpdateDetailsDialog final : public QDialog
{
    Q_OBJECT
public:
    UpdateDetailsDialog(const AppTheme &theme, const ReleaseInfo &release, bool downloading, const QString &age,
                        QWidget *parent = nullptr);
    QPushButton *downloadButton() const { return m_download; }

Q_SIGNALS:
    void downloadRequested();

private:
    QPushButton *m_download = nullptr;
};

// The banner over the app-wide notifier (its first check 5 s later).
QWidget *buildUpdateBanner(AppContainer &container, QWidget *parent);
