#include "ui/qt/rangeedit.h"

#include <QKeyEvent>

// Every change of the text runs the check; setting the text from it runs it again, nested.
CRangeEdit::CRangeEdit(QWidget* pParent) : QLineEdit(pParent) {
    connect(this, &QLineEdit::textChanged, this, [this] { m_check.OnUpdate(*this); });
}

void CRangeEdit::keyPressEvent(QKeyEvent* pEvent) {
    const QString text = pEvent->text();
    if (text.size() == 1 && RefusedInNumberField(text[0].unicode()) &&
        !(pEvent->modifiers() & Qt::ControlModifier))
        return;  // a number field takes only digits from the keyboard
    QLineEdit::keyPressEvent(pEvent);
}

std::string CRangeEdit::GetFieldText() const {
    return text().toStdString();
}

void CRangeEdit::SetFieldText(const std::string& str) {
    setText(QString::fromStdString(str));
}

void CRangeEdit::SetFieldCaret(int nPos) {
    setCursorPosition(nPos);
}
