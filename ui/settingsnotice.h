#pragma once
// What the settings store met that the user must know, told in warning boxes in the user-interface
// language: a damaged settings file that was repaired (and where the damaged file was saved), and
// settings that cannot be saved (which file, and what the system said).
//
// The main window tells at start-up, once auto-connect has run, what the store met until then, once per
// run and without holding anything up; the settings sheet tells what its OK met.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/messagebox.h"
#include "resources/resourcedata.h"
#include "settings/registryhive.h"

std::string DamagedCopyNotice(Language language, const std::filesystem::path& copy);
std::string SaveFailedNotice(Language language, const std::filesystem::path& file, int nErrno);

inline constexpr const char* kSettingsNoticeCaption = "Skarn";

// What the machine hive met since before, as the boxes word it (in that order), and whether a write
// failed.
struct SettingsNotices {
    std::vector<std::string> texts;
    bool bWriteFailed = false;
};
SettingsNotices SettingsTroubleNotices(const HiveTrouble& before, Language language);

// Shows a box for each kind of trouble the machine hive met since before (by default: since the run
// began). True when a write failed. bWait: the boxes are modal and the call returns when they are
// closed; otherwise they are notices that neither wait nor take the keyboard focus.
bool ShowSettingsNotices(BoxOwner pParent, const HiveTrouble& before = {}, bool bWait = true);
