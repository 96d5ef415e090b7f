#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

// A PNG of one colour.
QByteArray testPng(QSize size, QColor colour);
// A valid PNG (correct header checksum) whose header claims width x height
// while the data holds one pixel: decoders must refuse it before allocating.
QByteArray pngClaimingSize(quint32 width, quint32 height);
