#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>

// A PNG of one colour.
QByteArray testPng(QSize size, QColor colour);
// A valid PNG (correct header checksum) whose header claims width x height
// while the data holds one pixel: decoders must refuse it before allocating.
QByteArray pngClaimingSize(quint32 width, quint32 height);
// An animated GIF of side x side, one frame per colour with its delay in
// milliseconds (kept to the format's hundredths).
QByteArray testGif(const QList<QColor> &colours, const QList<int> &delaysMs, int side = 32);
