#pragma once
// A single-line field for a whole number within a range. Every change of its text, typed, pasted,
// stepped by the arrows or set by the program, passes its check (ui/rangecheck.h): leading
// zeros go, and a value outside the range is replaced at once by the last value that was inside it,
// with a beep. An empty field is allowed. Typed characters other than digits are refused; a paste may
// bring anything and is checked like any other text.

#include <QLineEdit>
#include <cstdint>

#include "ui/rangecheck.h"

class CRangeEdit : public QLineEdit, private CRangeField {
    Q_OBJECT
public:
    explicit CRangeEdit(QWidget* pParent = nullptr);

    // The range, minimum not above maximum; the last accepted value becomes the minimum. The text is
    // neither touched nor checked.
    void SetRange(int64_t nMin, int64_t nMax) { m_check.SetRange(nMin, nMax); }

    int64_t Min() const { return m_check.Min(); }
    int64_t Max() const { return m_check.Max(); }
    int64_t Last() const { return m_check.Last(); }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    std::string GetFieldText() const override;
    void SetFieldText(const std::string& str) override;
    void SetFieldCaret(int nPos) override;

    CRangeCheck m_check;
};

inline int64_t TextToInt64(const QString& text) {
    return TextToInt64(text.toStdString());
}
