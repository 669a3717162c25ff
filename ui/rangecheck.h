#pragma once
// The check that keeps a number field's text a whole number within a range, for the field of either
// front end. It runs on every change of the text, typed, pasted, stepped by the arrows or set by the
// program: leading zeros go, and a value outside the range is replaced at once by the last value that
// was inside it, with a beep. An empty field is allowed. Setting the field's text from the check runs
// the check again, nested, as any other change does; every replacement it makes is accepted by the
// nested run, so the nesting ends after two levels.

#include <cstdint>
#include <string>
#include <string_view>

// The leading decimal number of a text: optional white space and sign, then digits; 0 without any.
int64_t TextToInt64(std::string_view str);

// What the check needs of the field it keeps: its text (UTF-8) and its caret.
class CRangeField {
public:
    virtual std::string GetFieldText() const = 0;
    // Replaces the text; the field runs its check on the new text before this returns.
    virtual void SetFieldText(const std::string& str) = 0;
    // Puts the caret before the character at nPos and scrolls it into view.
    virtual void SetFieldCaret(int nPos) = 0;

protected:
    ~CRangeField() = default;
};

class CRangeCheck {
public:
    // The range, minimum not above maximum, neither negative; the last accepted value becomes the
    // minimum. The text is neither touched nor checked.
    void SetRange(int64_t nMin, int64_t nMax);
    // Checks the field's text as it is now; called on every change of it.
    void OnUpdate(CRangeField& field);

    int64_t Min() const { return m_nMin; }
    int64_t Max() const { return m_nMax; }
    // The last accepted value; -1 when the field was last seen empty.
    int64_t Last() const { return m_nLast; }

private:
    void StripLeadingZeros(CRangeField& field);

    int64_t m_nMax = 100;
    int64_t m_nMin = 0;
    int64_t m_nLast = 0;
};

// Whether a character typed into a number field is refused: every printable one but the digits.
bool RefusedInNumberField(char32_t c);
