/*
 * Tells which keyboard layout the desktop is using, as an index, by asking its services on the
 * user's bus. Open tries the KDE service first and the settings portal only on GNOME; the object
 * it returns owns the connection. Both kinds subscribe to changes before they read the first
 * value, and Index handles the queued signals before it answers from the stored index. KDE's
 * signal carries the new index, while GNOME's only marks the settings as changed, so they are read
 * again and GnomeLayoutIndex works the index out.
 */
#include "platform/linux/activelayout.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kAnswerTimeout = 5'000'000;  // microseconds: a service that answers at all does so at once
// gnome-shell keeps one slot of each keymap free for the layout of the interface's language.
constexpr size_t kGnomeLayoutsPerKeymap = 3;

constexpr const char* kKdeService = "org.kde.keyboard";
constexpr const char* kKdePath = "/Layouts";
constexpr const char* kKdeInterface = "org.kde.KeyboardLayouts";

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kInputSources = "org.gnome.desktop.input-sources";

// Calls a method without arguments (or with the two texts given) and waits for its answer, 5 s at most.
sd_bus_message* Call(sd_bus* pBus, const char* pszService, const char* pszPath, const char* pszInterface,
                     const char* pszMethod, const char* pszArg1 = nullptr, const char* pszArg2 = nullptr) {
    // The caller owns the reply and must unref it. Null stands alike for a call that could not be
    // built, an error answer and a timeout.
    sd_bus_message* pCall = nullptr;
    sd_bus_message* pReply = nullptr;
    if (sd_bus_message_new_method_call(pBus, &pCall, pszService, pszPath, pszInterface, pszMethod) < 0)
        return nullptr;
    if ((!pszArg1 || sd_bus_message_append(pCall, "ss", pszArg1, pszArg2) >= 0) &&
        sd_bus_call(pBus, pCall, kAnswerTimeout, nullptr, &pReply) < 0)
        pReply = nullptr;
    sd_bus_message_unref(pCall);
    return pReply;
}

// The desktop's layout service on KDE Plasma (served by KWin).
class CKdeLayout : public CActiveLayout {
public:
    // Takes over the caller's reference to the bus, also when Start fails later.
    explicit CKdeLayout(sd_bus* pBus) : m_pBus(pBus) {}
    ~CKdeLayout() override {
        // The slot's callback points at this object, so it is released before the connection is
        // closed.
        sd_bus_slot_unref(m_pChanged);
        sd_bus_flush_close_unref(m_pBus);
    }

    bool Start() {
        // Watched before it is asked: no switch between the two is missed.
        if (sd_bus_match_signal(m_pBus, &m_pChanged, kKdeService, kKdePath, kKdeInterface, "layoutChanged",
                                OnLayoutChanged, this) < 0)
            return false;
        sd_bus_message* pReply = Call(m_pBus, kKdeService, kKdePath, kKdeInterface, "getLayout");
        const bool bRead = pReply && sd_bus_message_read(pReply, "u", &m_nIndex) > 0;
        sd_bus_message_unref(pReply);
        return bRead;
    }

    xkb_layout_index_t Index() override {
        // sd_bus_process does not wait: it handles one step at a time and returns 0 when nothing
        // is queued.
        while (sd_bus_process(m_pBus, nullptr) > 0) {
        }
        return m_nIndex;
    }

private:
    static int OnLayoutChanged(sd_bus_message* pMessage, void* pData, sd_bus_error*) {
        uint32_t nIndex = 0;
        // A signal without the expected number leaves the last known index in force.
        if (sd_bus_message_read(pMessage, "u", &nIndex) > 0)
            static_cast<CKdeLayout*>(pData)->m_nIndex = nIndex;
        return 0;
    }

    sd_bus* m_pBus;
    sd_bus_slot* m_pChanged = nullptr;
    uint32_t m_nIndex = 0;
};

// Opens the variant of a settings value (the portal's Read wraps it in a second one).
bool EnterValue(sd_bus_message* pReply) {
    char cType = 0;
    const char* pszContents = nullptr;
    // Enters as many nested variants as there are: for a number within two variants it stops at
    // the number, ready to be read.
    while (sd_bus_message_peek_type(pReply, &cType, &pszContents) > 0 && cType == SD_BUS_TYPE_VARIANT) {
        if (sd_bus_message_enter_container(pReply, SD_BUS_TYPE_VARIANT, pszContents) < 0)
            return false;
    }
    return cType != 0;
}

// GNOME's input sources, read through the settings portal.
class CGnomeLayout : public CActiveLayout {
public:
    explicit CGnomeLayout(sd_bus* pBus) : m_pBus(pBus) {}
    ~CGnomeLayout() override {
        sd_bus_slot_unref(m_pChanged);
        sd_bus_flush_close_unref(m_pBus);
    }

    bool Start() {
        // Subscribed before the first read, so a change during that read is still noticed.
        if (sd_bus_match_signal(m_pBus, &m_pChanged, kPortal, kPortalPath, kSettings, "SettingChanged",
                                OnSettingChanged, this) < 0)
            return false;
        return Read();
    }

    xkb_layout_index_t Index() override {
        while (sd_bus_process(m_pBus, nullptr) > 0) {
        }
        // Read here and not in the signal handler, so several queued changes cost one reading and
        // no blocking call runs inside a callback. If the reading fails, the previous index stays.
        if (m_bChanged)
            Read();
        return m_nIndex;
    }

private:
    static int OnSettingChanged(sd_bus_message* pMessage, void* pData, sd_bus_error*) {
        const char* pszNamespace = nullptr;
        // The portal sends this signal for other settings too; only the namespace, its first
        // argument, is looked at.
        if (sd_bus_message_read(pMessage, "s", &pszNamespace) > 0 && pszNamespace &&
            std::strcmp(pszNamespace, kInputSources) == 0)
            static_cast<CGnomeLayout*>(pData)->m_bChanged = true;
        return 0;
    }

    // A list of sources; false when the setting cannot be read.
    bool ReadSources(const char* pszKey, std::vector<InputSource>& sources) {
        sources.clear();
        sd_bus_message* pReply = Call(m_pBus, kPortal, kPortalPath, kSettings, "Read", kInputSources, pszKey);
        // The value is an array of pairs, type and id. Entering a pair returns 0 at the end of the
        // array, which ends the loop with bRead still true; a pair that cannot be read ends it
        // with false.
        bool bRead = pReply && EnterValue(pReply) && sd_bus_message_enter_container(pReply, 'a', "(ss)") >= 0;
        while (bRead && sd_bus_message_enter_container(pReply, 'r', "ss") > 0) {
            const char* pszType = nullptr;
            const char* pszId = nullptr;
            bRead = sd_bus_message_read(pReply, "ss", &pszType, &pszId) > 0;
            if (bRead)
                sources.emplace_back(pszType, pszId);
            sd_bus_message_exit_container(pReply);
        }
        sd_bus_message_unref(pReply);
        return bRead;
    }

    bool Read() {
        // Cleared before the calls: a signal that arrives while they wait is queued, and sets it
        // again at the next Index.
        m_bChanged = false;
        std::vector<InputSource> sources, mruSources;
        uint32_t nCurrent = 0;
        if (!ReadSources("sources", sources))
            return false;
        // The result is ignored: without this list the choice falls back on the current setting,
        // and without that on the first source.
        ReadSources("mru-sources", mruSources);
        sd_bus_message* pReply =
            Call(m_pBus, kPortal, kPortalPath, kSettings, "Read", kInputSources, "current");
        if (!pReply || !EnterValue(pReply) || sd_bus_message_read(pReply, "u", &nCurrent) <= 0)
            nCurrent = 0;
        sd_bus_message_unref(pReply);
        xkb_layout_index_t nIndex = 0;
        if (!GnomeLayoutIndex(sources, mruSources, nCurrent, nIndex))
            return false;
        m_nIndex = nIndex;
        return true;
    }

    sd_bus* m_pBus;
    sd_bus_slot* m_pChanged = nullptr;
    xkb_layout_index_t m_nIndex = 0;
    bool m_bChanged = false;
};

bool IsGnome() {
    const char* pszDesktop = std::getenv("XDG_CURRENT_DESKTOP");
    // The variable may list several names separated by colons, such as ubuntu:GNOME, hence the
    // search within it.
    return pszDesktop && std::strstr(pszDesktop, "GNOME");
}

}  // namespace

std::unique_ptr<CActiveLayout> CActiveLayout::Open() {
    sd_bus* pBus = nullptr;
    if (sd_bus_open_user(&pBus) < 0)
        return nullptr;
    auto pKde = std::make_unique<CKdeLayout>(pBus);
    if (pKde->Start())
        return pKde;
    // Closes the first connection along with the object, so pBus can take a new one.
    pKde.reset();
    if (!IsGnome() || sd_bus_open_user(&pBus) < 0)
        return nullptr;
    auto pGnome = std::make_unique<CGnomeLayout>(pBus);
    if (pGnome->Start())
        return pGnome;
    return nullptr;
}

// Computes the index from the settings alone, without the bus. False means that no index can be
// given, and nIndex is then left untouched.
bool GnomeLayoutIndex(const std::vector<InputSource>& sources, const std::vector<InputSource>& mruSources,
                      unsigned nCurrent, xkb_layout_index_t& nIndex) {
    if (sources.empty())
        return false;
    // Clamped to the list: a current value of 5 with two sources picks the second.
    InputSource active = sources[std::min<size_t>(nCurrent, sources.size() - 1)];
    // The most recently used source outranks the current setting, but only while it is still among
    // the sources.
    if (!mruSources.empty() && std::find(sources.begin(), sources.end(), mruSources[0]) != sources.end())
        active = mruSources[0];
    // The shell's keymaps hold each layout once, in the order of the sources.
    std::vector<std::string> layouts;
    for (const InputSource& source : sources) {
        // A source of another type, such as an input method, makes the position unknown when it
        // comes before the active layout or is the active source. Those after the active layout
        // are not reached.
        if (source.first != "xkb")
            return false;
        if (std::find(layouts.begin(), layouts.end(), source.second) == layouts.end())
            layouts.push_back(source.second);
        // Stopping here leaves the active layout last in the list, so its position is the size
        // less one.
        if (source.second == active.second)
            break;
    }
    // With us, de, fr and es, an active fr is third and gives 2 % 3 = 2; an active es is fourth
    // and gives 3 % 3 = 0, the first place in the next keymap.
    nIndex = static_cast<xkb_layout_index_t>((layouts.size() - 1) % kGnomeLayoutsPerKeymap);
    return true;
}
