/*
 * Compares an earlier state of the machine hive's trouble counters with the present one and words
 * whatever has grown since. SettingsTroubleNotices makes the texts from two templates, and
 * ShowSettingsNotices puts them into boxes in the same order.
 */
#include "ui/settingsnotice.h"

#include "platform/messagebox.h"
#include "platform/uilanguage.h"
#include "settings/registryhive.h"

namespace {

const LocalText kDamagedCopy = {
    "The settings file was damaged. Settings that could not be read are back at their defaults; "
    "please check them under Settings.\n\nThe damaged file was saved as\n%1",
    "Die Einstellungsdatei war beschädigt. Einstellungen, die nicht gelesen werden konnten, haben "
    "wieder ihre Standardwerte; bitte unter Einstellungen prüfen.\n\nDie beschädigte Datei wurde "
    "gesichert als\n%1"};

const LocalText kSaveFailed = {
    "The settings cannot be saved:\n%1\n\nThe settings are read, but changes are not kept.",
    "Die Einstellungen können nicht gespeichert werden:\n%1\n\nDie Einstellungen werden gelesen, "
    "Änderungen bleiben aber nicht erhalten."};

// Replaces the first %1 only, so every template needs one in both languages: without it find
// returns npos and replace throws. The inserted text is not searched again, so a path that itself
// contains %1 stays intact.
std::string Fill(const LocalText& text, Language language, const std::string& strArg) {
    std::string str = text.Get(language);
    str.replace(str.find("%1"), 2, strArg);
    return str;
}

}  // namespace

std::string DamagedCopyNotice(Language language, const std::filesystem::path& copy) {
    return Fill(kDamagedCopy, language, copy.string());
}

std::string SaveFailedNotice(Language language, const std::filesystem::path& file, int nErrno) {
    return Fill(kSaveFailed, language, file.string() + ": " + HiveErrorText(nErrno));
}

SettingsNotices SettingsTroubleNotices(const HiveTrouble& before, Language language) {
    const HiveTrouble now = CRegistryHive::Machine()->Trouble();
    SettingsNotices notices;
    // A growth from 1 to 3 copies still gives one text, with the path the hive reports now.
    if (now.nDamagedCopies > before.nDamagedCopies)
        notices.texts.push_back(DamagedCopyNotice(language, now.damagedCopy));
    notices.bWriteFailed = now.nWriteFailures > before.nWriteFailures;
    if (notices.bWriteFailed)
        notices.texts.push_back(SaveFailedNotice(language, now.failedFile, now.nErrno));
    return notices;
}

bool ShowSettingsNotices(BoxOwner pParent, const HiveTrouble& before, bool bWait) {
    const SettingsNotices notices = SettingsTroubleNotices(before, CurrentUiLanguage());
    // Both functions must keep the same signature, or this choice no longer compiles.
    auto show = bWait ? ShowMessageBox : ShowNoticeBox;
    for (const std::string& strText : notices.texts)
        show(pParent, strText, kSettingsNoticeCaption, MessageIcon::Warning);
    // A damaged copy alone gives false, although its box was shown.
    return notices.bWriteFailed;
}
