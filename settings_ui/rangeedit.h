#pragma once
// A single-line field for a whole number within a range. Every change of its text, typed, pasted,
// stepped by the arrows or set by the program, passes its check: leading zeros go, and a value
// outside the range is replaced at once by the last value that was inside it, with a beep. An empty
// field is allowed. Typed characters other than digits are refused; a paste may bring anything and
// is checked like any other text.

#include <QLineEdit>
#include <cstdint>

class CRangeEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CRangeEdit(QWidget* pParent = nullptr);

    // The range, minimum not above maximum; the last accepted value becomes the minimum. The text is
    // neither touched nor checked.
    void SetRange(int64_t nMin, int64_t nMax);

    int64_t Min() const { return m_nMin; }
    int64_t Max() const { return m_nMax; }
    int64_t Last() const { return m_nLast; }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    void OnUpdate();
    void StripLeadingZeros();

    int64_t m_nMax = 100;
    int64_t m_nMin = 0;
    int64_t m_nLast = 0;  // -1 when the field was last seen empty
};

// The leading decimal number of a text: optional white space and sign, then digits; 0 without any.
int64_t TextToInt64(const QString& text);
