/*
 * Two tool buttons and an event filter on the attached field all end in Step, which reads the
 * field's text, adds the step, clamps and writes the text back. The number is kept nowhere else,
 * so typing between steps needs no syncing. Until SetBuddy has run, Step does nothing.
 */
#include "ui/qt/spinbuttonctrl.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

#include "ui/qt/rangeedit.h"

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* pParent)
    : QWidget(pParent), m_pUp(new QToolButton(this)), m_pDown(new QToolButton(this)) {
    m_pUp->setArrowType(Qt::UpArrow);
    m_pDown->setArrowType(Qt::DownArrow);
    for (QToolButton* pButton : {m_pUp, m_pDown}) {
        // A click leaves the keyboard focus in the field, so Up and Down go on working there.
        pButton->setFocusPolicy(Qt::NoFocus);
        pButton->setAutoRepeat(true);
    }
    connect(m_pUp, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_pDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CSpinButtonCtrl::SetBuddy(QLineEdit* pBuddy) {
    m_pBuddy = pBuddy;
    m_pBuddy->installEventFilter(this);
}

void CSpinButtonCtrl::NameArrows(const QString& caption) {
    // The words Qt's own accessibility gives the actions, in its translation.
    m_pUp->setAccessibleName(caption + u' ' +
                             QCoreApplication::translate("QAccessibleActionInterface", "Increase"));
    m_pDown->setAccessibleName(caption + u' ' +
                               QCoreApplication::translate("QAccessibleActionInterface", "Decrease"));
}

// The field's text stays as it is; a number outside the new range is pulled in by the next step.
// nLower must not exceed nUpper, or std::clamp is undefined.
void CSpinButtonCtrl::SetRange(int64_t nLower, int64_t nUpper) {
    m_nLower = nLower;
    m_nUpper = nUpper;
}

void CSpinButtonCtrl::Step(int nDelta) {
    if (!m_pBuddy)
        return;
    // With the range 0 to 100, a step up from 100 stays at 100, and a step down from 250 gives
    // 100, not 249.
    const int64_t nValue = std::clamp(TextToInt64(m_pBuddy->text()) + nDelta, m_nLower, m_nUpper);
    m_pBuddy->setText(QString::number(nValue));
}

bool CSpinButtonCtrl::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pWatched == m_pBuddy && pEvent->type() == QEvent::KeyPress) {
        const int nKey = static_cast<QKeyEvent*>(pEvent)->key();
        if (nKey == Qt::Key_Up || nKey == Qt::Key_Down) {
            Step(nKey == Qt::Key_Up ? +1 : -1);
            // The key ends here, even at a limit where the number did not change.
            return true;
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void CSpinButtonCtrl::resizeEvent(QResizeEvent* pEvent) {
    QWidget::resizeEvent(pEvent);
    const int nHalf = height() / 2;
    // The lower arrow takes the odd pixel: a height of 21 splits into 10 and 11.
    m_pUp->setGeometry(0, 0, width(), nHalf);
    m_pDown->setGeometry(0, nHalf, width(), height() - nHalf);
}
