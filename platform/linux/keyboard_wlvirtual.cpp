// Keystrokes on wlroots compositors (sway, Hyprland, ...): a virtual keyboard of our own
// (zwp_virtual_keyboard_v1) whose keymap we write. Before each record it gets a keymap in which every
// character of the record, Return and Tab have a key of their own, on its first level; so any
// character is typed exactly, whatever layout the user's keyboard has, and no modifier is pressed.

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/linux/keyboardroutes_linux.h"
#include "platform/linux/waylandseat.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

// Keycodes 9 and up, at most to 248: clients of XWayland take keycodes up to 255 only.
constexpr size_t kMaxKeys = 240;
constexpr xkb_keycode_t kFirstKeycode = 9;
constexpr uint32_t kEvdevOffset = 8;  // an XKB keycode is the evdev code plus 8

class CVirtualKeyboard : public CKeyboard {
public:
    CVirtualKeyboard(std::unique_ptr<CWaylandSeat> pSeat, zwp_virtual_keyboard_manager_v1* pManager,
                     zwp_virtual_keyboard_v1* pKeyboard)
        : m_pSeat(std::move(pSeat)), m_pManager(pManager), m_pKeyboard(pKeyboard) {}

    ~CVirtualKeyboard() override {
        zwp_virtual_keyboard_v1_destroy(m_pKeyboard);
        zwp_virtual_keyboard_manager_v1_destroy(m_pManager);
        m_pSeat->Roundtrip();
    }

    // A keymap at once, so that the seat has a keyboard from now on: a window learns of a keyboard
    // only when the seat has one, and a key sent before it has is lost.
    bool Start() {
        m_syms = {XKB_KEY_Return, XKB_KEY_Tab};
        return Upload() && m_pSeat->Roundtrip();
    }

    Route GetRoute() const override { return kVirtualKeyboard; }

    void BeginRecord(std::u32string_view strRecord) override {
        m_syms = {XKB_KEY_Return, XKB_KEY_Tab};
        for (char32_t cp : strRecord) {
            const xkb_keysym_t sym = KeysymFor(cp);
            if (sym != XKB_KEY_NoSymbol && std::find(m_syms.begin(), m_syms.end(), sym) == m_syms.end() &&
                m_syms.size() < kMaxKeys)
                m_syms.push_back(sym);
        }
        Upload();
    }

    bool TypeCharacter(char32_t cp) override {
        const xkb_keysym_t sym = KeysymFor(cp);
        return sym != XKB_KEY_NoSymbol && TypeKeysym(sym);
    }

    bool TypeKey(Key key) override { return TypeKeysym(key == kReturn ? XKB_KEY_Return : XKB_KEY_Tab); }

    void EndRecord() override {}

private:
    // A line feed is typed as the Enter key, as on every route.
    static xkb_keysym_t KeysymFor(char32_t cp) {
        return cp == U'\n' ? XKB_KEY_Return : xkb_utf32_to_keysym(cp);
    }

    bool TypeKeysym(xkb_keysym_t sym) {
        auto it = std::find(m_syms.begin(), m_syms.end(), sym);
        if (it == m_syms.end()) {
            // Not in the record's keymap (a record with more characters than keys): a keymap of its own.
            if (m_syms.size() >= kMaxKeys)
                m_syms.resize(2);
            m_syms.push_back(sym);
            if (!Upload())
                return false;
            it = m_syms.end() - 1;
        }
        const uint32_t nKey = kFirstKeycode + static_cast<uint32_t>(it - m_syms.begin()) - kEvdevOffset;
        zwp_virtual_keyboard_v1_key(m_pKeyboard, Now(), nKey, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(m_pKeyboard, Now(), nKey, WL_KEYBOARD_KEY_STATE_RELEASED);
        return m_pSeat->Roundtrip();
    }

    // Sends the keymap of m_syms, one key each from keycode 9 on, and no modifier in force.
    bool Upload() {
        std::string strKeycodes, strSymbols;
        for (size_t i = 0; i < m_syms.size(); ++i) {
            char szName[64];
            if (xkb_keysym_get_name(m_syms[i], szName, sizeof szName) < 0)
                return false;
            strKeycodes += " <K" + std::to_string(i) + "> = " + std::to_string(kFirstKeycode + i) + ";\n";
            strSymbols += " key <K" + std::to_string(i) + "> { [ " + szName + " ] };\n";
        }
        const std::string strKeymap = "xkb_keymap {\nxkb_keycodes \"skarn\" {\n minimum = 8;\n maximum = " +
                                      std::to_string(kFirstKeycode + m_syms.size()) + ";\n" + strKeycodes +
                                      "};\nxkb_types \"skarn\" { include \"complete\" };\n"
                                      "xkb_compatibility \"skarn\" { include \"complete\" };\n"
                                      "xkb_symbols \"skarn\" {\n" +
                                      strSymbols + "};\n};\n";
        // The compositor maps the file: the text with its closing NUL.
        const int fd = memfd_create("skarn-keymap", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        const size_t nSize = strKeymap.size() + 1;
        const bool bWritten = ::write(fd, strKeymap.c_str(), nSize) == static_cast<ssize_t>(nSize);
        if (bWritten)
            zwp_virtual_keyboard_v1_keymap(m_pKeyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                           static_cast<uint32_t>(nSize));
        ::close(fd);
        if (bWritten)
            zwp_virtual_keyboard_v1_modifiers(m_pKeyboard, 0, 0, 0, 0);
        return bWritten;
    }

    static uint32_t Now() {
        using namespace std::chrono;
        return static_cast<uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    std::unique_ptr<CWaylandSeat> m_pSeat;
    zwp_virtual_keyboard_manager_v1* m_pManager;
    zwp_virtual_keyboard_v1* m_pKeyboard;
    std::vector<xkb_keysym_t> m_syms;  // the keymap's keysyms: keycode 9 has the first
};

}  // namespace

std::unique_ptr<CKeyboard> OpenVirtualKeyboard(std::unique_ptr<CWaylandSeat> pSeat) {
    if (!pSeat->Seat())
        return nullptr;
    auto* pManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        pSeat->Bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    if (!pManager)
        return nullptr;
    zwp_virtual_keyboard_v1* pKeyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(pManager, pSeat->Seat());
    auto pVirtual = std::make_unique<CVirtualKeyboard>(std::move(pSeat), pManager, pKeyboard);
    // A compositor that does not trust us ends the connection with a protocol error here.
    if (!pVirtual->Start())
        return nullptr;
    return pVirtual;
}
