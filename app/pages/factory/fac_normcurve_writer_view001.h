#pragma once

#include "norm_curve/fac_normcurve_writer_service001.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_common.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class CommunicationService;
class FacNormcurveWriterVm001;
class GroupBoxCommon;
class OpenFileDialogCtrl;
class ProgressBarCommon;
class QBoxLayout;
class QGridLayout;
class QLabel;
class QStandardItemModel;
class QTableView;

// A button of the writer form: filled, outlined or filled in a lighter tone.
class NormcurveActionButton : public ButtonFilledCommon {
    Q_OBJECT
public:
    enum class Style { filled, outlined, tonal };
    NormcurveActionButton(const QString &caption, Style style, QWidget *parent = nullptr);
    Style style() const { return m_style; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
};

// "NormCurve — Sensor-Daten": the image read back from the sensor, its points in a
// table, and saving them as CSV. Content 360 px wide.
class NormcurveSensorReadDialog : public FramedDialog {
    Q_OBJECT
public:
    static constexpr int contentWidth = 360;

    explicit NormcurveSensorReadDialog(NormcurveSensorReadResult result, QWidget *parent = nullptr);

    // The table's rows from a CSV text: data lines of exactly two fields, without
    // comments, empty lines and the line "vel,pwr".
    static QList<QStringList> parseCsvData(const QString &csvText);
    // A number in the CSV export's format, any other text unchanged.
    static QString formatTableValue(const QString &text);

    QLabel *infoLabel() const { return m_info; }
    QTableView *table() const { return m_table; }
    QStandardItemModel *rows() const { return m_rows; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *saveButton() const { return m_save; }

    // "Save as CSV": asks for the file, then saves to it.
    QCoro::Task<> saveAsCsv();
    // Writes the CSV text to `path` and shows the notice; true when it was written.
    bool saveTo(const QString &path);

private:
    NormcurveSensorReadResult m_result;
    QLabel *m_info;
    QTableView *m_table;
    QStandardItemModel *m_rows;
    QPushButton *m_close;
    QPushButton *m_save;
};

// The norm-curve writer form: the CSV file, the image made from it (or chosen), and
// the transfer with its buttons. Narrow below a window width of 550 px.
class FacNormcurveWriterView001 : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowBelow = 550;

    explicit FacNormcurveWriterView001(CommunicationService &comserv, QWidget *parent = nullptr);
    ~FacNormcurveWriterView001() override;

    FacNormcurveWriterVm001 *viewModel() const { return m_vm; }
    OpenFileDialogCtrl *csvPicker() const { return m_csvPicker; }
    OpenFileDialogCtrl *binaryPicker() const { return m_binaryPicker; }
    QLabel *binaryInfoLabel() const { return m_info; }
    ProgressBarCommon *progressBar() const { return m_progress; }
    NormcurveActionButton *writeButton() const { return m_write; }
    NormcurveActionButton *readButton() const { return m_read; }
    NormcurveActionButton *restartButton() const { return m_restart; }
    NormcurveActionButton *verifyButton() const { return m_verify; }
    bool isNarrow() const { return m_narrow; }
    // The open sensor-read dialog, if any.
    NormcurveSensorReadDialog *sensorReadDialog() const { return m_dialog; }

    // The buttons' actions.
    QCoro::Task<> read();
    QCoro::Task<> writeReadVerify();
    NormcurveSensorReadDialog *showSensorReadDialog(const NormcurveSensorReadResult &result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void renderBinaryPicker();
    void relayout();
    void attachWindow();
    void fitProgress();
    QCoro::Task<bool> askReplace(QString path);

    FacNormcurveWriterVm001 *m_vm;
    OpenFileDialogCtrl *m_csvPicker;
    OpenFileDialogCtrl *m_binaryPicker = nullptr;
    GroupBoxCommon *m_binaryBox;
    QWidget *m_binaryContent;
    QLabel *m_info;
    ProgressBarCommon *m_progress;
    NormcurveActionButton *m_write;
    NormcurveActionButton *m_read;
    NormcurveActionButton *m_restart;
    NormcurveActionButton *m_verify;
    QGridLayout *m_buttons;
    std::optional<QString> m_shownBinaryPath;
    QPointer<QWidget> m_window;
    QPointer<NormcurveSensorReadDialog> m_dialog;
    bool m_narrow = false;
    bool m_started = false;
};
