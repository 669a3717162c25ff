#include "ui/rangecheck.h"

#include <cctype>

#include "platform/beep.h"

int64_t TextToInt64(std::string_view str) {
    size_t i = 0;
    while (i < str.size() && std::isspace(static_cast<unsigned char>(str[i])))
        ++i;
    bool bNegative = false;
    if (i < str.size() && (str[i] == '+' || str[i] == '-'))
        bNegative = str[i++] == '-';
    int64_t n = 0;
    for (; i < str.size() && str[i] >= '0' && str[i] <= '9'; ++i) {
        if (n > (INT64_MAX - 9) / 10)
            return bNegative ? INT64_MIN : INT64_MAX;  // saturates: a number that long is out of range anyway
        n = n * 10 + (str[i] - '0');
    }
    return bNegative ? -n : n;
}

void CRangeCheck::SetRange(int64_t nMin, int64_t nMax) {
    m_nMin = nMin;
    m_nMax = nMax;
    m_nLast = nMin;
}

// Everything before the first non-zero digit goes (zeros, and whatever else a paste brought); a text
// without one becomes "0". A single character stays as it is.
void CRangeCheck::StripLeadingZeros(CRangeField& field) {
    const std::string str = field.GetFieldText();
    if (str.size() <= 1)
        return;
    const size_t p = str.find_first_of("123456789");
    if (p == 0)
        return;
    field.SetFieldText(p == std::string::npos ? std::string("0") : str.substr(p));  // checked again, nested
    field.SetFieldCaret(0);
}

void CRangeCheck::OnUpdate(CRangeField& field) {
    StripLeadingZeros(field);
    const std::string str = field.GetFieldText();
    if (str.empty()) {
        m_nLast = -1;
        return;
    }
    const int64_t v = TextToInt64(str);
    if (m_nMin <= v && v <= m_nMax) {
        m_nLast = v;  // a text with trailing non-digits stays, and counts as its leading number
        return;
    }
    const std::string strReplacement = m_nLast < 0 ? std::string() : std::to_string(m_nLast);
    field.SetFieldText(strReplacement);
    field.SetFieldCaret(static_cast<int>(strReplacement.size()));
    MessageBeep();
}

bool RefusedInNumberField(char32_t c) {
    return c >= 0x20 && c != 0x7f && !(c >= '0' && c <= '9');
}
