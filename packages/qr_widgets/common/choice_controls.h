#pragma once

#include "qr_widgets/common/common_look.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSlider>
#include <QStringList>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QLabel;

// One radio entry: the circle in the primary colour and the text.
class RadioButtonCommon : public QAbstractButton {
    Q_OBJECT
public:
    explicit RadioButtonCommon(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

// `RadioGroupCommon`: one row per option in list order. It keeps its own choice:
// the initial option at start; later changes of the owner's initial option are
// not followed (an owner that changes it from outside creates a new control).
// For options of any type use RadioGroup<T>::create below.
class RadioGroupCommon : public QWidget {
    Q_OBJECT
public:
    RadioGroupCommon(const QStringList &labels, int initialIndex, QWidget *parent = nullptr);
    int currentIndex() const { return m_current; }
    // Chooses an option as the user does.
    void choose(int index);
    // New texts for the same options (e.g. after a language change).
    void setLabels(const QStringList &labels);
    RadioButtonCommon *button(int index) const;

signals:
    void changed(int index);

private:
    void applyLook();
    QList<RadioButtonCommon *> m_buttons;
    QButtonGroup *m_group;
    FontScaleWatcher *m_scale;
    int m_current = -1;
};

// Typed front of RadioGroupCommon: options of type T, a label function and a
// callback receiving the chosen option.
template<typename T>
struct RadioGroup {
    static RadioGroupCommon *create(const QList<T> &options, const T &initial,
                                    std::function<QString(const T &)> labelOf,
                                    std::function<void(const T &)> onChanged, QWidget *parent = nullptr)
    {
        QStringList labels;
        for (const T &option : options)
            labels << labelOf(option);
        auto *group = new RadioGroupCommon(labels, static_cast<int>(options.indexOf(initial)), parent);
        QObject::connect(group, &RadioGroupCommon::changed, group, [options, onChanged](int index) {
            if (onChanged && index >= 0 && index < options.size())
                onChanged(options[index]);
        });
        return group;
    }
};

// The square box of CheckboxCommon.
class CheckBoxBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit CheckBoxBox(QWidget *parent = nullptr);
    void setActiveColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_active;
};

// `CheckboxCommon`: a box with an on/off value and an optional label beside it,
// as narrow as its content. Disabled: inert, label in the disabled colour, the
// whole control at half opacity.
class CheckboxCommon : public QWidget {
    Q_OBJECT
public:
    explicit CheckboxCommon(const QString &label = {}, bool value = false, QWidget *parent = nullptr);
    // The owner's value; not reported.
    void setValue(bool value);
    bool value() const;
    void setLabel(const QString &label);
    // Invalid colour: the primary colour.
    void setActiveColor(const QColor &color);
    CheckBoxBox *box() const { return m_box; }

signals:
    // A value chosen by the user.
    void changed(bool value);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyLook();
    CheckBoxBox *m_box;
    QLabel *m_label;
    bool m_settingValue = false;
};

// `SliderCommon`: a slider over 0 to 100 in 100 steps. While it is dragged, a value
// label shows the owner's text for the current value and every new value is reported.
class SliderCommon : public QWidget {
    Q_OBJECT
public:
    explicit SliderCommon(double value = 0.0, QWidget *parent = nullptr);
    // The owner's value (the owner feeds reported values back); not reported.
    void setValue(double value);
    double value() const;
    void setLabelFunction(std::function<QString(double)> labelOf);
    QString valueLabel() const;
    QSlider *slider() const { return m_slider; }

signals:
    void changed(double value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showBubble(bool shown);
    void placeBubble();
    QSlider *m_slider;
    std::function<QString(double)> m_labelOf;
    QPointer<QLabel> m_bubble;
    bool m_settingValue = false;
};
