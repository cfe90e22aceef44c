// Icons of the user interface. Toolbar commands have drawings of their own
// (resources/icons); a few menu commands take the desktop theme's icon.
// The Tree Bar's item icons are drawn here.
#pragma once

#include <QIcon>
#include <QString>

// The icon of a command, or a null icon.
QIcon CommandIcon(int commandId);
// A short text for a toolbar button without an icon ("PCM", "Zoom+").
QString CommandShortLabel(int commandId);
// The icon of a resource id of the Tree Bar and frames (IDI_*).
QIcon ResourceIcon(int iconId);
// icon with the hidden-window mark drawn over it.
QIcon WithHiddenOverlay(const QIcon& icon);
