#pragma once

#include "qr_widgets/helpers/observable_bool.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class DecoratedBoxCommon;
class ExpansionTileCommon;

// `ValueListenExpandSection`: a titled collapsible section in the shared bordered box,
// bound to a flag its page owns. It opens and closes as the flag says (whoever sets it:
// the user, "Expand All", a jump to the section) and writes the user's taps into the flag.
//
// The body exists only while the section is open: either the page hands it in
// (setContent, the parameter groups) or the section makes it from a factory on every
// opening and deletes it on closing (the controls, which then read the sensor anew).
class ValueListenExpandSection : public QWidget {
    Q_OBJECT
public:
    ValueListenExpandSection(const QString &title, ObservableBool *expanded, QWidget *parent = nullptr);
    ~ValueListenExpandSection() override;

    void setTitle(const QString &title);
    QString title() const;
    // Replaces the body (the previous one is deleted); nullptr leaves it empty.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    // Makes the body on every opening (and now, when open); closing deletes it.
    void setContentFactory(std::function<QWidget *()> factory);
    void setOuterMargin(int vertical);

    bool isExpanded() const;
    ObservableBool *flag() const { return m_flag; }
    ExpansionTileCommon *tile() const { return m_tile; }
    // A tap on the header, as the user does it.
    void toggle();

private:
    void follow(bool expanded);

    QPointer<ObservableBool> m_flag;
    DecoratedBoxCommon *m_box;
    ExpansionTileCommon *m_tile;
    QPointer<QWidget> m_content;
    std::function<QWidget *()> m_factory;
};
