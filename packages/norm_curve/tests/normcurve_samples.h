#pragma once

// Norm curves for the tests: CSV texts, their images and files.

#include "norm_curve/fac_normcurve_writer_service001.h"
#include "norm_curve/normcurve_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace normcurve_samples {

// Point i of the sample curve: values with few and with many decimals.
inline NormcurvePoint point(int i)
{
    return {0.05 * i + 0.1, 3.0 + i * 1.375 + (i % 7) * 0.000123};
}

// A CSV text with `count` points and the given comments; an empty value leaves its comment out.
inline QString csv(int count, const QString &variant = QStringLiteral("DN50"), const QString &gas = QStringLiteral("Air"),
                   const QString &version = QStringLiteral("2.3"), const QString &eol = QStringLiteral("\n"))
{
    QString text;
    if (!variant.isEmpty())
        text += QStringLiteral("# variant: ") + variant + eol;
    if (!gas.isEmpty())
        text += QStringLiteral("# gas: ") + gas + eol;
    if (!version.isEmpty())
        text += QStringLiteral("# version: ") + version + eol;
    text += QStringLiteral("vel,pwr") + eol;
    for (int i = 0; i < count; ++i)
        text += QString::number(point(i).vel, 'g', 17) + QLatin1Char(',') + QString::number(point(i).pwr, 'g', 17) + eol;
    return text;
}

inline QByteArray image(const QString &variant = QStringLiteral("DN50"), const QString &gas = QStringLiteral("Air"))
{
    return NormcurveFile::buildNormcurveBinary(NormcurveFile::parseCsv(NormcurveFile::splitLines(csv(100, variant, gas))));
}

// What reading the sample image back from a sensor gives.
inline NormcurveSensorReadResult readResult()
{
    return FacNormcurveWriterService001::sensorReadOf(image());
}

// Writes the bytes to `name` under `folder` (folders made as needed); the file's path.
inline QString write(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(folder).filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

} // namespace normcurve_samples
