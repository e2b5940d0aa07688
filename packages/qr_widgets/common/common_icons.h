#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The small line icons of the controls, drawn in a given colour so they follow
// the theme (no image files needed).
enum class CommonIcon {
    ArrowCircleDown,
    VerticalDots,
    Restore,
    Calendar,
    FolderOpen,
    Link,
    LinkOff,
    BluetoothDisabled,
    CheckCircle,
    Error,
    ExpandMore,
    ExpandLess,
    Check,
};

// The icon at `size` logical pixels; `devicePixelRatio` sharpens it on high-density screens.
QPixmap commonIconPixmap(CommonIcon icon, const QColor &color, int size, double devicePixelRatio = 2.0);
QIcon commonIcon(CommonIcon icon, const QColor &color, int size = 24);
