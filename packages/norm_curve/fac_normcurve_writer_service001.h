#pragma once

// The norm-curve writer's service: CSV files to images beside them, image checks,
// and the transfer of an image into the sensor's file "normcurve" and back over the
// Modbus file protocol, with the sensor in factory and gateway mode meanwhile.

#include "firmware_update/firmware_updater.h"
#include "norm_curve/normcurve_file.h"
#include "sensor_interface/sensor_interface.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class CommunicationService;
class Logger;

// An image made from a CSV file, not yet written.
struct PreparedNormcurveBinary {
    NormcurveCsvMetadata metadata;
    QByteArray bytes;   // the 840-byte image
    QString binaryFile; // the CSV path with the extension ".bin"
};

struct NormcurvePreparedBinary {
    NormcurveCsvMetadata metadata;
    QString binaryPath;
};

struct NormcurveSensorReadResult {
    NormcurveBinaryInfo info;
    QString csvText;
    QString suggestedFileName;
    QByteArray bytes; // the image as read (840 bytes), for comparing it whole
};

// Asked before an existing file is replaced; true replaces it.
using ReplaceQuestion = std::function<QCoro::Task<bool>(QString path)>;

class FacNormcurveWriterService001 {
public:
    static constexpr const char *sensorFileName = "normcurve";
    static constexpr int writeChunkBytes = 232;
    static constexpr int readChunkBytes = 64;

    explicit FacNormcurveWriterService001(CommunicationService &comserv);

    // --- Files (failures raise Exception with the user's text)

    // Reads and converts the CSV file; nothing is written.
    static QCoro::Task<PreparedNormcurveBinary> prepareBinary(QString csvPath);
    // Converts the CSV file and writes the image beside it. An existing image is
    // replaced only when `askReplace` answers true; none when it was kept.
    static QCoro::Task<std::optional<NormcurvePreparedBinary>> prepareBinaryFromCsv(QString csvPath,
                                                                                   ReplaceQuestion askReplace);
    static QCoro::Task<NormcurveBinaryInfo> inspectBinaryFile(QString path);
    // The checked image of a file: its first 840 bytes.
    static QByteArray readImageFile(const QString &path);
    // The CSV text written to `path` (replacing an existing file) and flushed.
    static void saveCsvText(const QString &path, const QString &csvText);
    // What the sensor's image shows: its checked header, its points as CSV text and the
    // file name to save them under (Exception with the check's text for a bad image).
    static NormcurveSensorReadResult sensorReadOf(const QByteArray &image);

    // --- Device operations. Each ends with exactly one report that is not running
    // (state ok or nok), sent once the sensor has left factory and gateway mode; none
    // raises. Only over Modbus (RTU, TCP) and the simulator: over the Bluetooth gateway
    // they are refused before anything is sent. They keep what they need, so they run
    // to their end also when the service goes away meanwhile. One runs per sensor at a
    // time: while one runs, another (from any service) is refused before anything is sent.

    // Checks the image file and writes its 840 bytes into "normcurve"; true when the
    // file was written and closed.
    QCoro::Task<bool> writeNormcurveBinaryFile(QString path, ProgressCallback onProgress) const;
    // Reads "normcurve" back and checks it; none on failure or refusal.
    QCoro::Task<std::optional<NormcurveSensorReadResult>> readNormcurveFromSensor(ProgressCallback onProgress) const;
    // Factory mode, then the restart command; true when it was sent.
    QCoro::Task<bool> restartSensor(ProgressCallback onProgress) const;

    static Logger &logger();

private:
    struct Link {
        SensorInterfacePtr sensor;
        bool bluetooth = false;
    };
    Link link() const;

    static QCoro::Task<bool> writeImage(Link link, QString path, ProgressCallback onProgress);
    static QCoro::Task<std::optional<NormcurveSensorReadResult>> readImage(Link link, ProgressCallback onProgress);
    static QCoro::Task<bool> restart(Link link, ProgressCallback onProgress);

    CommunicationService &m_comserv;
};
