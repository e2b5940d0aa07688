// The factory forms without device function: their arrangement at the window widths around
// each breakpoint, the exact lines their buttons write to standard output (the password
// never among them), the calibration-type mask, the lock toggles, the rows that a table and
// the narrow boxes share, and a notice and accessible names on every form.

#include "pages/factory_forms/basic_data_form.h"
#include "pages/factory_forms/cal_data_form.h"
#include "pages/factory_forms/factory_forms.h"
#include "pages/factory_forms/sensor_data_forms.h"
#include "pages/factory_forms/settings_forms.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/date_picker_common.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"

#include "test_support/test_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

// gtest looks up a PrintTo overload by argument-dependent lookup, so it has to sit in the
// namespace that QString lives in; the Qt namespace macros open that namespace, or nothing when Qt
// is built without one. Failed QString comparisons then print as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using F = FeatureIdEnum;

// Types as the user does: into the focused field, over its shown value.
void typeInto(QLineEdit *line, const QString &text)
{
    // Focusing and selecting everything first makes the typed keys replace the shown value instead
    // of adding to it. For example, "300" typed into a field showing "0.0" becomes "300", not
    // "0.0300".
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, text);
}

// A window of the given width holding one form, shown, its view model initialised.
class FormWindow {
public:
    // Only the width matters to the arrangement; the height stays at 900 in every window so that
    // results depend on width alone.
    FormWindow(F id, int width)
    {
        window.resize(width, 900);
        // The layout is parented to the window, and the form is parented to it at 59, so both are
        // destroyed with the window when the FormWindow goes out of scope.
        auto *layout = new QVBoxLayout(&window);
        form = makeFactoryForm(id, &window);
        layout->addWidget(form);
        window.show();
        window.activateWindow();
        // gtest's ASSERT macros cannot be used in a constructor, so a failed wait is recorded and
        // construction goes on. Keyboard input from typeInto needs the window to be active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // body() stays null until the form has finished initialising its view model, so every
        // later lookup depends on this poll succeeding.
        EXPECT_TRUE(waitUntil([&] { return form->body() != nullptr; }));
        // Gives the layout a moment to settle so that tier and geometry reflect the requested
        // width.
        QTest::qWait(20);
    }
    void resize(int width)
    {
        // Waits after resizing so the body can re-evaluate its tier and lay its controls out again
        // before anything is measured.
        window.resize(width, 900);
        QTest::qWait(20);
    }
    FormBody *body() const { return form->body(); }
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        // Controls are looked up recursively by objectName. Fields use their visible label as
        // their name and buttons use their operation name. A miss is reported with the name that
        // was sought.
        T *found = body()->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // The named control is a wrapper, and the text itself lives in the QLineEdit inside it.
    QLineEdit *edit(const QString &name) const { return find(name)->findChild<QLineEdit *>(); }
    void type(const QString &name, const QString &text) const
    {
        typeInto(edit(name), text);
    }
    // Buttons are named after the operation they trigger, which is also the first word of the line
    // most of them print.
    void press(const char *operation) const { find<QAbstractButton>(QLatin1String(operation))->click(); }

    QWidget window;
    FactoryFormView *form = nullptr;
};

// What the code wrote to standard output between start and the call of `text`.
class StdoutCapture {
public:
    // gtest allows one stdout capture at a time, so capturing starts as soon as the object is
    // constructed.
    StdoutCapture() { testing::internal::CaptureStdout(); }
    ~StdoutCapture()
    {
        // If text() was never called, the captured output is still collected here so that the
        // capture ends and the next StdoutCapture can start.
        if (!m_taken)
            testing::internal::GetCapturedStdout();
    }
    QString text()
    {
        // GetCapturedStdout ends the capture, so text() yields the output only once.
        m_taken = true;
        return QString::fromStdString(testing::internal::GetCapturedStdout());
    }

private:
    bool m_taken = false;
};

struct Breakpoint {
    F id;
    int width;
    // The arrangement the body reports at this width. 0 is the narrowest, and a form with two
    // breakpoints reaches 2.
    int tier;
    // Two controls that stand side by side in this arrangement, or one below the other.
    const char *first;
    const char *second;
    bool sideBySide;
};

TEST(FactoryFormsTest, EachFormArrangesItselfAtItsBreakpoints)
{
    // Each breakpoint is probed one pixel either side of it, for example IoLink at 650 (tier 0,
    // stacked) and 651 (tier 1, side by side). Basic data has two boundaries, 700/701 and
    // 1000/1001. The 4–20 mA form switches between 699 and 700.
    const Breakpoint cases[] = {
        {F::featureFacIoLinkView001, 650, 0, "Vendor ID", "Device ID", false},
        {F::featureFacIoLinkView001, 651, 1, "Vendor ID", "Device ID", true},
        {F::featureFacThirdPartySensorView001, 650, 0, "Serial", "Min", false},
        {F::featureFacThirdPartySensorView001, 651, 1, "Serial", "Min", true},
        {F::featureFacBasicDataView001, 700, 0, "Production Number", "Option Board HWV", false},
        {F::featureFacBasicDataView001, 701, 1, "Production Number", "Option Board HWV", true},
        {F::featureFacBasicDataView001, 1000, 1, "Production Number", "Variant Number", false},
        {F::featureFacBasicDataView001, 1001, 2, "Production Number", "Variant Number", true},
        {F::featureFacCalDataView001, 700, 0, "Min Speed [m/s]", "rangeType", false},
        {F::featureFacCalDataView001, 701, 1, "Min Speed [m/s]", "rangeType", true},
        {F::featureFacControllerSettView001, 650, 0, "P", "D", false},
        {F::featureFacControllerSettView001, 651, 1, "P", "D", true},
        {F::featureFacFactoryDefaultsView001, 500, 0, "saveFactoryResetDefaults", "clearEEProm", false},
        {F::featureFacFactoryDefaultsView001, 501, 1, "saveFactoryResetDefaults", "clearEEProm", true},
        {F::featureFacLockStateView001, 500, 0, "Gas Lock", "Counter Lock", false},
        {F::featureFacLockStateView001, 501, 1, "Gas Lock", "Counter Lock", true},
        {F::featureFacPtr0SelectionView001, 500, 0, "RAmb:  Pt", "RHeat:  Pt", false},
        {F::featureFacPtr0SelectionView001, 501, 1, "RAmb:  Pt", "RHeat:  Pt", true},
        {F::featureFacSoftwareOptionsView001, 500, 0, "Sensor Lock", "Direction (RW3xx)", false},
        {F::featureFacSoftwareOptionsView001, 501, 1, "Sensor Lock", "Direction (RW3xx)", true},
        {F::featureFacVenturiDataView001, 650, 0, "Venturi Diameter", "L/R Factor", false},
        {F::featureFacVenturiDataView001, 651, 1, "Venturi Diameter", "L/R Factor", true},
        {F::featureFac420mACalibrView001, 699, 0, "Cal 4mA CH1 [mA]", "Cal 4mA CH2 [mA]", false},
        {F::featureFac420mACalibrView001, 700, 1, "Cal 4mA CH1 [mA]", "Cal 4mA CH2 [mA]", true},
        {F::featureFacSensTempCalibrView001, 700, 0, "shownText", "HeatCalVal [K]", false},
        {F::featureFacSensTempCalibrView001, 701, 1, "shownText", "HeatCalVal [K]", true},
        {F::featureFacSpecificSensorDataView001, 800, 0, "Serial Number", "Electric Supply [mA]", false},
        {F::featureFacSpecificSensorDataView001, 801, 1, "Serial Number", "Electric Supply [mA]", true},
    };
    for (const Breakpoint &c : cases) {
        // Failure messages name the form and width, because one loop covers all cases.
        SCOPED_TRACE(QStringLiteral("%1 at %2 px").arg(factoryFormName(c.id)).arg(c.width).toStdString());
        FormWindow shown(c.id, c.width);
        EXPECT_EQ(shown.body()->tier(), c.tier);
        QWidget *first = shown.find(QLatin1String(c.first));
        QWidget *second = shown.find(QLatin1String(c.second));
        // Both positions are mapped into window coordinates so that controls in different
        // containers can be compared.
        const QPoint a = first->mapTo(&shown.window, QPoint(0, 0));
        const QPoint b = second->mapTo(&shown.window, QPoint(0, 0));
        if (c.sideBySide) {
            EXPECT_EQ(a.y(), b.y());
            // The first control's right edge must not pass the second's left edge; a.x+w < b.x+1
            // is a.x+w <= b.x. For example, x=0 with width 300 and a second control at x=300
            // passes.
            EXPECT_LT(a.x() + first->width(), b.x() + 1);
        } else {
            // Stacked means the first control's bottom edge is at or above the second's top.
            EXPECT_LT(a.y() + first->height(), b.y() + 1);
        }
    }
}

// One step of a case: type into a field, tick a checkbox or choose a drop-down entry.
struct Edit {
    // With brace initialisation, text defaults to "" and index to 0, so a tick needs only its
    // target and a choose gives "" before its index.
    enum Kind { type, tick, choose } kind;
    const char *target;
    const char *text = "";
    int index = 0;
};

struct LineCase {
    F id;
    QList<Edit> edits;
    const char *button;
    // The whole output, every line with its end; empty for a button that writes nothing.
    QString output;
};

TEST(FactoryFormsTest, ButtonsWriteTheirLinesToStandardOutputExactly)
{
    using E = Edit;
    // Worked values: "220,5" and "1,5" show that a comma is read as the decimal point, and whole
    // numbers print with ".0" (300 → "300.0"). An empty serial still prints "-> " followed by the
    // newline. The CalData case reading 11 is the range flag 8 for Max (index 2) plus user-defined
    // 2 plus the default 1. In the controller line "12 0 0 3", the two untouched values print as
    // 0.
    const QList<LineCase> cases{
        {F::featureFacIoLinkView001, {{E::type, "Vendor ID", "V-1"}}, "getIoLinkSettings", "getIoLinkSettings called\n"},
        {F::featureFacIoLinkView001, {{E::type, "Product URI", "x"}}, "setIoLinkSettings", "setIoLinkSettings called\n"},
        {F::featureFacIoLinkView001, {}, "setDefaultIoLinkSettings", "setDefaultIoLinkSettings called\n"},
        {F::featureFacBasicDataView001, {{E::type, "Production Number", "P-7"}}, "setProdNumber",
         "setProdNumber called -> P-7\n"},
        {F::featureFacBasicDataView001, {{E::type, "Serial", "SN 4711"}}, "setSerial", "setSerial called -> SN 4711\n"},
        {F::featureFacBasicDataView001, {}, "setSerial", "setSerial called -> \n"},
        {F::featureFacBasicDataView001, {{E::type, "HW Version", "2.1"}}, "setHwVersion", "setHwVersion called -> 2.1\n"},
        {F::featureFacBasicDataView001, {{E::type, "Part Number", "A1"}}, "setPartNum", "setPartNum called -> A1\n"},
        {F::featureFacBasicDataView001, {{E::type, "Variant Number", "V3"}}, "setVariant", "setVariant called -> V3\n"},
        {F::featureFacBasicDataView001, {{E::type, "Part Index", "-12"}}, "setPartIndex", "setPartIndex called -> -12\n"},
        {F::featureFacBasicDataView001, {{E::type, "Runtime", "86400"}}, "setRunTime", "setRunTime called -> 86400\n"},
        {F::featureFacBasicDataView001, {{E::type, "Option Board HWV", "OB2"}}, "setOptionBoardHWV",
         "setOptionBoardHWV called -> OB2\n"},
        {F::featureFacBasicDataView001, {{E::type, "MAC Address", "00-11-22-33-44-55"}}, "setMac",
         "setMac called -> 00-11-22-33-44-55\n"},
        {F::featureFacBasicDataView001, {{E::type, "Password", "s3cr3t-pw"}}, "setPassword", "setPassword called\n"},
        {F::featureFacBasicDataView001, {{E::type, "PCB Serial Nr.", "PCB9"}}, "setPCBSerial",
         "setPCBSerial called -> PCB9\n"},
        {F::featureFacBasicDataView001, {}, "setShaftLength", "setShaftLength called -> 0.0\n"},
        {F::featureFacBasicDataView001, {{E::type, "Shaft Length [mm]", "220,5"}}, "setShaftLength",
         "setShaftLength called -> 220.5\n"},
        {F::featureFacBasicDataView001, {{E::type, "Shaft Length [mm]", "300"}}, "setShaftLength",
         "setShaftLength called -> 300.0\n"},
        {F::featureFacBasicDataView001, {{E::choose, "Thread Type", "", 2}}, "setThreadType", "setThreadType called\n"},
        {F::featureFacBasicDataView001, {{E::type, "Serial No OEM", "OEM-1"}}, "setSerialOEM",
         "setSerialOEM called -> OEM-1\n"},
        {F::featureFacCalDataView001, {}, "setSpeed", "Set Min/Max Speed → Min: 0.0 Max: 0.0 CalType: 1\n"},
        {F::featureFacCalDataView001,
         {{E::type, "Min Speed [m/s]", "0,5"}, {E::type, "Max Speed [m/s]", "92.7"}, {E::choose, "rangeType", "", 2},
          {E::tick, "userdefined range"}},
         "setSpeed", "Set Min/Max Speed → Min: 0.5 Max: 92.7 CalType: 11\n"},
        {F::featureFacCalDataView001, {{E::type, "FCA", "1,5"}}, "setFCA", "Set FCA → 1.5\n"},
        {F::featureFacCalDataView001, {{E::type, "K-Factor", "3"}}, "setKFactor", "Set KFactor → 3.0\n"},
        {F::featureFacControllerSettView001, {{E::type, "P", "12"}, {E::type, "deltaT [K]", "3"}},
         "setControllerSettings", "setControllerSettings called 12 0 0 3\n"},
        {F::featureFacFactoryDefaultsView001, {}, "saveFactoryResetDefaults", ""},
        {F::featureFacFactoryDefaultsView001, {}, "clearEEProm", ""},
        {F::featureFacLockStateView001, {}, "lockGas", ""},
        {F::featureFacPtr0SelectionView001, {}, "setRambHeatPt", "setRambHeatPt called 45.0 45.0\n"},
        {F::featureFacPtr0SelectionView001, {{E::choose, "RAmb:  Pt", "", 3}}, "setRambHeatPt",
         "setRambHeatPt called 1000.0 45.0\n"},
        {F::featureFacSoftwareOptionsView001, {}, "setSoftwareOptions", "setSoftwareOptions called\n"},
        {F::featureFacSoftwareOptionsView001, {{E::tick, "Sensor Lock"}, {E::tick, "Direction (RW3xx)"}},
         "setSoftwareOptions", "setSoftwareOptions called\n"},
        {F::featureFacVenturiDataView001, {{E::type, "Venturi Diameter", "20.25"}}, "setVenturiDiameter",
         "setVenturiDiameter called 20.25\n"},
        {F::featureFacVenturiDataView001, {}, "startLeftRightCalibration", "startLeftRightCalibration called\n"},
        {F::featureFac420mACalibrView001, {}, "set4_20mAPwm20", "set4_20mAPwm20 called 0.0 0.0\n"},
        {F::featureFac420mACalibrView001, {{E::type, "4 [SP]", "410"}, {E::type, "20 [SP]", "2050.5"}}, "set4_20mAPwm4",
         "set4_20mAPwm4 called 410.0 2050.5\n"},
        {F::featureFac420mACalibrView001, {{E::type, "Cal 4mA CH1 [mA]", "1,5"}}, "set4_20mACalVal",
         "set4_20mACalVal called 1.5 0.0 0.0 0.0\n"},
        {F::featureFac420mACalibrView001, {{E::type, "Cal 20mA CH2 [mA]", "20.01"}}, "set4_20mACalVal",
         "set4_20mACalVal called 0.0 0.0 0.0 20.01\n"},
        {F::featureFac420mACalibrView001, {{E::type, "Current [mA]", "12"}}, "set4_20mAVal", "set4_20mAVal called 12.0\n"},
        {F::featureFacDirectionCalibrView001, {}, "changeDirection", "changeDirection called false\n"},
        {F::featureFacDirectionCalibrView001, {{E::tick, "L/R <-> R/L"}}, "changeDirection",
         "changeDirection called true\n"},
        {F::featureFacDirectionCalibrView001, {{E::type, "ADC", "512.5"}}, "startDirectionCalibr",
         "startDirectionCalibr called 512.5\n"},
        {F::featureFacPressCalibrView001, {{E::type, "Pressure Offset +/- [bar]", "-0.25"}}, "setFactoryPressOffset",
         "setFactoryPressOffset called -0.25\n"},
        {F::featureFacSensTempCalibrView001, {{E::type, "AmbCalVal [K]", "298.15"}}, "setAmbCalVal",
         "setAmbCalVal called 298.15\n"},
        {F::featureFacSensTempCalibrView001, {{E::type, "HeatCalVal [K]", "3.5"}}, "startHeaterCal",
         "startHeaterCal called HeatCurrent! 3.5\n"},
        {F::featureFacSensTempCalibrView001, {{E::type, "HeatCalVal [K]", "3.5"}}, "setHeatCalVal",
         "setheatCalVal called HeatCurrent! 3.5\n"},
        {F::featureFacZeroPointCalibrView001, {{E::type, "PwrZP [mW]", "1.25"}}, "setZeroPointCalibr",
         "setZeroPointCalibr called 1.25\n"},
        {F::featureFacSpecificSensorDataView001, {{E::type, "Serial Number", "99"}}, "loadSpecificSensorData",
         "loadSpecificSensorData called\n"},
        {F::featureFacSpecificSensorDataView001, {}, "setSpecificSensorData", "setSpecificSensorData called\n"},
        {F::featureFacDeltaPressLifetimeValuesView001, {}, "clearLifeTimeData", ""},
    };
    // Each case builds a fresh window, so edits never carry over from one case to the next.
    for (const LineCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(factoryFormName(c.id), QLatin1String(c.button)).toStdString());
        // 1100 px is wider than every breakpoint above, so each form is in its widest arrangement
        // here.
        FormWindow shown(c.id, 1100);
        for (const Edit &edit : c.edits) {
            const QString target = QLatin1String(edit.target);
            // Ticks click the inner box as a user would, rather than setting the value; choices go
            // by position in the drop-down.
            if (edit.kind == Edit::type)
                shown.type(target, QString::fromUtf8(edit.text));
            else if (edit.kind == Edit::tick)
                shown.find<CheckboxCommon>(target)->box()->click();
            else
                shown.find<DropDownMenuCommon>(target)->chooseIndex(edit.index);
        }
        // Capture begins only after the edits, so only what the button writes is compared.
        StdoutCapture capture;
        shown.press(c.button);
        const QString output = capture.text();
        EXPECT_EQ(output, c.output);
        // Checked for every case, not only setPassword, so the typed password must not reach
        // standard output from any button.
        EXPECT_FALSE(output.contains(QStringLiteral("s3cr3t")));
    }
}

TEST(FactoryFormsTest, DatesAreWrittenAsLocalIsoTextWithMilliseconds)
{
    FormWindow shown(F::featureFacBasicDataView001, 1100);
    // The cast relies on makeFactoryForm creating a FacBasicDataView001 for this id.
    auto *vm = static_cast<FacBasicDataView001 *>(shown.form)->viewModel();
    // A new form holds the moment it was made in both dates.
    EXPECT_EQ(shown.find<DatePickerCommon>(QStringLiteral("Production Date"))->text(),
              QDate::currentDate().toString(Qt::ISODate));
    // The dates are set on the view model directly rather than through the picker. The second
    // carries 7 ms to check that milliseconds are padded to three digits (".007") and that no zone
    // suffix is written.
    vm->dtProdDate(QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    vm->dtCalDate(QDateTime(QDate(2027, 12, 31), QTime(23, 59, 58, 7)));
    StdoutCapture capture;
    shown.press("setProdDate");
    shown.press("setCalDate");
    EXPECT_EQ(capture.text(),
              "setProdDate called -> 2026-03-04T00:00:00.000\nsetCalDate called -> 2027-12-31T23:59:58.007\n");
    // The picker follows the view model but shows only the ISO date part, without the time.
    EXPECT_EQ(shown.find<DatePickerCommon>(QStringLiteral("Calibration Date"))->text(), QStringLiteral("2027-12-31"));
}

TEST(FactoryFormsTest, NewFormsShowTheirDefaults)
{
    struct Shown {
        F id;
        const char *field;
        QString text;
    };
    // The expected texts show that each field has its own number format: "0" for whole numbers,
    // "0.0" or "0.00" for decimals. Some fields start with a status word instead, such as "not
    // connected", "LOCK" or "HeatCurrent!".
    const Shown cases[] = {
        {F::featureFacBasicDataView001, "Part Index", "0"},
        {F::featureFacBasicDataView001, "Shaft Length [mm]", "0.0"},
        {F::featureFacBasicDataView001, "Code Signature", "0"},
        {F::featureFacCalDataView001, "FCA", "0.00"},
        {F::featureFacThirdPartySensorView001, "Serial", "not connected"},
        {F::featureFacThirdPartySensorView001, "Max", "0.0"},
        {F::featureFacControllerSettView001, "deltaT [K]", "0"},
        {F::featureFacVenturiDataView001, "L/R Factor", "0.00"},
        {F::featureFacLockStateView001, "Gas Lock", "LOCK"},
        {F::featureFacLockStateView001, "RefCon Lock", "unlocked"},
        {F::featureFac420mACalibrView001, "Current [mA]", "0.00"},
        {F::featureFacSensTempCalibrView001, "shownText", "HeatCurrent!"},
        {F::featureFacSpecificSensorDataView001, "Serial Number", "0"},
        {F::featureFacSpecificSensorDataView001, "Electric Supply [mA]", "0.0"},
    };
    for (const Shown &c : cases) {
        SCOPED_TRACE(c.field);
        FormWindow shown(c.id, 1100);
        EXPECT_EQ(shown.edit(QLatin1String(c.field))->text(), c.text);
    }
    FormWindow basic(F::featureFacBasicDataView001, 1100);
    EXPECT_EQ(basic.find<DropDownMenuCommon>(QStringLiteral("Thread Type"))->selectedItem()->label, "none");
    // Code Signature is shown but cannot be edited.
    EXPECT_FALSE(basic.find(QStringLiteral("Code Signature"))->isEnabled());
    EXPECT_FALSE(basic.find(QStringLiteral("setThreadType"))->isHidden());
    FormWindow ptr0(F::featureFacPtr0SelectionView001, 1100);
    EXPECT_EQ(ptr0.find<DropDownMenuCommon>(QStringLiteral("RHeat:  Pt"))->selectedItem()->label, "45.0");
}

TEST(FactoryFormsTest, CalibrationTypeMaskFollowsTheFlags)
{
    // The view model is used without any window to check the mask arithmetic alone.
    FacCalDataVm001 vm;
    EXPECT_EQ(vm.model().iCalType, 0);
    // runTask drives the asynchronous init to completion. The mask goes from 0 to 1 there, which
    // is the same bit that the disabled, ticked "modified" box stands for.
    runTask(vm.init());
    EXPECT_EQ(vm.model().iCalType, 1);
    EXPECT_EQ(vm.iRangeType(), 0) << "no range flag is set yet";
    struct Step {
        std::function<void()> act;
        qint64 mask;
        qint64 range;
    };
    // The expected masks decompose into flag bits, modified 1 and user-defined 2, plus one range
    // bit: standard 4, max 8, highSpeed 16 and lowFlow 32. Choosing a range replaces the previous
    // range bit and keeps the flags. For example, max gives 8|1 = 9; clearing modified with
    // highSpeed set leaves 16; range 0 with no flags gives 0. iRangeType returns only the range
    // bit.
    const Step steps[] = {
        {[&] { vm.setIRangeType(FacCalDataVm001::max); }, 9, 8},
        {[&] { vm.setIRangeType(FacCalDataVm001::standard); }, 5, 4},
        {[&] { vm.bTypUserDefined(true); }, 7, 4},
        {[&] { vm.bTypUserDefined(false); }, 5, 4},
        {[&] { vm.setIRangeType(FacCalDataVm001::lowFlow); }, 33, 32},
        {[&] { vm.setIRangeType(FacCalDataVm001::highSpeed); }, 17, 16},
        {[&] { vm.bTypModified(false); }, 16, 16},
        {[&] { vm.setIRangeType(0); }, 0, 0},
    };
    for (const Step &step : steps) {
        step.act();
        EXPECT_EQ(vm.model().iCalType, step.mask);
        EXPECT_EQ(vm.iRangeType(), step.range);
    }
    // Every setter notifies, also when nothing changes.
    int notified = 0;
    // Connected only after the steps above, so only the two calls below are counted. Neither of
    // them changes the mask.
    QObject::connect(&vm, &FormVm::changed, &vm, [&] { ++notified; });
    vm.bTypUserDefined(false);
    vm.setIRangeType(16);
    EXPECT_EQ(notified, 5);
    // After dispose, setters stop emitting changed; fFCA here would otherwise notify.
    vm.dispose();
    vm.fFCA(1.0);
    EXPECT_EQ(notified, 5) << "nothing after dispose";
}

TEST(FactoryFormsTest, CalibrationDataShowsThatNoRangeTypeIsSetUntilOneIsChosen)
{
    FormWindow shown(F::featureFacCalDataView001, 1100);
    auto *type = shown.find<DropDownMenuCommon>(QStringLiteral("rangeType"));
    auto *note = shown.find<QLabel>(QStringLiteral("noRangeNote"));
    // Value 0 is the "none set" entry at the head of the list. While it is selected, the note
    // explains that only the default mask 1 applies.
    EXPECT_EQ(type->selectedItem()->value, 0);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("No range type is set: the calibration type is 1."));
    EXPECT_TRUE(shown.find<CheckboxCommon>(QStringLiteral("modified"))->value());
    EXPECT_FALSE(shown.find(QStringLiteral("modified"))->isEnabled());
    type->chooseIndex(2); // "Max (185 m/s)" after the "none set" entry
    EXPECT_EQ(type->selectedItem()->label, QStringLiteral("Max (185 m/s)"));
    // Four entries, with "none set" counted among them.
    EXPECT_EQ(type->items()->size(), 4);
    EXPECT_FALSE(note->isVisible());
}

TEST(FactoryFormsTest, ChgTogglesOnlyTheLockFormsOwnState)
{
    FormWindow shown(F::featureFacLockStateView001, 1100);
    auto *vm = static_cast<FacLockStateView001 *>(shown.form)->viewModel();
    const auto text = [&](const char *label) { return shown.edit(QLatin1String(label))->text(); };
    StdoutCapture capture;
    // lockGas flips the shown text between LOCK and OPEN. The view model's gasLock text is checked
    // to show that the field mirrors it.
    shown.press("lockGas");
    EXPECT_EQ(text("Gas Lock"), "OPEN");
    EXPECT_EQ(vm->gasLock().sGasLockText, "OPEN");
    shown.press("lockGas");
    EXPECT_EQ(text("Gas Lock"), "LOCK");
    // Toggling the diameter lock must leave the counter lock's text as it was.
    shown.press("lockDiameter");
    EXPECT_EQ(text("Diameter Lock"), "locked");
    EXPECT_TRUE(vm->record().xDiameterLock);
    EXPECT_EQ(text("Counter Lock"), "unlocked");
    shown.press("lockRef");
    // Two presses return the RefCon lock to unlocked, in both the text and the record.
    shown.press("lockRef");
    EXPECT_EQ(text("RefCon Lock"), "unlocked");
    EXPECT_FALSE(vm->record().xRefConLock);
    EXPECT_EQ(capture.text(), QString()) << "the locks write nothing";
    EXPECT_FALSE(shown.find(QStringLiteral("Gas Lock"))->isEnabled()) << "the state is not typed in";
}

// The row fields of a sectioned form, named "<row> <column>".
int fieldsNamed(const FormWindow &shown, const QString &prefix)
{
    // Counts by name prefix, so "ZP" matches every column of every ZP row. The trailing space in
    // "Long Time " keeps it from matching a longer word.
    int count = 0;
    for (OutlinedField *field : shown.body()->findChildren<OutlinedField *>()) {
        if (field->objectName().startsWith(prefix))
            ++count;
    }
    return count;
}

QLineEdit *fieldNamed(const FormWindow &shown, const QString &name)
{
    auto *field = shown.body()->findChild<OutlinedField *>(name);
    EXPECT_NE(field, nullptr) << name.toStdString();
    // Returns null after recording the failure, so the caller's use of the result is what fails
    // next.
    return field ? field->findChild<QLineEdit *>() : nullptr;
}

TEST(FactoryFormsTest, TablesAndNarrowBoxesEditTheSameRowsAndSectionsStayOpen)
{
    {
        FormWindow shown(F::featureFacSpecificSensorDataView001, 1100);
        auto *vm = static_cast<FacSpecificSensorDataView001 *>(shown.form)->viewModel();
        // The three coefficient lists back the three collapsed sections. Rows are named by letter,
        // so the second pressure row is "b".
        EXPECT_EQ(vm->linePressureCoefficients().size(), 1);
        EXPECT_EQ(vm->pressureCoefficients().size(), 4);
        EXPECT_EQ(vm->temperatureCoefficients().last()->name, "d");
        const QList<ValueListenExpandSection *> sections = shown.body()->findChildren<ValueListenExpandSection *>();
        ASSERT_EQ(sections.size(), 3);
        for (ValueListenExpandSection *section : sections)
            EXPECT_FALSE(section->isExpanded());
        sections[1]->toggle(); // "Pressure Coefficients"
        QTest::qWait(20);
        // The pressure rows are named a to d, so "c C" picks up row c's four coefficient fields.
        EXPECT_EQ(fieldsNamed(shown, QStringLiteral("c C")), 4);
        QLineEdit *c2 = fieldNamed(shown, QStringLiteral("b C2"));
        // "1,25" goes into row b (index 1), column C2 (index 2) of the pressure list, and the
        // comma is read as a decimal point.
        typeInto(c2, QStringLiteral("1,25"));
        EXPECT_EQ(vm->pressureCoefficients()[1]->coefficients[2], 1.25);
        // At 800 px the table gives way to one box per row. Those boxes edit the same row objects,
        // so the value typed into the table reappears there, printed with a point, and the section
        // stays open.
        shown.resize(800);
        EXPECT_EQ(shown.body()->tier(), 0);
        EXPECT_TRUE(sections[1]->isExpanded());
        EXPECT_EQ(fieldNamed(shown, QStringLiteral("b C2"))->text(), QStringLiteral("1.25"));
        EXPECT_NE(shown.body()->findChild<QWidget *>(QStringLiteral("b box")), nullptr) << "a box per row";
    }
    {
        // At 700 px this form is in tier 1, and 699 is its boundary to tier 0.
        FormWindow shown(F::featureFacDeltaPressLifetimeValuesView001, 700);
        EXPECT_EQ(shown.body()->tier(), 1);
        for (ValueListenExpandSection *section : shown.body()->findChildren<ValueListenExpandSection *>())
            section->toggle();
        QTest::qWait(20);
        EXPECT_EQ(fieldsNamed(shown, QStringLiteral("ZP")), 30);
        EXPECT_EQ(fieldsNamed(shown, QStringLiteral("Long Time ")), 3);
        QLineEdit *runtime = fieldNamed(shown, QStringLiteral("ZP9 Runtime"));
        // Runtime is free text, so commas and letters are kept as typed.
        typeInto(runtime, QStringLiteral("12 h, ok"));
        QLineEdit *min = fieldNamed(shown, QStringLiteral("ZP9 Min"));
        typeInto(min, QStringLiteral("-3.5"));
        // Pressing clear leaves the shown Min untouched and, per the cases above, writes nothing.
        shown.press("clearLifeTimeData");
        EXPECT_EQ(fieldNamed(shown, QStringLiteral("ZP9 Min"))->text(), QStringLiteral("-3.5"));
        // The narrow arrangement still shows the typed values, and the untouched ZP0 Max keeps its
        // "0.0" default.
        shown.resize(699);
        EXPECT_EQ(shown.body()->tier(), 0);
        EXPECT_EQ(fieldNamed(shown, QStringLiteral("ZP9 Min"))->text(), QStringLiteral("-3.5"));
        EXPECT_EQ(fieldNamed(shown, QStringLiteral("ZP9 Runtime"))->text(), QStringLiteral("12 h, ok"));
        EXPECT_EQ(fieldNamed(shown, QStringLiteral("ZP0 Max"))->text(), QStringLiteral("0.0"));
    }
}

TEST(FactoryFormsTest, EveryFormSaysOnceWhatItDoesNotDoAndNamesEveryControl)
{
    for (F id : factoryFormIds()) {
        // 420 px is below every breakpoint and 1100 above all of them, so both arrangements of
        // each form are checked.
        for (int width : {420, 1100}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2 px").arg(factoryFormName(id)).arg(width).toStdString());
            FormWindow shown(id, width);
            // Sections are expanded so that controls inside them count as visible and are checked
            // too.
            for (ValueListenExpandSection *section : shown.body()->findChildren<ValueListenExpandSection *>())
                section->toggle();
            QTest::qWait(20);
            const QList<QLabel *> notices = shown.body()->findChildren<QLabel *>(QStringLiteral("notice"));
            // Exactly one notice label per form and width, and it must be visible in both
            // arrangements.
            ASSERT_EQ(notices.size(), 1);
            EXPECT_TRUE(notices.first()->isVisible());
            for (QWidget *widget : shown.body()->findChildren<QWidget *>()) {
                // Only controls a user can reach by keyboard are checked: visible, enabled and
                // able to take focus. Labels and scroll areas are skipped.
                if (!widget->isVisible() || !widget->isEnabled() || widget->focusPolicy() == Qt::NoFocus)
                    continue;
                if (qobject_cast<QLabel *>(widget) || widget->inherits("QScrollArea"))
                    continue;
                QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
                // Qt may return no accessible interface for a widget, in which case its
                // accessibleName property is used instead.
                const QString name = accessible ? accessible->text(QAccessible::Name) : widget->accessibleName();
                EXPECT_FALSE(name.trimmed().isEmpty()) << widget->metaObject()->className() << " "
                                                       << widget->objectName().toStdString();
            }
        }
    }
}

} // namespace
