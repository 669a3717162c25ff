#pragma once
// Arrows attached to a number field: a click on an arrow, or the Up or Down key in the field, takes
// the field's number, steps it by 1 within the arrows' own range (no wrap-around) and writes the
// result into the field as plain decimal digits. The arrows work even while their field is disabled.
// Assistive technology reads each arrow by its field's caption and what it does ("Redundancy:
// Increase"), in the words and the language of Qt's own.

#include <QWidget>
#include <cstdint>

class QLineEdit;
class QToolButton;

class CSpinButtonCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CSpinButtonCtrl(QWidget* pParent = nullptr);

    void SetBuddy(QLineEdit* pBuddy);
    QLineEdit* Buddy() const { return m_pBuddy; }
    // Names the arrows after their field's caption.
    void NameArrows(const QString& caption);
    void SetRange(int64_t nLower, int64_t nUpper);
    void Step(int nDelta);

    QToolButton* UpButton() const { return m_pUp; }
    QToolButton* DownButton() const { return m_pDown; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    QLineEdit* m_pBuddy = nullptr;
    QToolButton* m_pUp;
    QToolButton* m_pDown;
    int64_t m_nLower = 0;
    int64_t m_nUpper = 100;
};
