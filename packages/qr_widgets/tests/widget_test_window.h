#pragma once

#include "qr_utils/async.h"
#include "test_support/test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// A shown, active window holding the controls under test and one plain line edit
// that takes the focus away from them.
struct TestWindow {
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    QLineEdit *elsewhere = new QLineEdit(&window);

    explicit TestWindow(int width = 800)
    {
        layout->addWidget(elsewhere);
        window.resize(width, 600);
    }

    template<typename W>
    W *add(W *widget)
    {
        layout->addWidget(widget);
        return widget;
    }

    void show()
    {
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }

    // Focus into a line edit, type, then take the focus away.
    static void focus(QWidget *w) { w->setFocus(Qt::TabFocusReason); }
    void leave() { elsewhere->setFocus(Qt::TabFocusReason); }
};
