/*
 * Rewrites the symbol maps of unused keys on the X server so that they carry characters the layout
 * lacks, and later puts the old maps back. A keymap must be taken up first, since free keys are
 * looked for in it. Binding plans its changes on the list of spares, then a single write routine
 * waits out the hold, reads the server's maps, alters those still ours and sends the range back. A
 * spare's bound character is updated only after the server has accepted it, and spares left with
 * none are dropped.
 */
#include "platform/linux/sparekeys_x11.h"

// The XKB header names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The first key types of every XKB keymap are fixed: one level, two levels, alphabetic, keypad.
constexpr uint8_t kOneLevelType = 0;
constexpr uint8_t kAlphabeticType = 2;
constexpr size_t kEntryHeader = 8;  // key type per group (4), group info, width, number of keysyms

// A key's symbol map as XKB sends it: the header, then the keysyms of every group.
struct SymMap {
    uint8_t nGroups = 0;
    uint8_t nWidth = 0;
    std::vector<xcb_keysym_t> syms;
};

// An entry shorter than the header gives a map of no groups and no keysyms, which Holds() rejects.
// The low four bits of the group info are the number of groups.
SymMap Parse(const std::vector<uint8_t>& entry) {
    SymMap map;
    if (entry.size() < kEntryHeader)
        return map;
    map.nGroups = entry[4] & 0x0f;
    map.nWidth = entry[5];
    map.syms.resize((entry.size() - kEntryHeader) / sizeof(xcb_keysym_t));
    std::memcpy(map.syms.data(), entry.data() + kEntryHeader, map.syms.size() * sizeof(xcb_keysym_t));
    return map;
}

// One group: a letter on an alphabetic key (Shift and Caps Lock pick the capital), anything else on
// a key of one level.
std::vector<uint8_t> Entry(const CSpareKeys::Character& character) {
    // A cased letter gives type 2, width 2 and 8 + 2 * 4 = 16 bytes; an uncased character gives
    // type 0, width 1 and 12 bytes.
    const bool bCased = character.sym != character.shiftedSym;
    const std::vector<xcb_keysym_t> syms =
        bCased ? std::vector<xcb_keysym_t>{character.sym, character.shiftedSym}
               : std::vector<xcb_keysym_t>{character.sym};
    std::vector<uint8_t> entry(kEntryHeader + syms.size() * sizeof(xcb_keysym_t), 0);
    entry[0] = bCased ? kAlphabeticType : kOneLevelType;
    entry[4] = 1;  // one group
    entry[5] = static_cast<uint8_t>(syms.size());
    const auto nSyms = static_cast<uint16_t>(syms.size());
    std::memcpy(entry.data() + 6, &nSyms, sizeof nSyms);
    std::memcpy(entry.data() + kEntryHeader, syms.data(), syms.size() * sizeof(xcb_keysym_t));
    return entry;
}

// Whether the key's first group still holds the character.
bool Holds(const SymMap& map, const CSpareKeys::Character& character) {
    if (map.nGroups < 1 || map.nWidth < 1 || map.syms.size() < map.nWidth || map.syms[0] != character.sym)
        return false;
    // A key of one level can only hold an uncased character: a letter whose capital is lost no
    // longer counts as held.
    return map.nWidth >= 2 ? map.syms[1] == character.shiftedSym : character.sym == character.shiftedSym;
}

// The symbol maps of the keys first .. first + n - 1, as the server has them; empty on failure.
std::vector<std::vector<uint8_t>> ReadSymMaps(xcb_connection_t* pConn, xcb_keycode_t first, uint8_t n) {
    std::vector<std::vector<uint8_t>> entries;
    auto* pReply =
        xcb_xkb_get_map_reply(pConn,
                              xcb_xkb_get_map(pConn, XCB_XKB_ID_USE_CORE_KBD, 0, XCB_XKB_MAP_PART_KEY_SYMS, 0,
                                              0, first, n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                              nullptr);
    if (!pReply)
        return entries;
    // The walk below takes the first byte of the map as the first key's entry, so a reply with key
    // types in front or another key range is not used.
    if (pReply->firstKeySym == first && pReply->nKeySyms == n && pReply->nTypes == 0) {
        const auto* p = static_cast<const uint8_t*>(xcb_xkb_get_map_map(pReply));
        // An X reply is 32 bytes plus its length field in units of four bytes; no entry is read
        // past that end.
        const uint8_t* pEnd = reinterpret_cast<const uint8_t*>(pReply) + 32 + 4 * size_t{pReply->length};
        for (uint8_t i = 0; i < n && p + kEntryHeader <= pEnd; ++i) {
            uint16_t nSyms = 0;
            std::memcpy(&nSyms, p + 6, sizeof nSyms);
            // Entries vary in size, so each one's keysym count leads to the next: two keysyms make
            // 16 bytes.
            const size_t nSize = kEntryHeader + nSyms * sizeof(xcb_keysym_t);
            if (p + nSize > pEnd)
                break;
            entries.emplace_back(p, p + nSize);
            p += nSize;
        }
        // Write() finds a key's entry by its distance from the first key, so a partial list is
        // dropped whole.
        if (entries.size() != n)
            entries.clear();
    }
    std::free(pReply);
    return entries;
}

}  // namespace

// Without a keymap all spares are forgotten and NewSpare() finds no key. Otherwise each spare's
// first group is rebuilt from the keymap and compared with what was bound to it.
void CSpareKeys::TakeUp(xkb_keymap* pKeymap) {
    m_pKeymap = pKeymap;
    std::erase_if(m_spares, [&](const Spare& spare) {
        if (!pKeymap)
            return true;
        SymMap map;
        map.nGroups = static_cast<uint8_t>(xkb_keymap_num_layouts_for_key(pKeymap, spare.keycode));
        map.nWidth = static_cast<uint8_t>(xkb_keymap_num_levels_for_key(pKeymap, spare.keycode, 0));
        for (xkb_level_index_t level = 0; level < map.nWidth; ++level) {
            const xkb_keysym_t* pSyms = nullptr;
            const int nSyms = xkb_keymap_key_get_syms_by_level(pKeymap, spare.keycode, 0, level, &pSyms);
            // A level with no keysym or with several counts as NoSymbol, which keeps the position
            // in the list equal to the level.
            map.syms.push_back(nSyms == 1 ? pSyms[0] : XKB_KEY_NoSymbol);
        }
        return !Holds(map, spare.bound);
    });
}

bool CSpareKeys::IsLent(xcb_keycode_t keycode) const {
    return std::any_of(m_spares.begin(), m_spares.end(),
                       [&](const Spare& spare) { return spare.keycode == keycode; });
}

xcb_keycode_t CSpareKeys::KeyFor(xkb_keysym_t sym) const {
    for (const Spare& spare : m_spares) {
        if (spare.bound.sym == sym)
            return spare.keycode;
    }
    return 0;
}

// Characters repeated in the list or already on a key are skipped. Only the keycode goes into the
// plan, because the next NewSpare() may move the spares in memory and leave pointers to them
// dangling.
bool CSpareKeys::Bind(const std::vector<Character>& characters) {
    std::vector<Change> planned;
    for (const Character& character : characters) {
        const bool bPlanned = std::any_of(planned.begin(), planned.end(), [&](const Change& change) {
            return change.character.sym == character.sym;
        });
        if (bPlanned || KeyFor(character.sym))
            continue;
        Spare* pSpare = NewSpare(planned);
        if (!pSpare)
            pSpare = OldestSpareOutside(characters, planned);
        if (!pSpare)
            break;  // the rest are bound one by one as they come
        planned.push_back(Change{pSpare->keycode, character});
    }
    return Write(planned);
}

xcb_keycode_t CSpareKeys::BindOne(const Character& character) {
    if (const xcb_keycode_t keycode = KeyFor(character.sym))
        return keycode;
    Spare* pSpare = NewSpare({});
    if (!pSpare)
        pSpare = OldestSpareOutside({}, {});
    // Still null when the keymap has no unused key and no spare carries a character.
    if (!pSpare)
        return 0;
    const xcb_keycode_t keycode = pSpare->keycode;
    return Write({Change{keycode, character}}) && KeyFor(character.sym) == keycode ? keycode : 0;
}

void CSpareKeys::Pressed(xcb_keycode_t keycode) {
    if (Spare* pSpare = SpareOf(keycode))
        pSpare->lastUse = Clock::now();
}

// A change with an empty character tells Write() to put the original map back. The list is cleared
// whatever the outcome, so a key that could not be given back is forgotten too.
void CSpareKeys::Restore() {
    std::vector<Change> changes;
    for (const Spare& spare : m_spares)
        changes.push_back(Change{spare.keycode, Character{}});
    Write(changes);
    m_spares.clear();
}

CSpareKeys::Spare* CSpareKeys::NewSpare(const std::vector<Change>& planned) {
    if (!m_pKeymap)
        return nullptr;
    // The search runs from the highest keycode down and ends above 8, so the unsigned counter
    // cannot wrap below zero.
    for (xcb_keycode_t keycode = m_maxKeycode; keycode >= m_minKeycode && keycode > 8; --keycode) {
        const bool bPlanned = std::any_of(planned.begin(), planned.end(),
                                          [&](const Change& change) { return change.keycode == keycode; });
        if (bPlanned || SpareOf(keycode) || xkb_keymap_num_layouts_for_key(m_pKeymap, keycode) != 0)
            continue;
        // The new spare carries nothing yet; Write() either binds it or removes it. The pointer
        // returned holds only until the list next changes.
        m_spares.push_back(Spare{keycode, Character{}, Clock::time_point{}, {}});
        return &m_spares.back();
    }
    return nullptr;
}

CSpareKeys::Spare* CSpareKeys::OldestSpareOutside(const std::vector<Character>& characters,
                                                  const std::vector<Change>& planned) {
    Spare* pOldest = nullptr;
    for (Spare& spare : m_spares) {
        const bool bWanted =
            std::any_of(characters.begin(), characters.end(),
                        [&](const Character& character) { return character.sym == spare.bound.sym; });
        const bool bPlanned = std::any_of(planned.begin(), planned.end(), [&](const Change& change) {
            return change.keycode == spare.keycode;
        });
        // Spares without a character were added for the change being planned and are not up for
        // reuse.
        if (bWanted || bPlanned || spare.bound.sym == XKB_KEY_NoSymbol)
            continue;
        // A spare never pressed has the clock's zero time and so goes first; among equals the
        // earlier in the list stays.
        if (!pOldest || spare.lastUse < pOldest->lastUse)
            pOldest = &spare;
    }
    return pOldest;
}

CSpareKeys::Spare* CSpareKeys::SpareOf(xcb_keycode_t keycode) {
    for (Spare& spare : m_spares) {
        if (spare.keycode == keycode)
            return &spare;
    }
    return nullptr;
}

bool CSpareKeys::Write(const std::vector<Change>& changes) {
    if (changes.empty())
        return true;
    // A key that carries a character of ours changes only once its hold has passed since its last press.
    Clock::time_point lastUse{};
    // The range starts inverted, so the first change sets both ends: keys 200 and 247 give 200 to
    // 247, which is 48 entries.
    xcb_keycode_t first = m_maxKeycode, last = m_minKeycode;
    for (const Change& change : changes) {
        const Spare* pSpare = SpareOf(change.keycode);
        if (pSpare && pSpare->bound.sym != XKB_KEY_NoSymbol)
            lastUse = std::max(lastUse, pSpare->lastUse);
        first = std::min(first, change.keycode);
        last = std::max(last, change.keycode);
    }
    // The wait comes before the grab, so other clients are not held up by it. The latest press
    // decides: a key pressed at 100 ms is written at 150 ms at the earliest.
    if (lastUse != Clock::time_point{})
        std::this_thread::sleep_until(lastUse + kHold);

    // Read and written with the server grabbed, so that no other client's change in between is undone.
    const auto n = static_cast<uint8_t>(last - first + 1);
    xcb_grab_server(m_pConn);
    std::vector<std::vector<uint8_t>> entries = ReadSymMaps(m_pConn, first, n);
    std::vector<Change> written;
    if (!entries.empty()) {
        for (const Change& change : changes) {
            Spare* pSpare = SpareOf(change.keycode);
            // The entry is altered in place, so the list sent back holds the new maps and the
            // untouched ones between them.
            std::vector<uint8_t>& entry = entries[change.keycode - first];
            const SymMap now = Parse(entry);
            if (change.character.sym == XKB_KEY_NoSymbol) {
                if (!Holds(now, pSpare->bound))
                    continue;  // another keymap has the key now: it is not ours to give back
                entry = pSpare->original;
            } else {
                // An empty original marks a key taken for the first time. Once saved it has at
                // least the 8 header bytes, even for a key without symbols, so a later rebinding
                // keeps the first original.
                if (pSpare->original.empty()) {
                    if (!now.syms.empty())
                        continue;  // another client took the key meanwhile
                    pSpare->original = entry;
                } else if (pSpare->bound.sym == XKB_KEY_NoSymbol || !Holds(now, pSpare->bound)) {
                    continue;
                }
                entry = Entry(change.character);
            }
            written.push_back(change);
        }
    }
    // One written change is enough for success, even if others were skipped; no entries read, or
    // all changes skipped, is failure.
    bool bOk = !written.empty();
    if (bOk) {
        std::vector<uint8_t> values;
        uint16_t nTotalSyms = 0;
        for (const std::vector<uint8_t>& entry : entries) {
            values.insert(values.end(), entry.begin(), entry.end());
            nTotalSyms =
                static_cast<uint16_t>(nTotalSyms + (entry.size() - kEntryHeader) / sizeof(xcb_keysym_t));
        }
        const xcb_void_cookie_t cookie = xcb_xkb_set_map_checked(
            m_pConn, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_MAP_PART_KEY_SYMS, 0, m_minKeycode, m_maxKeycode, 0, 0,
            first, n, nTotalSyms, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, values.data());
        // The ungrab is queued right behind the change, so the server is released without waiting
        // for the check's answer.
        xcb_ungrab_server(m_pConn);
        xcb_generic_error_t* pError = xcb_request_check(m_pConn, cookie);
        bOk = pError == nullptr;
        std::free(pError);
    } else {
        xcb_ungrab_server(m_pConn);
        // Nothing after this waits for the server, so the ungrab has to be pushed out here or
        // other clients would stay blocked.
        xcb_flush(m_pConn);
    }
    for (const Change& change : changes) {
        Spare* pSpare = SpareOf(change.keycode);
        const bool bWritten = bOk && std::any_of(written.begin(), written.end(), [&](const Change& w) {
                                  return w.keycode == change.keycode;
                              });
        // A key given back gets NoSymbol here and is dropped from the list just below.
        if (bWritten)
            pSpare->bound = change.character;
    }
    // A key taken up for this change that did not get its character is not ours.
    std::erase_if(m_spares, [](const Spare& spare) { return spare.bound.sym == XKB_KEY_NoSymbol; });
    return bOk || changes.empty();
}
