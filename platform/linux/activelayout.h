#pragma once
// Which of the desktop's keyboard layouts is in use, for typing keys of the compositor's keymap from a
// program that does not have the keyboard focus (and so hears nothing of a layout switch from the
// compositor). Two desktops tell it on the session bus:
//   - KDE: its layout service (org.kde.keyboard /Layouts), asked at the opening, then followed through
//     its layoutChanged signal; the index is that of the layout in the keymap;
//   - GNOME: the input sources in its settings (org.gnome.desktop.input-sources), read through the
//     settings portal and followed through its SettingChanged signal: the most recently used source
//     is the active one (else the one "current" names), and the shell puts the sources' layouts
//     into the keymap in their order, three to a keymap.
// Open() is called on one thread and Index() on another, one after the other, never at once.

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CActiveLayout {
public:
    // Null when no desktop service on the session bus tells the layout.
    static std::unique_ptr<CActiveLayout> Open();
    virtual ~CActiveLayout() = default;
    // The index in the keymap of the layout in use now (taking up what the desktop announced since
    // the last call).
    virtual xkb_layout_index_t Index() = 0;
};

// A GNOME input source: its type ("xkb", "ibus") and id ("de", "fr+oss", an engine's name).
using InputSource = std::pair<std::string, std::string>;

// The keymap index of GNOME's active input source, from its settings "sources", "mru-sources" and
// "current"; false when it cannot be known (no sources, or an input-method source, whose layout is
// the engine's, comes before the active one or is it).
bool GnomeLayoutIndex(const std::vector<InputSource>& sources, const std::vector<InputSource>& mruSources,
                      unsigned nCurrent, xkb_layout_index_t& nIndex);
