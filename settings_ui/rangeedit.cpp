/*
 * Keeps a number field within its range by checking the text after each change. The signal
 * textChanged leads to OnUpdate, which strips the text, parses it and either remembers the value
 * in m_nLast or puts the last accepted one back.
 */
#include "settings_ui/rangeedit.h"

#include <QKeyEvent>

#include "platform/beep.h"

int64_t TextToInt64(const QString& text) {
    const std::string str = text.toStdString();
    size_t i = 0;
    while (i < str.size() && std::isspace(static_cast<unsigned char>(str[i])))
        ++i;
    bool bNegative = false;
    if (i < str.size() && (str[i] == '+' || str[i] == '-'))
        bNegative = str[i++] == '-';
    int64_t n = 0;
    for (; i < str.size() && str[i] >= '0' && str[i] <= '9'; ++i) {
        // Tested before multiplying: up to this limit n * 10 + 9 still fits, so the signed
        // arithmetic cannot overflow.
        if (n > (INT64_MAX - 9) / 10)
            return bNegative ? INT64_MIN
                             : INT64_MAX;  // saturates, as a number that long is out of range anyway
        n = n * 10 + (str[i] - '0');
    }
    return bNegative ? -n : n;
}

CRangeEdit::CRangeEdit(QWidget* pParent) : QLineEdit(pParent) {
    connect(this, &QLineEdit::textChanged, this, &CRangeEdit::OnUpdate);
}

void CRangeEdit::SetRange(int64_t nMin, int64_t nMax) {
    m_nMin = nMin;
    m_nMax = nMax;
    // Keeps a later correction from restoring a value of the previous range.
    m_nLast = nMin;
}

void CRangeEdit::keyPressEvent(QKeyEvent* pEvent) {
    const QString text = pEvent->text();
    if (text.size() == 1 && text[0].isPrint() && !text[0].isDigit() &&
        !(pEvent->modifiers() & Qt::ControlModifier))
        return;  // a number field takes only digits from the keyboard
    QLineEdit::keyPressEvent(pEvent);
}

void CRangeEdit::StripLeadingZeros() {
    const QString text = this->text();
    if (text.size() <= 1)
        return;
    int p = -1;
    for (int i = 0; i < text.size() && p < 0; ++i) {
        if (text[i] >= '1' && text[i] <= '9')
            p = i;
    }
    if (p == 0)
        return;
    // Everything before the first digit from 1 to 9 goes: "007" becomes "7", a pasted "-5" becomes
    // "5", and "000" becomes "0".
    setText(p > 0 ? text.mid(p) : QStringLiteral("0"));  // checked again, nested
    setCursorPosition(0);
}

// Runs on every change of the text; setting the text from here runs it again, nested.
void CRangeEdit::OnUpdate() {
    StripLeadingZeros();
    // Read afresh, because stripping may have replaced the text.
    const QString text = this->text();
    if (text.isEmpty()) {
        m_nLast = -1;
        return;
    }
    const int64_t v = TextToInt64(text);
    if (m_nMin <= v && v <= m_nMax) {
        m_nLast = v;
        return;
    }
    // With the range 0 to 999, typing 1000 after 100 brings back 100; after an empty field it
    // empties the field again. The nested check accepts either, so the correction ends there.
    const QString replacement = m_nLast < 0 ? QString() : QString::number(m_nLast);
    setText(replacement);
    setCursorPosition(replacement.size());
    MessageBeep();
}
