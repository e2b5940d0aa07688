#pragma once

#include "norm_curve/fac_normcurve_writer_service001.h"
#include "shared/page_view_model.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class CommunicationService;
class KeepAliveReader;

struct NormcurveWriteReadVerifyResult {
    bool success = false;
    QString summary; // for the notice
    std::optional<NormcurveSensorReadResult> sensorRead;
};

// The state and actions of the norm-curve writer form: a CSV file converted into an
// image beside it, or an image chosen, then written into the sensor, read back,
// verified, and the sensor restarted. No widgets. Every change emits `changed`; after
// dispose nothing is emitted, and an operation still running ends against the sensor.
//
// Busy is set when an action starts and cleared when it has ended (the sensor has left
// factory and gateway mode), so a second click while one runs starts nothing.
class FacNormcurveWriterVm001 : public PageViewModel {
    Q_OBJECT
public:
    explicit FacNormcurveWriterVm001(CommunicationService &comserv, QObject *parent = nullptr);
    ~FacNormcurveWriterVm001() override;

    // Asked before a conversion replaces an existing image file (none asked: the file is kept).
    void setReplaceQuestion(ReplaceQuestion question) { m_askReplace = std::move(question); }

    // --- State
    std::optional<QString> csvPath() const { return m_csvPath; }
    std::optional<QString> binaryPath() const { return m_binaryPath; }
    int progress() const { return m_progress; }
    QString message() const { return m_message; }
    bool busy() const { return m_busy; }
    UpdateState state() const { return m_state; }
    // The info of the chosen image, or of the image last read back from the sensor.
    std::optional<NormcurveBinaryInfo> binaryInfo() const { return m_binaryInfo; }
    bool binaryInfoFromSensor() const { return m_infoFromSensor; }
    QString binaryError() const { return m_binaryError; }
    QString csvError() const { return m_csvError; }
    // "Write" and "Write + Read + Verify": not busy and an image that passed its check.
    bool canWrite() const;
    // The info line's items (check mark, size, CRC, version, variant, gas), empty without info.
    QStringList binaryInfoItems() const;
    // Whose image the info line describes: "Sensor image" or the image file's name.
    QString binaryInfoSource() const;
    KeepAliveReader *keepAlive() const { return m_keepAlive; }

    // --- Actions (each ends with `changed`; none raises)
    QCoro::Task<> init();
    QCoro::Task<> setFile(QString path);
    QCoro::Task<> setBinaryFile(QString path);
    QCoro::Task<> startUpload();
    QCoro::Task<std::optional<NormcurveSensorReadResult>> readFromSensor();
    QCoro::Task<> restartSensor();
    QCoro::Task<NormcurveWriteReadVerifyResult> writeReadVerify();

signals:
    void changed();

protected:
    // Starts the keep-alive reads.
    void onStart() override;
    // Stops the keep-alive reads.
    void onDispose() override;

private:
    // How the reports of one service operation land in the fields.
    struct ReportMapping {
        QString prefix;     // put before the message
        int base = 0;       // progress = base + percent * span / 100
        int span = 100;
    };
    ProgressCallback observer(ReportMapping mapping);
    // Inspects the image file and takes its info: the failure's text (empty when it
    // passed), none when the view model went away meanwhile.
    QCoro::Task<std::optional<QString>> checkBinaryFile(QString path);
    // Starts an action: false (nothing changed) when one runs already.
    bool begin();
    void reset();
    void finish();
    void notify();
    void setBinaryChecked(std::optional<NormcurveBinaryInfo> info, QString error);

    FacNormcurveWriterService001 m_service;
    KeepAliveReader *m_keepAlive;
    ReplaceQuestion m_askReplace;
    std::optional<QString> m_csvPath;
    std::optional<QString> m_binaryPath;
    int m_progress = 0;
    QString m_message;
    bool m_busy = false;
    UpdateState m_state = UpdateState::init;
    std::optional<NormcurveBinaryInfo> m_binaryInfo;
    bool m_infoFromSensor = false;
    bool m_binaryValid = false;
    QString m_binaryError;
    QString m_csvError;
};
