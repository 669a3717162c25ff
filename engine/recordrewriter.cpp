/*
 * Rewrites a record in place by three rules applied in turn, each of which leaves it alone when
 * its mark is not found. PairReverse does the regrouping for the I-CODE rule.
 */
#include "engine/recordrewriter.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const std::string strIsoTag = "V";
const std::string strPrefixIso = "C0";
const std::string strIcodeTag = "I";
const std::string strPrefixIcode = "40";
const std::string strDate = "{DATE}";
constexpr size_t kIcodeLength = 16;

void RemoveAll(std::string& str, char c) {
    str.erase(std::remove(str.begin(), str.end(), c), str.end());
}

void ApplyIsoTag(std::string& strData) {
    const size_t p = strData.find(strIsoTag);
    if (p == std::string::npos)
        return;
    RemoveAll(strData, strIsoTag[0]);
    // Nothing before the first V was removed, so p still fits: E1V23V4 becomes E1234, then
    // E1C0234.
    strData.insert(p, strPrefixIso);
}

void ApplyIcodeTag(std::string& strData) {
    const size_t p = strData.find(strIcodeTag);
    if (p == std::string::npos)
        return;
    RemoveAll(strData, strIcodeTag[0]);
    // Near the end substr gives fewer than 16 characters, and an odd number grows by one 0: I12345
    // becomes 40452301.
    const std::string strId = strData.substr(p, kIcodeLength);
    strData.replace(p, strId.size(), strPrefixIcode + PairReverse(strId));
}

void ApplyDate(std::string& strData, const CClock& clock) {
    size_t p = strData.find(strDate);
    if (p == std::string::npos)
        return;
    const time_t now = static_cast<time_t>(clock.UnixTime());
    tm utc{};
    ::gmtime_r(&now, &utc);  // the UTC date, whatever the local one is
    char szDate[50];
    std::snprintf(szDate, sizeof szDate, "%02d.%02d.%04d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900);
    // The search goes on behind the inserted date, and all places get the same date because the
    // clock is read once.
    for (; p != std::string::npos; p = strData.find(strDate, p + std::char_traits<char>::length(szDate)))
        strData.replace(p, strDate.size(), szDate);
}

}  // namespace

std::string PairReverse(std::string_view t) {
    std::string strOut;
    strOut.reserve(t.size() + 1);
    // For 12345, n runs 5, 3, 1 and adds 45, 23, 01; going from 1 straight to 0 keeps the unsigned
    // n from wrapping.
    for (size_t n = t.size(); n > 0; n = n > 1 ? n - 2 : 0) {
        strOut += n > 1 ? t[n - 2] : '0';
        strOut += t[n - 1];
    }
    return strOut;
}

void RewriteRecord(std::string& strData, const CClock& clock) {
    ApplyIsoTag(strData);
    ApplyIcodeTag(strData);
    ApplyDate(strData, clock);
}
